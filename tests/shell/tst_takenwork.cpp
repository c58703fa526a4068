// What the end of the run names as dropped, with the program's parts as the program wires them: an add
// still to come (also a number handed over while a snipe was imminent) and a remote-control check whose
// requests were never taken up are both losses, logged and never reported as a whole end.
#include "support/CoreProfile.h"
#include "support/OpLogLines.h"

#include "common/OpLog.h"
#include "mail/RemoteActions.h"
#include "mail/RemoteControl.h"
#include "shell/ClipboardIntake.h"
#include "shell/TakenWork.h"

#include <QTest>

#include <optional>

namespace {
// The whole program with its operation log open, member "bob" current.
struct Program : CoreProfile
{
    Program()
    {
        state().opLog.open(state().paths.data(QStringLiteral("OperationLog.txt")));
        state().UserID = QStringLiteral("bob");
        state().CurrentCategory = QStringLiteral("General");
    }
    QStringList logged() { return opLogLines(state().opLog.path()); }
};
} // namespace

class TestTakenWork : public QObject
{
    Q_OBJECT
private slots:
    void droppedWorkIsNamed_data();
    void droppedWorkIsNamed();
    void numbersHeldForASnipeAreNamed();
};

void TestTakenWork::droppedWorkIsNamed_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<bool>("checkUnderWay");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("whole");
    const QString item = QStringLiteral("4500000001");
    QTest::newRow("nothing") << QStringList() << false << QStringList() << true;
    QTest::newRow("an add still to come") << QStringList{item} << false
                                          << QStringList{TakenWork::notAddedLine(item)} << false;
    QTest::newRow("a check's requests not taken up") << QStringList() << true
                                                     << QStringList{TakenWork::NotCarriedOutLine} << false;
}

void TestTakenWork::droppedWorkIsNamed()
{
    QFETCH(QStringList, queued);
    QFETCH(bool, checkUnderWay);
    QFETCH(QStringList, logged);
    QFETCH(bool, whole);
    CoreProfile p;
    p.state().opLog.open(p.state().paths.data(QStringLiteral("OperationLog.txt")));
    p.state().AddQueue = queued;
    std::optional<RemoteActions::CarryingOut> carrying;
    if (checkUnderWay)
        carrying.emplace(p.core->remoteControl().actions());
    TakenWork &work = p.core->takenWork();
    QCOMPARE(work.underWay(), !whole);
    QCOMPARE(work.logDropped(), whole);
    QCOMPARE(opLogLines(p.state().opLog.path()), logged);
}

// Numbers handed over while a snipe is imminent wait for their adds: an end that comes first names each.
void TestTakenWork::numbersHeldForASnipeAreNamed()
{
    Program p;
    ClipboardIntake &intake = p.core->intake();
    intake.open();
    p.state().BidImminent = true;
    const QStringList numbers{QStringLiteral("4500000001"), QStringLiteral("4500000002")};
    for (const QString &n : numbers)
        QCOMPARE(intake.take(QStringLiteral("QLAUCNUM-N") + n), ClipboardIntake::Outcome::Taken);

    TakenWork &work = p.core->takenWork();
    work.begin();
    QVERIFY(work.underWay());
    QVERIFY(!work.logDropped());
    QCOMPARE(p.logged(), (QStringList{TakenWork::notAddedLine(numbers[0]), TakenWork::notAddedLine(numbers[1])}));
}

QTEST_GUILESS_MAIN(TestTakenWork)
#include "tst_takenwork.moc"

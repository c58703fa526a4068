// What the end of the run names as dropped, with the program's parts as the program wires them: an add
// still to come and a remote-control check whose requests were never taken up are both losses, logged
// and never reported as a whole end.
#include "support/CoreProfile.h"
#include "support/OpLogLines.h"

#include "common/OpLog.h"
#include "mail/RemoteActions.h"
#include "mail/RemoteControl.h"
#include "shell/TakenWork.h"

#include <QTest>

#include <optional>

class TestTakenWork : public QObject
{
    Q_OBJECT
private slots:
    void droppedWorkIsNamed_data();
    void droppedWorkIsNamed();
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

QTEST_GUILESS_MAIN(TestTakenWork)
#include "tst_takenwork.moc"

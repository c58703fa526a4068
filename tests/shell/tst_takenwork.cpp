// What the end of the run names as dropped, with the program's parts as the program wires them: an add
// still to come is a loss, logged and never reported as a whole end. A remote-control check, against a
// private dovecot and aiosmtpd: from the moment it has read its mails (their record as handled may land
// on disk at any moment after) the end waits for it, or names its requests as not carried out; a check
// still looking into the mailbox records nothing, and none starts once the end has begun.
#include "mail/RemoteFixture.h"
#include "support/CoreProfile.h"
#include "support/HeldAside.h"
#include "support/OpLogLines.h"

#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "mail/RemoteControl.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "shell/TakenWork.h"

#include <QFile>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

// The whole program over a fresh profile, with remote control on for the mailbox of peers and member
// "bob" allowed to send requests; its operation log open.
struct RemoteProfile : CoreProfile
{
    explicit RemoteProfile(const MailPeers &peers)
    {
        setRemoteAccount(settings(), paths, peers.pop3.port, peers.smtp.port);
        allowBobsRequests(settings(), paths);
        PasswordStore(paths, &settings()).store(Keys::Users[kBob], QStringLiteral("pw"));
        core->remoteControl().setTimings(quickMailTimings());
        state().opLog.open(paths.data(QStringLiteral("OperationLog.txt")));
    }
    RemoteControl &remote() { return core->remoteControl(); }
    TakenWork &work() { return core->takenWork(); }
    QStringList log() { return opLogLines(state().opLog.path()); }
};

// A request that asks for the item list: carried out, it is answered by a mail.
QByteArray listRequest()
{
    return requestMail(QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">"), requestBody(QStringLiteral("Cmd: LIST\r\n")));
}

} // namespace

class TestTakenWork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_peers.start(kAccount, kAccountPassword)); }
    void init() { m_peers.clear(); }

    void droppedAddIsNamed_data();
    void droppedAddIsNamed();
    void checkThatReadItsMailsIsWaitedForOrNamed_data();
    void checkThatReadItsMailsIsWaitedForOrNamed();
    void checkStillReadingRecordsNothingAndNoneStarts();

private:
    MailPeers m_peers;
};

void TestTakenWork::droppedAddIsNamed_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("whole");
    const QString item = QStringLiteral("4500000001");
    QTest::newRow("nothing") << QStringList() << QStringList() << true;
    QTest::newRow("an add still to come") << QStringList{item} << QStringList{TakenWork::notAddedLine(item)} << false;
}

void TestTakenWork::droppedAddIsNamed()
{
    QFETCH(QStringList, queued);
    QFETCH(QStringList, logged);
    QFETCH(bool, whole);
    CoreProfile p;
    p.state().opLog.open(p.state().paths.data(QStringLiteral("OperationLog.txt")));
    p.state().AddQueue = queued;
    TakenWork &work = p.core->takenWork();
    QCOMPARE(work.underWay(), !whole);
    QCOMPARE(work.logDropped(), whole);
    QCOMPARE(opLogLines(p.state().opLog.path()), logged);
}

// The end begins while the check's record of its mails as handled is being written (held here: the aside
// threads it is written on are kept busy). The end waits for the check, which carries the request out and
// answers it; or, when the end's time runs out first, it names the request as not carried out and says
// the end was not whole.
void TestTakenWork::checkThatReadItsMailsIsWaitedForOrNamed_data()
{
    QTest::addColumn<bool>("timeRunsOut");
    QTest::newRow("the check ends within the exit's time") << false;
    QTest::newRow("the exit's time runs out first") << true;
}

void TestTakenWork::checkThatReadItsMailsIsWaitedForOrNamed()
{
    QFETCH(bool, timeRunsOut);
    RemoteProfile p(m_peers);
    m_peers.pop3.deliver(listRequest());
    TakenWork &work = p.work();
    auto held = std::make_unique<HeldAside>();
    QCoro::Task<> checking = p.remote().runCheck();
    const auto taken = [&work] { return work.underWay(); };
    QVERIFY2(QCoro::waitFor(waitUntil(60000, taken)), qPrintable(p.log().join(QLatin1Char('\n'))));
    QVERIFY(p.log().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - New Messages 1")));
    work.begin();
    QVERIFY(work.underWay());

    if (timeRunsOut) {
        QVERIFY(!QCoro::waitFor(work.finish(std::chrono::milliseconds(0))));
        QVERIFY(p.log().contains(TakenWork::NotCarriedOutLine));
        // Here the program would end. The test lets the check end before the profile goes.
        held.reset();
        QCoro::waitFor(std::move(checking));
        return;
    }
    held.reset();
    QVERIFY(QCoro::waitFor(work.finish(std::chrono::seconds(60))));
    QVERIFY(!p.log().contains(TakenWork::NotCarriedOutLine));
    QVERIFY(m_peers.smtp.waitForMails(1));
    const QString reply = m_peers.smtp.mails().first();
    QVERIFY2(reply.contains(QStringLiteral("Subject: QLII Item List")), qPrintable(reply));
    QVERIFY(p.remote().seen().uids().size() == 1);
    QCoro::waitFor(std::move(checking));
}

// A check that is still looking into the mailbox when the end begins is nothing the end waits for or
// names: it records nothing and carries nothing out, so the request is new for the next start, which
// carries it out. Once the end has begun no check starts, from the countdown or at all.
void TestTakenWork::checkStillReadingRecordsNothingAndNoneStarts()
{
    RemoteProfile p(m_peers);
    m_peers.pop3.deliver(listRequest());
    RemoteControl &remote = p.remote();
    TakenWork &work = p.work();
    remote.startPolling();
    QVERIFY(remote.timerActive());
    QCoro::waitFor(remote.seen().whenRead());
    // The list is read: the check goes straight to the mailbox and waits for its greeting.
    QCoro::Task<> reading = remote.runCheck();
    QCOMPARE(remote.check(), RemoteControl::Check::Reading);
    work.begin();
    QVERIFY(!work.underWay());
    QVERIFY(!remote.timerActive());
    QCoro::waitFor(std::move(reading));
    QVERIFY(!remote.checking());
    QVERIFY(work.logDropped());
    QVERIFY(p.log().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - New Messages 1")));
    QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("POPList.txt"))));

    const int logins = m_peers.pop3.logins();
    remote.EmailChkCountdown = 1;
    remote.EmailCheckTimer_Timer();
    QVERIFY(!remote.checking());
    remote.EmailIcon_Click();
    remote.EmailIcon_Click();
    QVERIFY(!remote.timerActive());
    QCoro::waitFor(remote.runCheck());
    QCOMPARE(m_peers.pop3.logins(), logins);
    QVERIFY(m_peers.smtp.mails().isEmpty());

    // The next start, on the same profile.
    AppCore next(p.paths);
    next.remoteControl().setTimings(remote.pop3().timings);
    next.remoteControl().startPolling();
    QCoro::waitFor(next.remoteControl().runCheck());
    QVERIFY(m_peers.smtp.waitForMails(1));
    QVERIFY2(m_peers.smtp.mails().first().contains(QStringLiteral("Subject: QLII Item List")),
             qPrintable(m_peers.smtp.mails().first()));
}

QTEST_GUILESS_MAIN(TestTakenWork)
#include "tst_takenwork.moc"

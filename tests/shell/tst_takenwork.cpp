// What the end of the run names as dropped, with the program's parts as the program wires them: an add
// still to come and a remote-control check whose requests were never taken up are both losses, logged
// and never reported as a whole end; so are numbers handed over while a snipe was imminent, a page copy
// not written and result mails not sent. A remote-control check, against a private dovecot and aiosmtpd:
// from the moment it has read its mails (their record as handled may land on disk at any moment after)
// the end waits for it, or names its requests as not carried out; a check still looking into the
// mailbox records nothing, and none starts once the end has begun. An item listed and saved is never
// called not added.
#include "mail/RemoteFixture.h"
#include "support/CoreProfile.h"
#include "support/HandOverPage.h"
#include "support/HeldAside.h"
#include "support/ItemBuilder.h"
#include "support/MailPeers.h"
#include "support/OpLogLines.h"

#include "common/Aside.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "core/SavedItemPage.h"
#include "engine/BidPlacement.h"
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "mail/RemoteControl.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "shell/ClipboardIntake.h"
#include "shell/TakenWork.h"
#include "sandbox/Knob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

namespace {
// The whole program with its operation log open, member "bob" current.
struct EndingProgram : CoreProfile
{
    EndingProgram()
    {
        state().opLog.open(state().paths.data(QStringLiteral("OperationLog.txt")));
        state().UserID = QStringLiteral("bob");
        state().CurrentCategory = QStringLiteral("General");
    }
    QStringList logged() { return opLogLines(state().opLog.path()); }
};

const QString alice = QStringLiteral("alice");

// The mail account on the test's own mail server, and member alice's address (mailed to when addressOn).
SmtpClient &mailsToAlice(EndingProgram &p, const MailPeers &peers, bool addressOn)
{
    IniFile &s = p.settings();
    namespace R = Keys::Remote;
    R::ActName.set(s, kAccount);
    PasswordStore(p.paths, &s).store(R::ActPass, kAccountPassword);
    R::ActSMTPServer.set(s, QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(s, QString::number(peers.smtp.port));
    R::AllowPlainAuth.set(s, true);
    Keys::Member::Email(0).of(alice).set(s, QStringLiteral("alice@work.test"));
    Keys::Member::EmailEn(0).of(alice).set(s, addressOn);
    return p.core->smtp();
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
    void numbersHeldForASnipeAreNamed();
    void pageCopyAtTheEnd_data();
    void pageCopyAtTheEnd();
    void addNamedAsNotAddedListsNothing();
    void queuedMailsAtTheEnd_data();
    void queuedMailsAtTheEnd();
    void mailInFlightAtTheEnd_data();
    void mailInFlightAtTheEnd();
    void bidAnswerAwaitedAtTheEnd_data();
    void bidAnswerAwaitedAtTheEnd();
    void checkThatReadItsMailsIsWaitedForOrNamed_data();
    void checkThatReadItsMailsIsWaitedForOrNamed();
    void recordLandingAsTheTimeRunsOut_data();
    void recordLandingAsTheTimeRunsOut();
    void recordStillLandingAsTheProgramEnds_data();
    void recordStillLandingAsTheProgramEnds();
    void checkKilledWhileCarryingOut_data();
    void checkKilledWhileCarryingOut();
    void checkStillReadingRecordsNothingAndNoneStarts();
    void noRefreshOrResultsReadOnceTheEndBegins_data();
    void noRefreshOrResultsReadOnceTheEndBegins();

private:
    MailPeers m_peers;
};

void TestTakenWork::droppedAddIsNamed_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("whole");
    const QString item = QStringLiteral("4500000001"), other = QStringLiteral("4500000002");
    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList() << true;
    QTest::newRow("an add still to come") << QStringList{item} << QStringList()
                                          << QStringList{TakenWork::notAddedLine(item)} << false;
    // Its add would find it listed: nothing of it is lost.
    QTest::newRow("a number listed already") << QStringList{item} << QStringList{item} << QStringList() << true;
    QTest::newRow("one listed, one still to come") << QStringList{item, other} << QStringList{item}
                                                   << QStringList{TakenWork::notAddedLine(other)} << false;
}

void TestTakenWork::droppedAddIsNamed()
{
    QFETCH(QStringList, queued);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, logged);
    QFETCH(bool, whole);
    CoreProfile p;
    p.state().opLog.open(p.state().paths.data(QStringLiteral("OperationLog.txt")));
    for (const QString &n : listed)
        p.core->items().append(ItemBuilder(n).title(QStringLiteral("Lamp")));
    p.state().AddQueue = queued;
    TakenWork &work = p.core->takenWork();
    QCOMPARE(work.underWay(), !whole);
    QCOMPARE(work.logDropped(), whole);
    QCOMPARE(opLogLines(p.state().opLog.path()), logged);
}

// Numbers handed over while a snipe is imminent wait for their adds: an end that comes first names each.
void TestTakenWork::numbersHeldForASnipeAreNamed()
{
    EndingProgram p;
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

// An item handed over is listed and saved, and the end comes while its page's copy is still being
// written: the end waits for the copy, and when it can wait no longer it names the copy, never the item,
// and the copy named is never written after its line. A copy found replacing its file as the time runs
// out is waited for (the main loop running) and named as it lands.
enum class CopyAtTheEnd { WrittenDuringTheWait, NotWrittenWithinTheWait, LandsAsTheTimeRunsOut, FailsAsTheTimeRunsOut };
Q_DECLARE_METATYPE(CopyAtTheEnd)

void TestTakenWork::pageCopyAtTheEnd_data()
{
    QTest::addColumn<CopyAtTheEnd>("copy");
    QTest::newRow("written while the end waits") << CopyAtTheEnd::WrittenDuringTheWait;
    QTest::newRow("not written within the wait") << CopyAtTheEnd::NotWrittenWithinTheWait;
    QTest::newRow("replacing its file as the time runs out, lands") << CopyAtTheEnd::LandsAsTheTimeRunsOut;
    QTest::newRow("replacing its file as the time runs out, fails") << CopyAtTheEnd::FailsAsTheTimeRunsOut;
}

void TestTakenWork::pageCopyAtTheEnd()
{
    QFETCH(CopyAtTheEnd, copy);
    const bool atItsLastStep =
        copy == CopyAtTheEnd::LandsAsTheTimeRunsOut || copy == CopyAtTheEnd::FailsAsTheTimeRunsOut;
    EndingProgram p;
    ClipboardIntake &intake = p.core->intake();
    intake.open();
    const QString n = QStringLiteral("4512345678");
    const QString copyPath = savedPagePath(p.state(), n);
    // Held before its write: once the item shows, every aside thread is held, and the copy's write waits
    // behind them. Held at its last step: the replacing of the file waits (one that fails finds a folder
    // in the file's place then).
    const auto held = std::make_shared<QSemaphore>();
    const auto reached = std::make_shared<QSemaphore>();
    bool holding = false;
    if (atItsLastStep) {
        const bool fails = copy == CopyAtTheEnd::FailsAsTheTimeRunsOut;
        p.core->adder().setBeforePageReplace([reached, held, fails, copyPath] {
            reached->release();
            held->acquire();
            if (fails)
                QDir().mkpath(copyPath + QStringLiteral("/in the way"));
        });
    } else {
        QObject::connect(&p.core->items(), &ItemList::changed, &p.core->items(), [&] {
            if (std::exchange(holding, true))
                return;
            for (std::size_t k = 0; k < AsideThreadCount; ++k)
                startAside([held] { held->acquire(); });
        });
    }
    const auto letGo = [held] { held->release(int(AsideThreadCount)); };
    TakenWork &work = p.core->takenWork();
    // However the test ends, the aside threads are let go and the add ends while the program is there.
    const auto addEnds = qScopeGuard([&] {
        letGo();
        QCoro::waitFor(waitUntil(5000, [&] {
            return p.core->adder().pageCopies().isEmpty() && intake.handOversUnderWay().isEmpty();
        }));
    });
    QCOMPARE(intake.take(pageHandOver(QStringLiteral("-N"), n), itemPageOf(n)), ClipboardIntake::Outcome::Taken);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return !p.core->adder().pageCopies().isEmpty(); })));
    QVERIFY(p.core->items().indexOf(n) > 0);
    if (atItsLastStep)
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return reached->available() > 0; })));

    work.begin();
    QVERIFY(work.underWay());
    if (copy == CopyAtTheEnd::WrittenDuringTheWait)
        QTimer::singleShot(0, letGo);
    const std::chrono::milliseconds within(copy == CopyAtTheEnd::WrittenDuringTheWait ? 20000 : 0);
    QCoro::Task<bool> finishing = work.finish(within);
    if (atItsLastStep) {
        // Nothing is named while the copy is replacing its file; then it is let go.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
        ticker.start(10);
        QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return ticks >= 3; })));
        QVERIFY(!finishing.isReady());
        QCOMPARE(p.logged(), QStringList());
        letGo();
    }
    const bool whole = QCoro::waitFor(std::move(finishing));
    // A copy that failed by itself says so itself; it was not dropped by the end.
    const bool named = copy == CopyAtTheEnd::NotWrittenWithinTheWait;
    QCOMPARE(whole, !named);
    const bool saidNotSaved =
        copy == CopyAtTheEnd::NotWrittenWithinTheWait || copy == CopyAtTheEnd::FailsAsTheTimeRunsOut;
    const QStringList said = saidNotSaved ? QStringList{ItemAdder::pageNotSavedLine(n)} : QStringList();
    QCOMPARE(p.logged(), said);

    // Here the program would end; the copy's write, let go, ends while the program is still there, and
    // the line stays true.
    letGo();
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return p.core->adder().pageCopies().isEmpty(); })));
    QCOMPARE(p.logged(), said);
    const bool written = copy == CopyAtTheEnd::WrittenDuringTheWait || copy == CopyAtTheEnd::LandsAsTheTimeRunsOut;
    QCOMPARE(QFileInfo(copyPath).isFile(), written);
}

// An item handed over is being read (the aside threads are busy) when the end can wait no longer: it is
// named as not added, and its page, read after that, lists nothing.
void TestTakenWork::addNamedAsNotAddedListsNothing()
{
    EndingProgram p;
    ClipboardIntake &intake = p.core->intake();
    intake.open();
    const QString n = QStringLiteral("4512345679");
    const auto held = std::make_shared<QSemaphore>();
    for (std::size_t k = 0; k < AsideThreadCount; ++k)
        startAside([held] { held->acquire(); });
    const auto letGo = qScopeGuard([held] { held->release(int(AsideThreadCount)); });
    QCOMPARE(intake.take(pageHandOver(QStringLiteral("-N"), n), itemPageOf(n)), ClipboardIntake::Outcome::Taken);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return p.core->adder().adding().contains(n); })));

    TakenWork &work = p.core->takenWork();
    work.begin();
    QVERIFY(!QCoro::waitFor(work.finish(std::chrono::milliseconds(0))));
    QCOMPARE(p.logged(), QStringList{TakenWork::notAddedLine(n)});

    held->release(int(AsideThreadCount));
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return p.core->adder().adding().isEmpty(); })));
    QCOMPARE(p.core->items().indexOf(n), 0);
    QCOMPARE(p.logged(), QStringList{TakenWork::notAddedLine(n)});
}

// Two result mails (or outbid notices) for listed items of member alice. Queued and waiting for their
// timer when the end comes, none is sent: each is named, and the timer stops. A run that already sends
// when the end comes is let finish; one the end can't wait for names only the mails not yet gone, and
// sends none of those after.
void TestTakenWork::queuedMailsAtTheEnd_data()
{
    QTest::addColumn<bool>("outbid");
    QTest::addColumn<bool>("addressOn");
    QTest::addColumn<int>("sentBeforeTheEnd"); // -1: the queue's timer still runs
    QTest::addColumn<int>("afterMailMs");      // the pause after each dialogue
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("sent");
    const QString first = QStringLiteral("4500000001"), second = QStringLiteral("4500000002");
    const QStringList both{TakenWork::resultNotSentLine(first), TakenWork::resultNotSentLine(second)};
    //                                                 outbid   address  sent before pause  wait   logged    sent
    QTest::newRow("result mails waiting for the timer")  << false << true  << -1 << 0 << 0     << both     << 0;
    QTest::newRow("outbid notices waiting for the timer") << true << true  << -1 << 0 << 0
        << QStringList{TakenWork::outbidNotSentLine(first), TakenWork::outbidNotSentLine(second)} << 0;
    QTest::newRow("no address on for the member")        << false << false << -1 << 0 << 0     << QStringList() << 0;
    QTest::newRow("being sent, let finish")              << false << true  << 0  << 0 << 20000 << QStringList() << 2;
    QTest::newRow("being sent, the end after the first") << false << true  << 1  << 0 << 0
        << QStringList{TakenWork::resultNotSentLine(second)} << 1;
    // The server has the first mail; the dialogue's pause after it is not over when the end comes.
    QTest::newRow("the first taken, in the pause after it") << false << true << 1 << 120000 << 0
        << QStringList{TakenWork::resultNotSentLine(second)} << 1;
    QTest::newRow("the outbid notice taken, in the pause") << true << true << 1 << 120000 << 20000
        << QStringList() << 1;
}

void TestTakenWork::queuedMailsAtTheEnd()
{
    QFETCH(bool, outbid);
    QFETCH(bool, addressOn);
    QFETCH(int, sentBeforeTheEnd);
    QFETCH(int, afterMailMs);
    QFETCH(int, waitMs);
    QFETCH(QStringList, logged);
    QFETCH(int, sent);
    EndingProgram p;
    SmtpClient &smtp = mailsToAlice(p, m_peers, addressOn);
    smtp.timings.afterMailMs = afterMailMs;
    // Long enough for the end to come after the first mail, before the second.
    smtp.timings.betweenMailsMs = 1500;

    MailQueues &queues = p.core->queues();
    ResultMails &mails = p.core->resultMails();
    for (const QString &n : {QStringLiteral("4500000001"), QStringLiteral("4500000002")}) {
        p.core->items().append(ItemBuilder(n).title(QStringLiteral("Lamp")).itemUserID(alice));
        const ItemKey key{n, alice};
        if (outbid)
            queues.queueOutbid(p.core->items().indexOf(n), key);
        else
            queues.queueBidResult(p.core->items().indexOf(n), key);
    }
    if (sentBeforeTheEnd >= 0)
        queues.setSendDelayMs(0);
    outbid ? queues.restartSendOutbidTimer() : queues.restartSendBidResultsTimer();
    const QString sentLine = QStringLiteral("Email Sent To alice@work.test - ")
                             + (outbid ? ResultMails::OutbidSubject : ResultMails::ResultSubject);
    if (sentBeforeTheEnd >= 0)
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return mails.sending(); })));
    if (sentBeforeTheEnd > 0) {
        // The run takes up the next mail as it logs one sent (then it pauses before that one).
        const auto taken = [&] { return p.logged().count(sentLine) == sentBeforeTheEnd; };
        QVERIFY(QCoro::waitFor(waitUntil(10000, taken)));
    }

    TakenWork &work = p.core->takenWork();
    const qsizetype before = p.logged().size();
    work.begin();
    QVERIFY(!queues.sendBidResultsTimerActive() && !queues.sendOutbidTimerActive());
    QCOMPARE(QCoro::waitFor(work.finish(std::chrono::milliseconds(waitMs))), logged.isEmpty());
    // A whole end sends nothing more.
    QVERIFY(!logged.isEmpty() || !mails.sending());
    QStringList lines = p.logged().mid(before);
    lines.removeAll(sentLine);
    QCOMPARE(lines, logged);
    // A second end (a signal while the exit's last box shows) names nothing again and says the same.
    const qsizetype named = p.logged().size();
    QCOMPARE(work.logDropped(), logged.isEmpty());
    QCOMPARE(QCoro::waitFor(work.finish(std::chrono::milliseconds(0))), logged.isEmpty());
    QVERIFY(!work.underWay());
    lines = p.logged().mid(named);
    lines.removeAll(sentLine);
    QCOMPARE(lines, QStringList());

    // A run under way ends while the program is still there.
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !mails.running(); })));
    QVERIFY(m_peers.smtp.waitForMails(sent));
    QCOMPARE(m_peers.smtp.mails().size(), sent);
}

// A result mail under way as the end names what is owed: one the server has not yet been given whole is
// stopped, so that the server never takes it after the line; one given whole whose answer is held is
// not named before the answer: taken, it is not named at all; with no answer within the end's time it is
// named as unconfirmed, never as not sent.
void TestTakenWork::mailInFlightAtTheEnd_data()
{
    QTest::addColumn<QString>("held");      // the server's step held as the end comes
    QTest::addColumn<bool>("answerInTime"); // the hold ends while the end waits
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("stored");
    const QString item = QStringLiteral("4500000001");
    QTest::newRow("the recipient's answer held") << QStringLiteral("rcpt") << false
        << QStringList{TakenWork::resultNotSentLine(item)} << 0;
    QTest::newRow("the data's answer held, then given") << QStringLiteral("data") << true << QStringList() << 1;
    QTest::newRow("the data's answer held past the end's time") << QStringLiteral("data") << false
        << QStringList{TakenWork::resultUnconfirmedLine(item)} << 1;
}

void TestTakenWork::mailInFlightAtTheEnd()
{
    QFETCH(QString, held);
    QFETCH(bool, answerInTime);
    QFETCH(QStringList, logged);
    QFETCH(int, stored);
    EndingProgram p;
    SmtpClient &smtp = mailsToAlice(p, m_peers, true);
    smtp.timings.afterMailMs = 0;
    const auto release = qScopeGuard([this, held] { m_peers.smtp.release(held); });
    m_peers.smtp.hold(held);

    const QString number = QStringLiteral("4500000001");
    MailQueues &queues = p.core->queues();
    ResultMails &mails = p.core->resultMails();
    p.core->items().append(ItemBuilder(number).title(QStringLiteral("Lamp")).itemUserID(alice));
    queues.queueBidResult(p.core->items().indexOf(number), ItemKey{number, alice});
    queues.setSendDelayMs(0);
    queues.restartSendBidResultsTimer();
    QVERIFY(m_peers.smtp.waitForHeld(held));

    TakenWork &work = p.core->takenWork();
    const qsizetype before = p.logged().size();
    work.begin();
    if (answerInTime)
        QTimer::singleShot(0, &mails, [this, held] { m_peers.smtp.release(held); });
    QCOMPARE(QCoro::waitFor(work.finish(std::chrono::milliseconds(0))), logged.isEmpty());
    const QString sentLine = QStringLiteral("Email Sent To alice@work.test - ") + ResultMails::ResultSubject;
    QStringList lines = p.logged().mid(before);
    QCOMPARE(lines.removeAll(sentLine), answerInTime ? 1 : 0);
    QCOMPARE(lines, logged);

    // Whatever the server does after the line, it holds.
    m_peers.smtp.release(held);
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return !mails.running(); })));
    QVERIFY(m_peers.smtp.waitForMails(stored));
    QCOMPARE(m_peers.smtp.mails().size(), stored);
    if (stored == 0)
        QVERIFY(!p.logged().contains(sentLine));
}

// A bid placed by hand just before the end (the bid set-up's Place Bid), its answer still coming: the end
// waits for it; when the time runs out first it names the bid as gone without its answer read (never
// said as placed or lost), and says the end was not whole.
void TestTakenWork::bidAnswerAwaitedAtTheEnd_data()
{
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("answered while the end waits") << 500 << 20000 << QStringList();
    QTest::newRow("no answer within the end's time") << 3000 << 0
        << QStringList{TakenWork::answerNotReadLine(QStringLiteral("4500000001"))};
}

void TestTakenWork::bidAnswerAwaitedAtTheEnd()
{
    QFETCH(int, answerDelayMs);
    QFETCH(int, waitMs);
    QFETCH(QStringList, logged);
    EndingProgram p;
    const QString number = QStringLiteral("4500000001");
    p.core->items().append(ItemBuilder(number)
                               .title(QStringLiteral("Lamp"))
                               .itemUserID(QStringLiteral("bob"))
                               .myBid(QStringLiteral("20.00"))
                               .bidKey(QStringLiteral("k1"))
                               .bidStatus(SnipeStatus::BidValidated));
    sandbox::Knob slow;
    slow.host = QStringLiteral("bid");
    slow.method = "POST";
    slow.delayMs = answerDelayMs;
    p.site.addKnob(slow);
    BidPlacement &placement = p.core->placement();
    QCoro::Task<PlacementResult> placing = placement.Place_Bid(number, QStringLiteral("bob"));
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !placement.answersAwaited().isEmpty(); })));

    TakenWork &work = p.core->takenWork();
    const qsizetype before = p.logged().size();
    work.begin();
    QCOMPARE(QCoro::waitFor(work.finish(std::chrono::milliseconds(waitMs))), logged.isEmpty());
    QStringList lines = p.logged().mid(before);
    const QStringList named = lines.filter(QStringLiteral(" - Program Ended"));
    QCOMPARE(named, logged);
    // Waited for: the answer was read before the end went on.
    if (logged.isEmpty())
        QCOMPARE(p.core->items()[1].BidStatus, SnipeStatus::BidPlaced);
    QCoro::waitFor(std::move(placing));
}

// Where a check that has read its mails stands when the end begins.
enum class CheckStage {
    Recording, // its record of the mails as handled is being written (held: the aside threads are busy)
    Recorded,  // the record is on disk; the requests wait for the pause before they are carried out
    Answered,  // the server has taken the reply; the dialogue is in its pause after it
};

// The end waits for the check, which carries the request out and answers it; or, when the end's time
// runs out first, it names what it drops and says the end was not whole: a request whose record it kept
// from landing as left for the next start (which carries it out), one recorded as handled as not carried
// out. A reply the server has taken is done with, whatever pause follows it.
void TestTakenWork::checkThatReadItsMailsIsWaitedForOrNamed_data()
{
    QTest::addColumn<CheckStage>("stage");
    QTest::addColumn<bool>("timeRunsOut");
    QTest::addColumn<QString>("named");
    QTest::newRow("the check ends within the exit's time") << CheckStage::Recording << false << QString();
    QTest::newRow("time runs out, the record not written")
        << CheckStage::Recording << true << TakenWork::LeftForNextStartLine;
    QTest::newRow("time runs out, the record written") << CheckStage::Recorded << true << TakenWork::NotCarriedOutLine;
    QTest::newRow("time runs out, the reply taken") << CheckStage::Answered << true << QString();
}

void TestTakenWork::checkThatReadItsMailsIsWaitedForOrNamed()
{
    QFETCH(CheckStage, stage);
    QFETCH(bool, timeRunsOut);
    QFETCH(QString, named);
    RemoteProfile p(m_peers);
    MailTimings timings = quickMailTimings();
    // Pauses the end can't wait for: the steps after them are under way, or owed, when it comes.
    if (stage == CheckStage::Recorded)
        timings.betweenMailsMs = 120000;
    if (stage == CheckStage::Answered)
        timings.afterMailMs = 120000;
    p.remote().setTimings(timings);
    m_peers.pop3.deliver(listRequest());
    TakenWork &work = p.work();
    std::unique_ptr<HeldAside> held;
    if (stage == CheckStage::Recording)
        held = std::make_unique<HeldAside>();
    QCoro::Task<> checking = p.remote().runCheck();
    const auto reached = [&] {
        switch (stage) {
        case CheckStage::Recording: return work.underWay();
        case CheckStage::Recorded: return p.remote().seen().uids().size() == 1;
        // Logged once the dialogue is over, before its pause.
        case CheckStage::Answered: return p.log().contains(QStringLiteral("Email Sent To ") + kBobAddress
                                                           + QStringLiteral(" - QLII Item List"));
        }
        return false;
    };
    QVERIFY2(QCoro::waitFor(waitUntil(60000, reached)), qPrintable(p.log().join(QLatin1Char('\n'))));
    QVERIFY(p.log().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - New Messages 1")));
    work.begin();
    QVERIFY(work.underWay());

    if (timeRunsOut) {
        QCOMPARE(QCoro::waitFor(work.finish(std::chrono::milliseconds(0))), named.isEmpty());
        const QStringList dropped{TakenWork::LeftForNextStartLine, TakenWork::NotCarriedOutLine,
                                  TakenWork::notSentLine(kBobAddress)};
        for (const QString &line : dropped)
            QCOMPARE(p.log().contains(line), line == named);
        // Here the program would end. The test lets the check end before the profile goes: what it had
        // not done when the end named it stays undone.
        held.reset();
        QCoro::waitFor(std::move(checking));
        if (!named.isEmpty())
            QVERIFY2(m_peers.smtp.mails().isEmpty(), qPrintable(m_peers.smtp.mails().join(QLatin1Char('\n'))));
        if (named != TakenWork::LeftForNextStartLine)
            return;
        // The next start, on the same profile, finds the request new and carries it out.
        QVERIFY(m_peers.smtp.mails().isEmpty());
        QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("POPList.txt"))));
        AppCore next(p.paths);
        next.remoteControl().setTimings(quickMailTimings());
        next.remoteControl().startPolling();
        QCoro::waitFor(next.remoteControl().runCheck());
        QVERIFY(m_peers.smtp.waitForMails(1));
        QVERIFY(m_peers.smtp.mails().first().contains(QStringLiteral("Subject: QLII Item List")));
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

// The end can wait no longer just as the check's record of its mails is replacing its file on a slow
// disk: the main thread goes on (it never waits for the disk), the end waits for the record's outcome
// and names the request as it says, and nothing of the request is carried out after that, whether the
// record landed or failed.
void TestTakenWork::recordLandingAsTheTimeRunsOut_data()
{
    QTest::addColumn<bool>("lands");
    QTest::addColumn<QString>("named");
    QTest::newRow("the record lands") << true << TakenWork::NotCarriedOutLine;
    QTest::newRow("the record fails") << false << TakenWork::LeftForNextStartLine;
}

void TestTakenWork::recordLandingAsTheTimeRunsOut()
{
    QFETCH(bool, lands);
    QFETCH(QString, named);
    RemoteProfile p(m_peers);
    ItemList &items = p.core->items();
    items.append(ItemBuilder(kListed).title(QStringLiteral("Lamp")).itemUserID(kBob).myBid(QStringLiteral("10.00")).bidSecs(5));
    QVERIFY(items.Save_Auction_Items(false) && items.flushSaves());
    const QString itemFile = p.paths.data(QStringLiteral("Auction Items.dat"));
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(itemFile);
    QVERIFY(!before.isEmpty());
    m_peers.pop3.deliver(requestMail(QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">"),
                                     requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 50\r\n"))));

    // The record's write stops at its last step, the replacing of the file, until let go; one that fails
    // finds a folder in the file's place then.
    const auto landing = std::make_shared<QSemaphore>();
    const auto hold = std::make_shared<QSemaphore>();
    const QString seenPath = p.paths.data(QStringLiteral("POPList.txt"));
    p.remote().seen().setBeforeReplace([landing, hold, lands, seenPath] {
        landing->release();
        hold->acquire();
        if (!lands)
            QDir().mkpath(seenPath + QStringLiteral("/in the way"));
    });
    TakenWork &work = p.work();
    QCoro::Task<> checking = p.remote().runCheck();
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return landing->available() > 0; })));
    work.begin();
    QVERIFY(work.underWay());

    // Should the main thread wait for the disk, only this lets the record go.
    std::atomic<bool> keptWaiting{false};
    const auto turned = std::make_shared<QSemaphore>();
    std::thread watchdog([hold, turned, &keptWaiting] {
        if (!turned->tryAcquire(1, 60000)) {
            keptWaiting = true;
            hold->release();
        }
    });
    const auto letGo = qScopeGuard([&] {
        turned->release();
        if (watchdog.joinable())
            watchdog.join();
        hold->release();
    });
    QCoro::Task<bool> finishing = work.finish(std::chrono::milliseconds(0));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(10);
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return ticks >= 3; })));
    turned->release();
    watchdog.join();
    QVERIFY2(!keptWaiting, "the end's main thread waited for the record's file");
    // Nothing is named before the record has said what became of its mails.
    QVERIFY(!finishing.isReady());
    QVERIFY(!p.log().contains(TakenWork::NotCarriedOutLine) && !p.log().contains(TakenWork::LeftForNextStartLine));

    hold->release();
    QVERIFY(!QCoro::waitFor(std::move(finishing)));
    const QStringList lines = p.log();
    QCOMPARE(lines.contains(TakenWork::NotCarriedOutLine), named == TakenWork::NotCarriedOutLine);
    QCOMPARE(lines.contains(TakenWork::LeftForNextStartLine), named == TakenWork::LeftForNextStartLine);
    // Here the program would end. The check ends before the profile goes, and carries nothing out.
    QCoro::waitFor(std::move(checking));
    QVERIFY(!p.remote().checking());
    const QString all = p.log().join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("Remote Bid Changed")), qPrintable(all));
    QVERIFY(items.flushSaves());
    QCOMPARE(bytesOf(itemFile), before);
    QVERIFY(m_peers.smtp.mails().isEmpty());
    QCOMPARE(QFileInfo(seenPath).isFile(), lands);
}

namespace {
// The next start on the same profile: its log the same file, its seen list read.
struct NextStart
{
    AppCore core;
    explicit NextStart(const Paths &paths)
        : core(paths)
    {
        core.state().opLog.open(paths.data(QStringLiteral("OperationLog.txt")));
        core.items().Load_Auction_Items();
        core.remoteControl().setTimings(quickMailTimings());
        core.remoteControl().startPolling();
        QCoro::waitFor(core.remoteControl().seen().whenRead());
    }
    RemoteControl &remote() { return core.remoteControl(); }
};
} // namespace

// The end can wait no longer while the check's record of its mails is still replacing its file, and the
// program ends with that write abandoned, or with it landing after the line. The line holds either way,
// and the next start does what it says: it carries the request out when the record never landed, and
// when it did, names the request as not carried out and answers it, never carrying it out.
void TestTakenWork::recordStillLandingAsTheProgramEnds_data()
{
    QTest::addColumn<bool>("lands");
    QTest::newRow("the record never lands") << false;
    QTest::newRow("the record lands after the line") << true;
}

void TestTakenWork::recordStillLandingAsTheProgramEnds()
{
    QFETCH(bool, lands);
    RemoteProfile p(m_peers);
    m_peers.pop3.deliver(listRequest());
    const auto landing = std::make_shared<QSemaphore>();
    const auto hold = std::make_shared<QSemaphore>();
    const QString seenPath = p.paths.data(QStringLiteral("POPList.txt"));
    p.remote().seen().setBeforeReplace([landing, hold, lands, seenPath] {
        landing->release();
        hold->acquire();
        if (!lands)
            QDir().mkpath(seenPath + QStringLiteral("/in the way"));
    });
    const auto letGo = qScopeGuard([hold] { hold->release(); });
    QCoro::Task<> checking = p.remote().runCheck();
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return landing->available() > 0; })));
    TakenWork &work = p.work();
    work.begin();
    // The end waits its moment for the record, which is still landing after it.
    QVERIFY(!QCoro::waitFor(work.finish(std::chrono::milliseconds(0))));
    const QStringList atTheEnd = p.log();
    QVERIFY2(atTheEnd.contains(TakenWork::LeftForNextStartLine), qPrintable(atTheEnd.join(QLatin1Char('\n'))));
    QVERIFY(!atTheEnd.contains(TakenWork::NotCarriedOutLine));

    // Here the program ends; the write goes on only after the line: it lands, or the file stays as it was.
    hold->release();
    QCoro::waitFor(std::move(checking));
    if (!lands)
        QVERIFY(QDir(seenPath).removeRecursively());
    QCOMPARE(QFileInfo(seenPath).isFile(), lands);
    QVERIFY(m_peers.smtp.mails().isEmpty());

    NextStart next(p.paths);
    QCoro::waitFor(next.remote().runCheck());
    const QString undone = QStringLiteral("Remote Request Not Carried Out - Program Ended Before - Cmd LIST - bob");
    QVERIFY(m_peers.smtp.waitForMails(1));
    const QStringList mails = m_peers.smtp.mails();
    QCOMPARE(mails.size(), 1);
    const QString all = p.log().join(QLatin1Char('\n'));
    if (lands) {
        QVERIFY2(all.contains(undone), qPrintable(all));
        QVERIFY2(mails.first().contains(QStringLiteral("Subject: QLII Remote Reply"))
                     && mails.first().contains(QStringLiteral("Error: Program Ended Before It Was Carried Out")),
                 qPrintable(mails.first()));
    } else {
        QVERIFY2(!all.contains(undone), qPrintable(all));
        QVERIFY2(mails.first().contains(QStringLiteral("Subject: QLII Item List")), qPrintable(mails.first()));
    }
    QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("RemoteTaken.txt"))));
}

// A run killed while its check carries out the requests it has taken (their mails recorded as handled):
// the next start never carries them out, but names in the log each one not done, the one under way as
// cut off, and answers their sender. Done ones are not named.
void TestTakenWork::checkKilledWhileCarryingOut_data()
{
    QTest::addColumn<bool>("firstDone");
    QTest::addColumn<QStringList>("named");
    const QString bid = kListed + QStringLiteral(" - Bid 50 - bob");
    const QString notCarriedOut = QStringLiteral("Remote Request Not Carried Out - Program Ended Before - ");
    QTest::newRow("killed before any was taken up")
        << false << QStringList{notCarriedOut + bid, notCarriedOut + QStringLiteral("Cmd LIST - bob")};
    QTest::newRow("killed while the second was carried out")
        << true << QStringList{QStringLiteral("Remote Request Cut Off - Program Ended While It Was Carried Out - Cmd LIST - bob")};
}

void TestTakenWork::checkKilledWhileCarryingOut()
{
    QFETCH(bool, firstDone);
    QFETCH(QStringList, named);
    RemoteProfile p(m_peers);
    ItemList &items = p.core->items();
    items.append(ItemBuilder(kListed).title(QStringLiteral("Lamp")).itemUserID(kBob).myBid(QStringLiteral("10.00")).bidSecs(5));
    QVERIFY(items.Save_Auction_Items(false) && items.flushSaves());
    // A pause the run never gets past: before the requests, or after the second one's reply.
    MailTimings timings = quickMailTimings();
    if (firstDone)
        timings.afterMailMs = 120000;
    else
        timings.betweenMailsMs = 120000;
    p.remote().setTimings(timings);
    m_peers.pop3.deliver(requestMail(QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">"),
                                     requestBody(QStringLiteral("Item: ") + kListed
                                                 + QStringLiteral("\r\nBid: 50\r\nCmd: LIST\r\n"))));
    QCoro::Task<> checking = p.remote().runCheck();
    const auto reached = [&] {
        return firstDone ? p.log().contains(QStringLiteral("Email Sent To ") + kBobAddress + QStringLiteral(" - QLII Item List"))
                         : p.remote().seen().uids().size() == 1;
    };
    QVERIFY2(QCoro::waitFor(waitUntil(60000, reached)), qPrintable(p.log().join(QLatin1Char('\n'))));
    const int sent = int(m_peers.smtp.mails().size());
    const auto changes = [&p] {
        return p.log().filter(QStringLiteral("Remote Bid Changed")).size();
    };
    const qsizetype changed = changes();
    QCOMPARE(changed, firstDone ? 1 : 0);

    // Here the run is killed: nothing more of it runs, and the next start finds what it left on disk
    // (the item file with the change it made, when it made one).
    QVERIFY(items.flushSaves());
    {
        NextStart next(p.paths);
        QCoro::waitFor(next.remote().runCheck());
        QVERIFY(m_peers.smtp.waitForMails(sent + 1));
        const QStringList lines = p.log();
        const QString all = lines.join(QLatin1Char('\n'));
        for (const QString &line : named)
            QVERIFY2(lines.count(line) == 1, qPrintable(all));
        QCOMPARE(lines.filter(QStringLiteral("Remote Request Not Carried Out - Program Ended Before")).size()
                     + lines.filter(QStringLiteral("Remote Request Cut Off")).size(),
                 named.size());
        QCOMPARE(changes(), changed);
        const QStringList mails = m_peers.smtp.mails();
        QCOMPARE(mails.size(), sent + 1);
        const QString reply = mails.last();
        QVERIFY2(reply.contains(QStringLiteral("Subject: QLII Remote Reply")), qPrintable(reply));
        QVERIFY2(reply.contains(firstDone ? QStringLiteral("Request Cut Off") : QStringLiteral("Request Not Carried Out")),
                 qPrintable(reply));
        QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("RemoteTaken.txt"))));
        QCOMPARE(next.core.items().ItemCount() > 0 ? next.core.items()[1].MyBid : QString(),
                 firstDone ? QStringLiteral("50") : QStringLiteral("10.00"));
    }

    // The killed run's own end, so that the test ends tidily.
    p.work().begin();
    QCoro::waitFor(p.work().finish(std::chrono::milliseconds(0)));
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

// A refresh asked for (the automatic one's countdown ran out) and the results of a snipe that has ended
// are new work: once the end has begun the scan starts neither (the results are read at the next start,
// the item keeps its status); the adds the end waits for still go.
void TestTakenWork::noRefreshOrResultsReadOnceTheEndBegins_data()
{
    QTest::addColumn<bool>("results");
    QTest::addColumn<bool>("ending");
    QTest::addColumn<QString>("started");
    QTest::newRow("a refresh asked for, running") << false << false << Scheduler::DoUpdateItems;
    QTest::newRow("a refresh asked for, the end begun") << false << true << QString();
    QTest::newRow("a snipe ended, running") << true << false << Scheduler::DoUpdateBid;
    QTest::newRow("a snipe ended, the end begun") << true << true << QString();
}

void TestTakenWork::noRefreshOrResultsReadOnceTheEndBegins()
{
    QFETCH(bool, results);
    QFETCH(bool, ending);
    QFETCH(QString, started);
    EndingProgram p;
    Scheduler &scheduler = p.core->scheduler();
    // The date picture the end time is written in.
    p.state().ShortDateFmt = QStringLiteral("mmm-dd-yy");
    if (results)
        p.core->items().append(ItemBuilder(QStringLiteral("4500000001"))
                                   .title(QStringLiteral("Lamp"))
                                   .itemUserID(QStringLiteral("bob"))
                                   .endTime(QStringLiteral("Jan-15-20  18:30:00"))
                                   .myBid(QStringLiteral("12.00"))
                                   .bidStatus(SnipeStatus::BidPlaced));
    else
        p.state().UpdateRequested = true;
    if (ending)
        p.core->takenWork().begin();
    scheduler.ScanItems_Timer();
    QCOMPARE(scheduler.RequestCmd(), started);
    if (!ending)
        return;
    p.state().AddRequested = true;
    scheduler.ScanItems_Timer();
    QCOMPARE(scheduler.RequestCmd(), Scheduler::DoAddItem);
}

QTEST_GUILESS_MAIN(TestTakenWork)
#include "tst_takenwork.moc"

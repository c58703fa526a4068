// The end of the run, from the window (File > Exit) or by a signal, while result mails are queued for
// member alice, against a private aiosmtpd: mails no run sends any more are named, and the end says it
// was not whole; the warning before them goes with the window and never holds the application's end up;
// a mail the server has taken is never named, and no pause holds the end up after it. While the end
// waits for a mail under way, the window starts nothing new: what the user asks of it is refused with a
// line that says the program is ending.
#include "shell/ui/MainWindowFixture.h"
#include "support/MailPeers.h"

#include "common/AppState.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/MailQueues.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "engine/ui/BidForm.h"
#include "itemlist/ItemGridData.h"
#include "shell/ExitCheck.h"
#include "shell/TakenWork.h"
#include "shell/ui/EndInputGate.h"
#include "shell/ui/MessageBox.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

using namespace fixture;

namespace {
const QString kAccount = QStringLiteral("quillon@home.test");
const QString kAccountPassword = QStringLiteral("mail-pw");
const QString kAlice = QStringLiteral("alice");
const QString kFirst = QStringLiteral("4500000001");
const QString kSecond = QStringLiteral("4500000002");

// The timed boxes on screen.
QList<TimedMessageBox *> timedBoxesShown()
{
    QList<TimedMessageBox *> shown;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *box = qobject_cast<TimedMessageBox *>(w); box && box->isVisible())
            shown.append(box);
    return shown;
}
} // namespace

class TestExitMails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useUtcAndEnglish();
        // As in the program: only the window's unload ends the run.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(m_smtp.start(kAccount, kAccountPassword));
    }
    void init()
    {
        m_smtp.clear();
        QVERIFY(f.init());
    }
    void cleanup() { f.cleanup(); }

    void exitWithResultMailsQueued_data();
    void exitWithResultMailsQueued();
    void nothingNewStartsWhileTheEndWaits();
    void signalWhileTheLastBoxShows();

private:
    void setUpMailAccount()
    {
        IniFile &s = f.settings();
        namespace R = Keys::Remote;
        R::ActName.set(s, kAccount);
        PasswordStore(f.core->paths(), &s).store(R::ActPass, kAccountPassword);
        R::ActSMTPServer.set(s, QStringLiteral("127.0.0.1"));
        R::ActSMTPPort.set(s, QString::number(m_smtp.port));
        R::AllowPlainAuth.set(s, true);
        Keys::Member::Email(0).of(kAlice).set(s, QStringLiteral("alice@work.test"));
        Keys::Member::EmailEn(0).of(kAlice).set(s, true);
    }

    SmtpPeer m_smtp;
    WindowFixture f;
};

// Where the result mails stand when the end comes.
enum class Stage {
    Queued,   // waiting for their timer, nothing under way
    Warning,  // the warning before them shows
    Accepted, // the only one sent, the server's answer in, its dialogue in the pause after it
};

void TestExitMails::exitWithResultMailsQueued_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>("bySignal");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("sent");
    const QStringList both{TakenWork::resultNotSentLine(kFirst), TakenWork::resultNotSentLine(kSecond)};
    //                                                      stage             signal   named          sent
    QTest::newRow("queued, File > Exit")              << Stage::Queued   << false << both          << 0;
    QTest::newRow("queued, a signal")                 << Stage::Queued   << true  << both          << 0;
    QTest::newRow("the warning showing, File > Exit") << Stage::Warning  << false << both          << 0;
    QTest::newRow("the warning showing, a signal")    << Stage::Warning  << true  << both          << 0;
    QTest::newRow("taken by the server, in the pause") << Stage::Accepted << false << QStringList() << 1;
}

void TestExitMails::exitWithResultMailsQueued()
{
    QFETCH(Stage, stage);
    QFETCH(bool, bySignal);
    QFETCH(QStringList, named);
    QFETCH(int, sent);
    setUpMailAccount();
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    SmtpClient &smtp = f.core->smtp();
    // A pause no end could wait for.
    smtp.timings.afterMailMs = 120000;
    smtp.timings.betweenMailsMs = 120000;

    MailQueues &queues = f.core->queues();
    const QStringList numbers = stage == Stage::Accepted ? QStringList{kFirst} : QStringList{kFirst, kSecond};
    for (const QString &n : numbers) {
        f.core->items().append(ItemBuilder(n).title(QStringLiteral("Lamp")).itemUserID(kAlice));
        queues.queueBidResult(f.core->items().indexOf(n), ItemKey{n, kAlice});
    }
    if (stage != Stage::Queued)
        queues.setSendDelayMs(0);
    queues.restartSendBidResultsTimer();
    const auto warningShows = [] { return timedBoxesShown().size() == 1; };
    if (stage != Stage::Queued)
        QVERIFY(QCoro::waitFor(waitUntil(5000, warningShows)));
    const QString sentLine = QStringLiteral("Email Sent To alice@work.test - ") + ResultMails::ResultSubject;
    if (stage == Stage::Accepted) {
        timedBoxesShown().constFirst()->cmdOK()->click();
        const auto taken = [&] { return opLogLines(f.logPath()).contains(sentLine); };
        QVERIFY(QCoro::waitFor(waitUntil(20000, taken)));
    }

    const qsizetype before = opLogLines(f.logPath()).size();
    if (bySignal)
        w.endWithoutQuestion();
    else
        w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
    // Well before any pause of the mails' could end.
    const auto unloaded = [&w] { return w.isUnloaded(); };
    QVERIFY(QCoro::waitFor(waitUntil(10000, unloaded)));
    QVERIFY(timedBoxesShown().isEmpty());
    QStringList lines = opLogLines(f.logPath()).mid(before);
    QCOMPARE(lines.takeLast(), QStringLiteral("Program Ended"));
    lines.removeAll(sentLine);
    QCOMPARE(lines, named);
    QCOMPARE(w.exitStatus(), named.isEmpty() ? 0 : 1);

    // The application's end, as main() asks for it once the window is unloaded, is not held up.
    QTimer heldUp;
    heldUp.setSingleShot(true);
    connect(&heldUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    heldUp.start(5000);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    const int status = QCoreApplication::exec();
    heldUp.stop();
    QCOMPARE(status, 0);
    QVERIFY(m_smtp.waitForMails(sent, 5000));
    QTest::qWait(500);
    QCOMPARE(m_smtp.mails().size(), sent);
}

// A signal ends the run while the bid set-up is open in manual mode and a result mail is under way (the
// server holds its answer to the recipient): the end waits for the mail, and meanwhile Place Bid, the
// toolbar's Update Selected, Synchronize Clock, Add and Setup Bid, and an item number's Return are each
// refused with the line; none of them starts anything, nor does an entry a desktop's menu triggers
// without input here. Once the mail has gone the run ends whole.
void TestExitMails::nothingNewStartsWhileTheEndWaits()
{
    setUpMailAccount();
    m_smtp.hold(QStringLiteral("rcpt"));
    const auto release = qScopeGuard([this] { m_smtp.release(QStringLiteral("rcpt")); });
    // A snipe validated, its manual placement one press away.
    f.core->items().append(ItemBuilder(kFirst)
                               .title(QStringLiteral("Lamp"))
                               .itemUserID(kAlice)
                               .myBid(QStringLiteral("20.00"))
                               .bidSecs(8)
                               .bidStatus(SnipeStatus::BidValidated));
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    AppState &state = f.core->state();
    state.UserID = kAlice;
    QLabel *status = w.statusLine()->MsgLab();
    MailQueues &queues = f.core->queues();
    queues.queueBidResult(f.core->items().indexOf(kFirst), ItemKey{kFirst, kAlice});
    queues.setSendDelayMs(0);
    queues.restartSendBidResultsTimer();
    QVERIFY(QCoro::waitFor(waitUntil(5000, [] { return timedBoxesShown().size() == 1; })));
    timedBoxesShown().constFirst()->cmdOK()->click();
    QVERIFY(m_smtp.waitForHeld(QStringLiteral("rcpt")));

    // The bid set-up open as the end begins.
    ItemGridData &grid = f.core->grid();
    grid.setCurrentCell(1, ItemGridData::TitleColumn);
    grid.Get_GridSelection();
    bool ending = false;
    QString placeAnswer;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        poll.stop();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ManBid")), Qt::LeftButton);
        w.endWithoutQuestion();
        ending = w.isEnding();
        w.setStatus(QString());
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("PlaceBid")), Qt::LeftButton);
        placeAnswer = status->text();
        QTimer::singleShot(0, form, &BidForm::reject);
    });
    poll.start();
    w.toolbar()->button(QStringLiteral("BidSetup"))->trigger();
    poll.stop();
    QVERIFY(ending);
    QCOMPARE(placeAnswer, EndInputGate::RefusedText);
    QVERIFY(!opLogLines(f.logPath()).contains(QStringLiteral("Placing Manual Bid for Item - ") + kFirst));
    QCOMPARE(f.core->items()[1].BidStatus, SnipeStatus::BidValidated);

    // The toolbar's buttons, pressed as the user presses them.
    for (const char *key : {"UpdateItem", "SetClock", "Add", "BidSetup"}) {
        w.setStatus(QString());
        QWidget *button = w.toolbar()->widgetForAction(w.toolbar()->button(QString::fromLatin1(key)));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(status->text() == EndInputGate::RefusedText, key);
        QVERIFY2(!state.UpdatingSelected && !state.AddRequested && state.AddQueue.isEmpty() && !w.bidForm(), key);
    }
    // A number typed and Return in the item-number box.
    w.setStatus(QString());
    QTest::keyClick(w.itemNumBoxWidget(), Qt::Key_Return);
    QCOMPARE(status->text(), EndInputGate::RefusedText);
    QVERIFY(!state.AddRequested && state.AddQueue.isEmpty());
    // Entries a menu of the desktop's own triggers (over D-Bus, with no input to any window here).
    w.toolbar()->button(QStringLiteral("Add"))->trigger();
    w.toolbar()->button(QStringLiteral("UpdateItem"))->trigger();
    QVERIFY(!state.AddRequested && state.AddQueue.isEmpty() && !state.UpdatingSelected);
    QVERIFY(w.isEnding());

    // The mail goes; the end, which had nothing else to wait for, is whole.
    m_smtp.release(QStringLiteral("rcpt"));
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&w] { return w.isUnloaded(); })));
    QCOMPARE(w.exitStatus(), 0);
    QVERIFY(m_smtp.waitForMails(1));
}

// File > Exit with result mails queued and an item list that can't be saved: the mails are named and the
// "Retry / Exit Anyway" box shows; a signal that comes while it shows ends the run without naming them a
// second time.
void TestExitMails::signalWhileTheLastBoxShows()
{
    setUpMailAccount();
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    MailQueues &queues = f.core->queues();
    ItemList &items = f.core->items();
    items.append(ItemBuilder(kFirst).title(QStringLiteral("Lamp")).itemUserID(kAlice));
    queues.queueBidResult(items.indexOf(kFirst), ItemKey{kFirst, kAlice});
    // The item file's place taken by a folder: no save lands any more.
    const QString itemFile = f.core->paths().data(QStringLiteral("Auction Items.dat"));
    QFile::remove(itemFile);
    QVERIFY(QDir().mkpath(itemFile));
    items.Save_Auction_Items(false);
    QVERIFY(!items.saveBeforeEnd());

    const qsizetype before = opLogLines(f.logPath()).size();
    bool boxShown = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QAbstractButton *exitAnyway = box ? box->button(QMessageBox::Ignore) : nullptr;
        if (!box || !box->isVisible() || !exitAnyway || exitAnyway->text() != ExitCheck::ExitAnywayButton)
            return;
        poll.stop();
        boxShown = true;
        // The signal comes while the box shows; the box is then answered.
        w.endWithoutQuestion();
        QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Retry); });
    });
    poll.start();
    w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
    poll.stop();
    QVERIFY(boxShown);
    QVERIFY(w.isUnloaded());
    const QStringList lines = opLogLines(f.logPath()).mid(before);
    QCOMPARE(lines.count(TakenWork::resultNotSentLine(kFirst)), 1);
    QCOMPARE(lines.filter(ExitCheck::UnsavedLog).size(), 1);
    QCOMPARE(lines.last(), QStringLiteral("Program Ended"));
    QCOMPARE(w.exitStatus(), 1);
}

QTEST_MAIN(TestExitMails)
#include "tst_exitmails.moc"

#include "support/HandOverPage.h"
#include "support/ItemBuilder.h"
#include "support/SiteProfile.h"
#include "support/SiteProgram.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "core/ItemHistory.h"
#include "shell/ClipboardIntake.h"
#include "shell/ShellState.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
// An item list with the adder as the program builds it; the site is never started: the page hand-over
// below carries everything the add needs.
struct Fixture : WithAdder<WithItems<SiteProfile<Clock>>>
{
    ShellState shell;
    ClipboardIntake intake{state, shell, port, adder};

    Fixture()
    {
        state.UserID = QStringLiteral("bob");
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        Keys::Options::Sound.set(settings, true);
        port.numBox = QStringLiteral("old");
        intake.open();
    }
};

const QString itemPage = itemPageOf(QStringLiteral("4512345678"));
} // namespace

// What reaches the program from the clipboard or the single-instance socket.
class TestClipboardIntake : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void pageHandOverAddsAtOnce_data();
    void pageHandOverAddsAtOnce();
    void handOversWaitForTheLoadedList();
    void handOversCloseTogetherEachWait();
    void numbersTakenWhileASnipeIsImminentAreAddedAfterIt();
    void closedAtTheEndWithItsHandOversUnderWay();
};

void TestClipboardIntake::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoAdd");
    QTest::addColumn<QString>("busy");      // "", "imminent" (BidImminent) or "downloading"
    QTest::addColumn<bool>("taken");        // the clipboard is emptied
    QTest::addColumn<QString>("numBox");    // the item-number box after (it held "old")
    QTest::addColumn<bool>("addRequested"); // (while a snipe is imminent the scheduler holds it back)
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<bool>("minimised");

    const QStringList add{QStringLiteral("AddItemx1")};
    const QStringList alert{QStringLiteral("AddItemx1"), QStringLiteral("Alertx1")};
    const QStringList none;
    //                                 text                            auto   busy           taken  box           add    sounds minimised
    QTest::newRow("number hand-over")  << "QLAUCNUM-N4512345678"     << false << ""          << true  << "4512345678" << true  << add   << false;
    QTest::newRow("started by it")     << "QLAUCNUM-M4512345678"     << false << ""          << true  << "4512345678" << true  << add   << true;
    QTest::newRow("snipe imminent")    << "QLAUCNUM-N4512345678"     << false << "imminent"  << true  << "4512345678" << true  << alert << false;
    QTest::newRow("cut short, imminent") << "QLAUCNUM-"              << false << "imminent"  << true  << "old"        << false << alert << false;
    QTest::newRow("while downloading") << "QLAUCNUM-N4512345678"     << false << "downloading" << true << "4512345678" << true << add   << false;
    QTest::newRow("cut short")         << "QLAUCNUM-"                << false << ""          << true  << "old"        << true  << add   << false;
    QTest::newRow("copied, auto on")   << "see 4512345678x"          << true  << ""          << true  << "4512345678" << true  << add   << false;
    QTest::newRow("copied, auto off")  << "see 4512345678x"          << false << ""          << false << "old"        << false << none  << false;
    QTest::newRow("eight digits")      << "45123456"                 << true  << ""          << false << "old"        << false << none  << false;
    QTest::newRow("nine digits")       << "451234567"                << true  << ""          << true  << "451234567"  << true  << add   << false;
    QTest::newRow("29 characters")     << "item 4512345678 ends monday!!" << true << ""      << true  << "4512345678" << true  << add   << false;
    QTest::newRow("30 characters")     << "item 4512345678 ends tuesday!!" << true << ""      << false << "old"        << false << none  << false;
    QTest::newRow("first of two")      << "123456789 987654321"      << true  << ""          << true  << "123456789"  << true  << add   << false;
    QTest::newRow("short run first")   << "12 of 987654321"          << true  << ""          << false << "old"        << false << none  << false;
    QTest::newRow("copied, imminent")  << "4512345678"               << true  << "imminent"  << true  << "4512345678" << true  << alert << false;
    QTest::newRow("copied, downloading") << "4512345678"             << true  << "downloading" << false << "old"      << false << none  << false;
    QTest::newRow("empty")             << ""                         << true  << ""          << false << "old"        << false << none  << false;
}

void TestClipboardIntake::texts()
{
    QFETCH(QString, text);
    QFETCH(bool, autoAdd);
    QFETCH(QString, busy);
    QFETCH(bool, taken);
    QFETCH(QString, numBox);
    QFETCH(bool, addRequested);
    QFETCH(QStringList, sounds);
    QFETCH(bool, minimised);

    Fixture f;
    f.shell.AutoAddOn = autoAdd;
    f.state.BidImminent = busy == QLatin1String("imminent");
    f.state.Downloading = busy == QLatin1String("downloading");
    QSignalSpy minimise(&f.intake, &ClipboardIntake::minimiseRequested);

    QCOMPARE(f.intake.take(text) == ClipboardIntake::Outcome::Taken, taken);
    QCOMPARE(f.port.numBox, numBox);
    QCOMPARE(f.state.AddRequested, addRequested);
    QCOMPARE(f.port.sounds, sounds);
    QCOMPARE(minimise.count(), minimised ? 1 : 0);
}

void TestClipboardIntake::pageHandOverAddsAtOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("imminent");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("program was running") << "-N" << false << false;
    QTest::newRow("started by the extension") << "-M" << false << true;
    QTest::newRow("snipe imminent") << "-N" << true << false;
}

void TestClipboardIntake::pageHandOverAddsAtOnce()
{
    QFETCH(QString, mode);
    QFETCH(bool, imminent);
    QFETCH(bool, minimised);
    Fixture f;
    f.state.BidImminent = imminent;
    QSignalSpy minimise(&f.intake, &ClipboardIntake::minimiseRequested);

    QCOMPARE(f.intake.take(pageHandOver(mode), itemPage), ClipboardIntake::Outcome::Taken);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.items.indexOf(QStringLiteral("4512345678")) > 0; })));
    QCOMPARE(f.item(QStringLiteral("4512345678")).Title, QStringLiteral("Brass Lamp"));
    QVERIFY(!f.state.AddRequested);
    QCOMPARE(minimise.count(), minimised ? 1 : 0);
}

void TestClipboardIntake::handOversWaitForTheLoadedList()
{
    Fixture f;
    ClipboardIntake early(f.state, f.shell, f.port, f.adder);
    f.shell.AutoAddOn = true;
    QCOMPARE(early.take(QStringLiteral("QLAUCNUM-N4512345678")), ClipboardIntake::Outcome::Taken);
    QCOMPARE(early.take(pageHandOver(QStringLiteral("-N")), itemPage), ClipboardIntake::Outcome::Taken);
    // A copied number stays on the clipboard for a later tick.
    QCOMPARE(early.take(QStringLiteral("4512345679")), ClipboardIntake::Outcome::Left);
    QCOMPARE(f.port.numBox, QStringLiteral("old"));
    QVERIFY(!f.state.AddRequested);
    QCOMPARE(f.items.ItemCount(), 0);

    early.open();
    QVERIFY(f.state.AddRequested);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.items.indexOf(QStringLiteral("4512345678")) > 0; })));
    QCOMPARE(early.take(QStringLiteral("4512345679")), ClipboardIntake::Outcome::Taken);
}

void TestClipboardIntake::handOversCloseTogetherEachWait()
{
    Fixture f;
    f.shell.AutoAddOn = true;
    // Numbers from the browser and copied ones, and pages, within one turn of the event loop.
    QCOMPARE(f.intake.take(QStringLiteral("QLAUCNUM-N4512345671")), ClipboardIntake::Outcome::Taken);
    QCOMPARE(f.intake.take(QStringLiteral("QLAUCNUM-N4512345672")), ClipboardIntake::Outcome::Taken);
    QCOMPARE(f.intake.take(QStringLiteral("4512345673")), ClipboardIntake::Outcome::Taken);
    // The box shows the last number handed over.
    QCOMPARE(f.port.numBox, QStringLiteral("4512345673"));
    QCOMPARE(f.intake.take(pageHandOver(QStringLiteral("-N"), QStringLiteral("4512345674")),
                           itemPageOf(QStringLiteral("4512345674"))),
             ClipboardIntake::Outcome::Taken);
    QCOMPARE(f.intake.take(pageHandOver(QStringLiteral("-N"), QStringLiteral("4512345675")),
                           itemPageOf(QStringLiteral("4512345675"))),
             ClipboardIntake::Outcome::Taken);

    // Each number waits for its own add, in order.
    QCOMPARE(f.state.AddQueue, (QStringList{QStringLiteral("4512345671"), QStringLiteral("4512345672"),
                                            QStringLiteral("4512345673")}));
    QVERIFY(f.state.AddRequested);
    // Each page is added, one after the other.
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.items.ItemCount() == 2; })));
    QVERIFY(f.items.indexOf(QStringLiteral("4512345674")) > 0);
    QVERIFY(f.items.indexOf(QStringLiteral("4512345675")) > 0);
}

// Numbers handed over and copied while a snipe is imminent, with the scheduler running as the program
// runs it: each is answered with the Alert and none is fetched while the snipe stays within two minutes
// of its lead time; once it is not (its snipe cancelled), every one is added, in the order they came.
void TestClipboardIntake::numbersTakenWhileASnipeIsImminentAreAddedAfterIt()
{
    SiteProgram<Clock> program(SitePages::Items);
    program.state.CurrentCategory = QStringLiteral("General");
    Keys::Options::Sound.set(program.settings, true);
    ShellState shell;
    shell.AutoAddOn = true;
    ClipboardIntake intake(program.state, shell, program.port, program.adder);
    intake.open();

    // The snipe is 90 s before its lead time: within the two minutes, its validation still a minute off.
    const qint64 endMs = (program.clock.nowMs() / 1000 + 3600) * 1000;
    const QString sniped = QStringLiteral("4600000000");
    AuctionItem snipe = ItemBuilder(sniped).title(QStringLiteral("Sniped")).category(QStringLiteral("General"))
                            .itemUserID(QStringLiteral("bob")).myBid(QStringLiteral("25.00")).bidSecs(3510);
    snipe.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), program.state.ShortDateFmt,
                                      program.state.HourFormat);
    program.items.append(snipe);
    QStringList numbers;
    for (int k = 1; k <= 6; ++k) {
        numbers.append(QString::number(4600000000LL + k));
        program.auction(numbers.last(), endMs + k * 1000, 1000);
    }
    program.engine.scheduler().start();
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return program.state.BidImminent; })));

    program.port.sounds.clear();
    for (const QString &n : std::as_const(numbers).first(5))
        QCOMPARE(intake.take(QStringLiteral("QLAUCNUM-N") + n), ClipboardIntake::Outcome::Taken);
    QCOMPARE(intake.take(numbers.last()), ClipboardIntake::Outcome::Taken);
    QCOMPARE(program.port.numBox, numbers.last());
    QCOMPARE(program.port.sounds.count(QStringLiteral("Alertx1")), 6);
    // A second of scans while the snipe is imminent: nothing is fetched.
    QCoro::waitFor(pauseMs(1000));
    QVERIFY(program.state.BidImminent);
    QVERIFY(program.site.requests(QStringLiteral("item"), sandbox::ItemPages::Path).isEmpty());

    program.item(sniped).BidSecs = 0;
    // (The last add ends with its page's copy, written while the adder is still there.)
    const auto allAdded = [&] {
        for (const QString &n : std::as_const(numbers))
            if (program.items.indexOf(n) <= 0)
                return false;
        return program.state.AddQueue.isEmpty() && program.adder.pageCopies().isEmpty();
    };
    QVERIFY(QCoro::waitFor(waitUntil(30000, allAdded)));
    QVERIFY(!program.state.BidImminent);
    QFile history(ItemHistory::path(program.state));
    QVERIFY(history.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList inHistory;
    for (const QString &line : QString::fromLatin1(history.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        inHistory.append(line.split(QStringLiteral(" - ")).value(2));
    QCOMPARE(inHistory, numbers);
}

// The run's end: the hand-overs taken are named until their adds have ended (held ones too, the
// numbers then waiting in the add queue), and nothing more is taken from the close on.
void TestClipboardIntake::closedAtTheEndWithItsHandOversUnderWay()
{
    Fixture f;
    ClipboardIntake early(f.state, f.shell, f.port, f.adder);
    const QString number = QStringLiteral("4512345678");
    const QString page = QStringLiteral("4512345679");
    QCOMPARE(early.take(QStringLiteral("QLAUCNUM-N") + number), ClipboardIntake::Outcome::Taken);
    QCOMPARE(early.take(pageHandOver(QStringLiteral("-N"), page), itemPageOf(page)), ClipboardIntake::Outcome::Taken);
    QCOMPARE(early.handOversUnderWay(), (QStringList{number, page}));

    early.open();
    early.close();
    QCOMPARE(f.state.AddQueue, QStringList{number});
    QCOMPARE(early.handOversUnderWay(), QStringList{page});
    f.shell.AutoAddOn = true;
    for (const QString &text : {QStringLiteral("QLAUCNUM-N4512345670"), pageHandOver(QStringLiteral("-N"), QStringLiteral("4512345670")),
                                QStringLiteral("4512345670")})
        QCOMPARE(early.take(text, itemPageOf(QStringLiteral("4512345670"))), ClipboardIntake::Outcome::Left);

    const auto added = [&] { return early.handOversUnderWay().isEmpty(); };
    QVERIFY(QCoro::waitFor(waitUntil(5000, added)));
    QVERIFY(f.items.indexOf(page) > 0);
    QCOMPARE(f.state.AddQueue, QStringList{number});
}

QTEST_GUILESS_MAIN(TestClipboardIntake)
#include "tst_clipboardintake.moc"

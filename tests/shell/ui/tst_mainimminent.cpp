#include "shell/ui/MainWindowFixture.h"

#include "common/AppState.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/ItemHistory.h"
#include "core/ItemList.h"
#include "net/SiteHosts.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"
#include "sandbox/Site.h"
#include "shell/ClipboardIntake.h"
#include "shell/TakenWork.h"
#include "shell/ui/SoundPlayer.h"
#include "shell/ui/StatusLine.h"
#include "support/WebEngineTestMain.h"

#include <QLabel>
#include <QLineEdit>

using namespace fixture;

namespace {
const QString Warning = QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!");

// A snipe of member "bob" 90 s before its lead time, with the scheduler running as the program runs it:
// its two minutes have begun and stay so (the program's clock stands still) until the snipe is cancelled.
AuctionItem imminentSnipe()
{
    return ItemBuilder(QStringLiteral("4600000000"))
        .title(QStringLiteral("Sniped"))
        .endTime(endText(3600))
        .category(QStringLiteral("General"))
        .itemUserID(QStringLiteral("bob"))
        .myBid(QStringLiteral("25.00"))
        .bidSecs(3510);
}

bool snipeImminent(WindowFixture &f)
{
    f.core->items().append(imminentSnipe());
    f.core->state().UserID = QStringLiteral("bob");
    f.core->scheduler().start();
    return QCoro::waitFor(waitUntil(5000, [&f] { return f.core->state().BidImminent; }));
}

// The numbers the item history says were added, in the order they were.
QStringList addedInHistory(const AppState &state)
{
    QFile history(ItemHistory::path(state));
    if (!history.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList numbers;
    for (const QString &line : QString::fromLatin1(history.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String(" - Added - ")))
            numbers.append(line.split(QStringLiteral(" - ")).value(2));
    return numbers;
}
} // namespace

// The main window while a snipe is within two minutes of its bid: what the user adds then waits its
// turn with what is handed over, and the warning stays where the user looks.
class TestMainImminent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void typedNumberKeepsItsTurn_data();
    void typedNumberKeepsItsTurn();
    void warningKeepsTheStatusLineWithoutAPlayer();

private:
    WindowFixture f;
};

void TestMainImminent::typedNumberKeepsItsTurn_data()
{
    QTest::addColumn<bool>("byReturn"); // Return in the box, or the toolbar's Add
    QTest::newRow("toolbar Add") << false;
    QTest::newRow("Return in the box") << true;
}

// A number typed and added while adds are held back, then one handed over: the hand-over puts its
// number in the box, yet the typed one is not lost. Until its add it is work the exit would name; once
// the snipe is no longer imminent both are added, the typed one first.
void TestMainImminent::typedNumberKeepsItsTurn()
{
    QFETCH(bool, byReturn);
    sandbox::Site site;
    sandbox::ItemPages::install(site);
    QVERIFY(site.start());
    f.settings().setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Item), site.url(QStringLiteral("item")));
    const QString typed = QStringLiteral("4600000001");
    const QString handed = QStringLiteral("4600000002");
    for (const QString &n : {typed, handed}) {
        sandbox::Auction a;
        a.item = n;
        a.title = QStringLiteral("Item ") + n;
        a.endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 3600) * 1000;
        sandbox::Auctions::of(site).set(a);
    }
    QVERIFY(f.load());
    QVERIFY(snipeImminent(f));
    AppState &state = f.core->state();
    MainWindow &w = *f.window;
    ClipboardIntake &intake = f.core->intake();
    intake.open();

    w.itemNumBoxWidget()->setText(typed);
    if (byReturn)
        QTest::keyClick(w.itemNumBoxWidget(), Qt::Key_Return);
    else
        w.toolbar()->button(QStringLiteral("Add"))->trigger();
    QCOMPARE(intake.take(QStringLiteral("QLAUCNUM-N") + handed), ClipboardIntake::Outcome::Taken);
    QCOMPARE(w.itemNumBoxWidget()->text(), handed);
    QCOMPARE(f.core->takenWork().itemsUnderWay(), (QStringList{typed, handed}));
    // Scans while the snipe stays imminent fetch nothing.
    QCoro::waitFor(pauseMs(500));
    QVERIFY(site.requests(QStringLiteral("item"), sandbox::ItemPages::Path).isEmpty());

    f.core->items().records()[f.core->items().indexOf(imminentSnipe().ItemNumber)].BidSecs = 0;
    // (The last add ends with its page's copy, written while the program is still there.)
    const auto bothAdded = [&] {
        return f.core->items().indexOf(typed) > 0 && f.core->items().indexOf(handed) > 0 && state.AddQueue.isEmpty()
               && f.core->takenWork().itemsUnderWay().isEmpty() && f.core->adder().pageCopies().isEmpty();
    };
    QVERIFY(QCoro::waitFor(waitUntil(30000, bothAdded)));
    QCOMPARE(addedInHistory(state), (QStringList{typed, handed}));
}

// Without a sound player the first sound says so in the log, once, and leaves the status line to the
// two-minute warning that sounded it.
void TestMainImminent::warningKeepsTheStatusLineWithoutAPlayer()
{
    QTemporaryDir noPlayers;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(noPlayers.path()));
    const bool loaded = f.load();
    qputenv("PATH", path);
    QVERIFY(loaded);
    Keys::Options::Sound.set(f.settings(), true);
    const auto noticeLines = [this] { return opLogLines(f.logPath()).count(SoundPlayer::MissingPlayerText); };

    QVERIFY(snipeImminent(f));
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return noticeLines() == 1; })));
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), Warning);

    // Later sounds say nothing more.
    Sounds &sounds = f.core->sounds();
    sounds.SoundEffects(QStringLiteral("Alert"), 2);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return !sounds.SoundPlaying(); })));
    QCOMPARE(noticeLines(), 1);
    QCOMPARE(f.window->statusLine()->MsgLab()->text(), Warning);
}

QUILLON_WEBENGINE_TEST_MAIN(TestMainImminent)
#include "tst_mainimminent.moc"

// The demo's path as a new user takes it, in real time: the simulated site runs as its own program
// with a member and an auction that another bidder leads; the whole program (its parts and the main
// window) runs over a fresh profile pointed at the site. The user types the item number and adds
// it, clicks its title, opens the bid set-up dialog from the toolbar, types a maximum above the
// rival's, spins the lead time down to four seconds and enters the bid. The snipe then has to go
// through its steps by itself, reach the site at its lead time and end won.
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/Version.h"
#include "common/Wait.h"
#include "core/AuctionItem.h"
#include "core/ItemList.h"
#include "engine/ui/BidForm.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridView.h"
#include "net/PasswordStore.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ExitCheck.h"
#include "shell/Sounds.h"
#include "shell/UpdateServer.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/MainWindowFixture.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/Tray.h"
#include "support/SandboxProcess.h"
#include "support/WebEngineTestMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

const QString kMember = QStringLiteral("demo");
const QString kRival = QStringLiteral("rival_bidder");
const QString kItem = QStringLiteral("110000000001");
constexpr int kLead = 4;

// The main window, with every status line text it was given kept in order.
class RecordingWindow : public MainWindow
{
public:
    using MainWindow::MainWindow;
    QStringList statuses;
    void setStatus(const QString &text) override
    {
        statuses.append(text);
        MainWindow::setStatus(text);
    }
};

// The dialog's message boxes, answered at once; none is expected on this path.
struct Prompts : BidFormPrompts
{
    QStringList seen;
    void message(QWidget *, const BidNotice &notice) override { seen.append(notice.text); }
    bool askYesNo(QWidget *, const BidNotice &notice) override
    {
        seen.append(notice.text);
        return false;
    }
};

// The profile the demo seeds: every site host on the site's ports, the member with its password,
// a connection that needs no dialling, no sound.
void seedProfile(const Paths &paths, const SandboxProcess &site)
{
    IniFile s(paths.settingsFile);
    const QString hosts = QStringLiteral("Hosts");
    const QString item = site.url(QStringLiteral("item"));
    for (const char *key : {"USHome", "USItem", "USSearch"})
        s.setValue(hosts, QLatin1String(key), item);
    s.setValue(hosts, QStringLiteral("USMember"), site.url(QStringLiteral("member")));
    s.setValue(hosts, QStringLiteral("SignIn"), site.url(QStringLiteral("signin")));
    s.setValue(hosts, QStringLiteral("Adult"), site.url(QStringLiteral("adult")));
    s.setValue(hosts, QStringLiteral("Bid"), site.url(QStringLiteral("bid")));
    s.setValue(hosts, QStringLiteral("TimePage"), site.url(QStringLiteral("time")));
    s.setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("0"));
    s.setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), kMember);
    s.setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("2"));
    s.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("0"));
    s.setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    PasswordStore passwords(paths, &s);
    s.setValue(QStringLiteral("Users"), kMember, passwords.Encode_Password(kMember));
}

// The program over a profile seeded for the site, its window loaded, without sound.
struct DemoWindow
{
    Paths paths;
    AppCore core;
    fixture::SilentOutput silent;
    RecordingWindow window;

    DemoWindow(const QString &home, const SandboxProcess &site) : paths(seeded(home, site)), core(paths), window(core)
    {
        core.sounds().setOutput(&silent);
        window.Form_Load();
    }
    static Paths seeded(const QString &home, const SandboxProcess &site)
    {
        const Paths p = Paths::forHome(home);
        p.ensure();
        seedProfile(p, site);
        return p;
    }
};

const AuctionItem *findItem(AppCore &core, const QString &number)
{
    const int i = core.items().indexOf(number);
    return i ? &core.items()[i] : nullptr;
}

} // namespace

class TestE2eDemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fixture::useUtcAndEnglish(); }

    // The profile scripts/run prepares holds what a first run leaves in a new profile, so closing the
    // demo with a snipe set up asks first instead of dropping it.
    void demoProfileIsAFirstRunProfile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SandboxProcess site;
        QVERIFY2(site.start({QStringLiteral("--ports-file"), dir.path() + QStringLiteral("/ports.json")}), "the simulated site did not start");
        const qint64 endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 600) * 1000;
        QVERIFY(site.command({{"cmd", "auction"}, {"item", kItem}, {"title", "Pocket watch"}, {"endMs", double(endMs)},
                              {"startPrice", "25.00"}, {"price", "25.00"}})
                    .value("ok")
                    .toBool());
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                   {QStringLiteral("--home"), dir.path() + QStringLiteral("/profile"), QStringLiteral("--ports-file"),
                    dir.path() + QStringLiteral("/ports.json")});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);

        const Paths paths = Paths::forHome(dir.path() + QStringLiteral("/profile"));
        const IniFile settings(paths.settingsFile);
        const QList<QPair<QString, QString>> options = {
            {"Sound", "1"},        {"ClockSet", "1"},        {"AutoComment", "1"},     {"AEType", "0"},
            {"AutoUpdateOpt", "1"}, {"ManualOption", "1"},   {"AlarmValues", "1284"},  {"BidsPendWarning", "1"},
            {"ChkUpdates", "1"},   {"InstallVersion", "2.0.0.30"}, {"InstallRevision", "1"}, {"LastUser", "demo"}};
        for (const auto &[key, value] : options)
            QCOMPARE(settings.value(QStringLiteral("Options"), key), value);
        QCOMPARE(settings.value(QStringLiteral("Remote"), QStringLiteral("AuthReq")), QStringLiteral("1"));
        for (const QString event : {"AddItem", "Alert", "ClockAlarm", "DLComplete", "General", "Lose", "Win"})
            QCOMPARE(settings.value(QStringLiteral("Sounds"), event), event);
        QCOMPARE(settings.value(QStringLiteral("Categories"), QStringLiteral("General")), QStringLiteral("1"));

        AppCore core(paths);
        // The demo opens its main window, not the first-run wizard.
        QVERIFY(!core.isFirstRun());
        // The start-up version check asks the site's update host, which answers the program's version:
        // the demo starts without a word of an update server it can't reach.
        QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateServer")),
                 site.url(QStringLiteral("update")));
        UpdateServer updates(core.state());
        const UpdateServer::Answer version = QCoro::waitFor(updates.get(updates.address(UpdateServer::Version)));
        QVERIFY(version.ok);
        QCOMPARE(version.body, Product::Version.toUtf8());

        core.items().Load_Auction_Items();
        QCOMPARE(core.items().ItemCount(), 1);
        core.items()[1].MyBid = QStringLiteral("50.00");
        core.items()[1].BidSecs = 5;
        QVERIFY(ExitCheck::shouldAsk(core.state(), core.shell(), core.items()));
    }

    void snipeSetUpInTheWindowIsPlacedAtItsLeadTimeAndWon()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SandboxProcess site;
        QVERIFY2(site.start(), "the simulated site did not start");
        for (const auto &[id, password] : {std::pair{kMember, kMember}, std::pair{kRival, QStringLiteral("rival")}})
            QVERIFY(site.command({{"cmd", "member"}, {"id", id}, {"password", password}}).value("ok").toBool());

        DemoWindow demo(dir.path() + QStringLiteral("/profile"), site);
        const Paths &paths = demo.paths;
        AppCore &core = demo.core;
        RecordingWindow &window = demo.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(core.state().UserID, kMember);

        // The auction ends on a whole second; the rival's maximum is 40.00.
        const qint64 endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 18) * 1000;
        QVERIFY(site.command({{"cmd", "auction"},
                              {"item", kItem},
                              {"title", "Vintage brass pocket watch, working"},
                              {"endMs", double(endMs)},
                              {"startPrice", "25.00"},
                              {"price", "25.00"},
                              {"bids", 3},
                              {"highBidder", kRival},
                              {"highMax", "40.00"}})
                    .value("ok")
                    .toBool());

        // The number typed into the box and added from the toolbar.
        QTest::keyClicks(window.itemNumBoxWidget(), kItem);
        window.toolbar()->button(QStringLiteral("Add"))->trigger();
        QVERIFY2(QCoro::waitFor(waitUntil(10000, [&] { return findItem(core, kItem) != nullptr; })), "the item was not added");
        QCOMPARE(core.grid().GridRowCount(), 1);
        QCOMPARE(core.grid().cell(1, ItemGridData::ItemNumberColumn).text, kItem);

        // A click on its title, then the toolbar's bid set-up.
        ItemGridView *grid = window.gridView();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 2)).center());
        QCOMPARE(window.itemNumBoxWidget()->text(), kItem);

        Prompts prompts;
        bool entered = false;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(QCoro::waitFor(waitUntil(5000, [] { return qobject_cast<BidForm *>(QApplication::activeModalWidget()); })));
            auto *form = qobject_cast<BidForm *>(QApplication::activeModalWidget());
            form->setPrompts(&prompts);
            QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("MaxBidAmt")), QStringLiteral("50"));
            // The caret rests on the seconds: eleven clicks on the lower arrow take 15 s down to 4 s.
            auto *spin = form->findChild<QScrollBar *>(QStringLiteral("VScroll1"));
            for (int i = 0; i < 11; ++i)
                spin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("BidTime"))->text(), QStringLiteral("00:00:04"));
            form->findChild<QPushButton *>(QStringLiteral("OKBid"))->click();
            entered = true;
        });
        window.toolbar()->button(QStringLiteral("BidSetup"))->trigger();
        QVERIFY(entered);
        QVERIFY2(prompts.seen.isEmpty(), qPrintable(prompts.seen.join(QLatin1String(" / "))));
        QVERIFY(!window.bidForm());
        {
            const AuctionItem *r = findItem(core, kItem);
            QVERIFY(r);
            QCOMPARE(r->MyBid, QStringLiteral("50.00"));
            QCOMPARE(r->BidSecs, qint32(kLead));
            QCOMPARE(r->ItemUserID, kMember);
            QCOMPARE(core.grid().cell(1, ItemGridData::MyBidColumn).text, QStringLiteral("50.00"));
        }

        // The snipe goes by itself; its status is sampled far more often than it changes.
        QStringList steps;
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        const auto sample = [&] {
            const AuctionItem *r = findItem(core, kItem);
            const QString s = r ? r->BidStatus : QStringLiteral("(gone)");
            if (steps.isEmpty() || steps.last() != s)
                steps.append(s);
        };
        connect(&sampler, &QTimer::timeout, this, sample);
        sampler.start(5);
        const bool done = QCoro::waitFor(waitUntil(40000, [&] {
            const AuctionItem *r = findItem(core, kItem);
            return !r || r->BidStatus == SnipeStatus::Completed;
        }));
        sampler.stop();
        sample();
        QVERIFY2(done, qPrintable(QStringLiteral("no final result; statuses: ") + steps.join(QLatin1String(", "))));

        // The steps went forward only, through validation and placement to the end. With the end this
        // close, the validation follows "BidPending" at once, and the exchanges' in-between states may
        // or may not be seen; the status line below tells of the pending step.
        steps.removeAll(QString());
        const QStringList order = {SnipeStatus::BidPending, SnipeStatus::ValidatingBid, SnipeStatus::BidValidated,
                                   SnipeStatus::PlacingBid, SnipeStatus::BidPlaced,     SnipeStatus::Completed};
        const QString seenSteps = steps.join(QLatin1String(", "));
        for (int i = 1; i < steps.size(); ++i)
            QVERIFY2(order.indexOf(steps[i]) > order.indexOf(steps[i - 1]), qPrintable(seenSteps));
        for (const QString &step : {SnipeStatus::BidValidated, SnipeStatus::BidPlaced, SnipeStatus::Completed})
            QVERIFY2(steps.contains(step), qPrintable(seenSteps));

        // What the status line said along the way, in order.
        const QStringList said = {QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!"),
                                  QStringLiteral("Bid Validated for Item ") + kItem,
                                  QStringLiteral("You are the current high bidder - See Bid Results")};
        int at = 0;
        for (const QString &text : said) {
            at = window.statuses.indexOf(text, at);
            QVERIFY2(at >= 0, qPrintable(text + QStringLiteral(" | seen: ") + window.statuses.join(QLatin1String(" | "))));
        }

        // The site took one placement, from the member, between its lead time and its end, and the
        // member leads at one increment above the rival's maximum.
        const QJsonArray placements = site.command({{"cmd", "placements"}}).value("placements").toArray();
        QCOMPARE(placements.size(), 1);
        const QJsonObject p = placements.first().toObject();
        QCOMPARE(p.value("item").toString(), kItem);
        QCOMPARE(p.value("user").toString(), kMember);
        QCOMPARE(p.value("maxBid").toString(), QStringLiteral("50.00"));
        QCOMPARE(p.value("result").toString(), QStringLiteral("high bidder"));
        const qint64 arrivalMs = qint64(p.value("arrivalUs").toDouble()) / 1000;
        QVERIFY2(arrivalMs >= endMs - kLead * 1000, qPrintable(QString::number(endMs - arrivalMs)));
        QVERIFY2(arrivalMs < endMs, qPrintable(QString::number(arrivalMs - endMs)));

        // Won: the record, the grid row and the operation log say so.
        const AuctionItem *r = findItem(core, kItem);
        QVERIFY(r);
        QCOMPARE(r->HighBidder.toLower(), kMember);
        QCOMPARE(r->FinalFlag, QStringLiteral("1"));
        QCOMPARE(r->CurBid, QStringLiteral("US 41.00"));
        QCOMPARE(core.grid().cell(1, ItemGridData::TimeColumn).text, QStringLiteral("Final Closing"));
        const QStringList log = opLogLines(paths.data(QStringLiteral("OperationLog.txt")));
        QVERIFY(log.contains(QStringLiteral("Bid Setup - ") + kItem + QStringLiteral(" - Amt 50.00 - 4 Sec - 0 - 0 - demo")));
        QVERIFY(log.contains(QStringLiteral("Bid Placed for Item ") + kItem));
        QVERIFY(log.contains(QStringLiteral("End of Auction Update - Item ") + kItem + QStringLiteral(" - Bid Won")));

        window.Form_Unload();
    }

    // The toolbar's home page is the site's listing of its auctions, shown in the program's own browser
    // window; the user unticks the box the page ticked, ticks two others and picks "Group Add" in the
    // tray menu: exactly those two are added, one after another.
    void groupAddFromTheListingPageInTheBrowserWindow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SandboxProcess site;
        QVERIFY2(site.start(), "the simulated site did not start");
        QVERIFY(site.command({{"cmd", "member"}, {"id", kMember}, {"password", kMember}}).value("ok").toBool());
        const qint64 endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 3600) * 1000;
        const QStringList numbers{"110000000011", "110000000012", "110000000013"};
        for (const QString &n : numbers)
            QVERIFY(site.command({{"cmd", "auction"}, {"item", n}, {"title", QStringLiteral("Lamp ") + n},
                                  {"endMs", double(endMs)}, {"startPrice", "5.00"}, {"price", "5.00"}})
                        .value("ok")
                        .toBool());

        DemoWindow demo(dir.path() + QStringLiteral("/profile"), site);
        AppCore &core = demo.core;
        RecordingWindow &window = demo.window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The home address as opening Setup stores it (and the first-run wizard's Finish).
        Set_Site_Locale(core.state(), 0);

        window.toolbar()->button(QStringLiteral("Home"))->trigger();
        BrowserWindow *browser = window.browserWindow();
        QVERIFY(browser);
        QSignalSpy loaded(browser, &BrowserWindow::loadFinished);
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded.at(0).at(0).toBool());
        bool ticked = false;
        browser->view()->page()->runJavaScript(
            QStringLiteral("var b = document.getElementsByTagName('input');"
                           "b[0].checked = false; b[1].checked = true; b[2].checked = true; true"),
            [&ticked](const QVariant &) { ticked = true; });
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return ticked; })));

        QAction *groupAdd = nullptr;
        for (QAction *a : window.tray()->menu()->actions())
            if (a->text() == QLatin1String("Group Add"))
                groupAdd = a;
        QVERIFY(groupAdd);
        groupAdd->trigger();
        const auto added = [&] { return findItem(core, numbers[1]) && findItem(core, numbers[2]); };
        QVERIFY2(QCoro::waitFor(waitUntil(30000, added)), "the ticked items were not added");
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return !core.state().AddingItems; })));
        QCOMPARE(core.items().ItemCount(), 2);
        QVERIFY(!findItem(core, numbers[0]));

        window.Form_Unload();
    }
};

QUILLON_WEBENGINE_TEST_MAIN(TestE2eDemo)
#include "tst_e2e_demo.moc"

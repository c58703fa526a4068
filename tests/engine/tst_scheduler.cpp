#include "support/Profile.h"
#include "support/OpLogLines.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "engine/AutoDial.h"
#include "engine/Scheduler.h"
#include "engine/SnipeActions.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <functional>

namespace {

// Records every call and plays the part of the real procedures as far as the scan relies on them.
class FakeActions : public SnipeActions
{
public:
    ItemList *items = nullptr;
    AppState *state = nullptr;
    Scheduler *scheduler = nullptr;
    QStringList calls;
    QString validateOutcome = SnipeStatus::BidValidated;
    bool dialUp = true;
    int macroEvents = 1;
    std::function<void()> duringPlace; // runs while the placement "waits"
    std::function<void()> duringDial;  // runs while the default connection "opens"
    qint64 placedAtMs = -1;

    AuctionItem *find(const QString &n, const QString &m)
    {
        const int i = items->indexOf(n, m);
        return i ? &(*items)[i] : nullptr;
    }
    QCoro::Task<> Validate_Bid(QString n, QString m) override
    {
        calls << QStringLiteral("Validate_Bid ") + n;
        if (AuctionItem *it = find(n, m)) {
            it->BidStatus = validateOutcome;
            if (validateOutcome == SnipeStatus::ValidationFailed)
                it->BidSecs = 0;
        }
        co_return;
    }
    QCoro::Task<> Place_Bid(QString n, QString m) override
    {
        calls << QStringLiteral("Place_Bid ") + n;
        placedAtMs = state->clock.nowMs();
        if (AuctionItem *it = find(n, m)) {
            it->BidStatus = SnipeStatus::BidPlaced;
            it->BidSecs = 0;
        }
        if (duringPlace)
            duringPlace();
        co_return;
    }
    QCoro::Task<> SetSysClock() override
    {
        calls << QStringLiteral("SetSysClock");
        co_return;
    }
    void SoundEffects(const QString &name, int loops) override
    {
        calls << QStringLiteral("SoundEffects %1 %2").arg(name).arg(loops);
    }
    void Save_Auction_Items(bool BackUp) override { calls << QStringLiteral("Save %1").arg(BackUp); }
    QCoro::Task<> Add_Auction_Item() override
    {
        calls << QStringLiteral("Add_Auction_Item ") + scheduler->RequestCmd();
        co_return;
    }
    QCoro::Task<> UpdateBid(QString n, QString m) override
    {
        calls << QStringLiteral("UpdateBid ") + n + QLatin1Char(' ') + scheduler->RequestCmd();
        if (AuctionItem *it = find(n, m))
            it->BidStatus = SnipeStatus::Completed;
        state->Downloading = false;
        co_return;
    }
    QCoro::Task<> UpdateItems() override
    {
        calls << QStringLiteral("UpdateItems ") + scheduler->RequestCmd();
        state->UpdatingItems = false;
        co_return;
    }
    QCoro::Task<bool> InternetAutodial() override
    {
        calls << QStringLiteral("InternetAutodial");
        if (duringDial)
            duringDial();
        co_return dialUp;
    }
    void showPhone(AutoDial::Phone image) override { calls << QStringLiteral("showPhone %1").arg(int(image)); }
    void startSyncAutoDial() override { calls << QStringLiteral("startSyncAutoDial"); }
    void startHangupTimer() override { calls << QStringLiteral("startHangupTimer"); }
    void openHomePage(const QString &url) override { calls << QStringLiteral("openHomePage ") + url; }
    int ConnectMacroEvents() override
    {
        calls << QStringLiteral("ConnectMacroEvents");
        return macroEvents;
    }
    void PlayMacro() override { calls << QStringLiteral("PlayMacro"); }
    QStringList prepared; // placement requests built ahead, apart from the calls
    void preparePlacement(const QString &n, const QString &) override { prepared << n; }
    // The keys this run's validations read; any other "Bid Validated" is an earlier run's. Empty: the
    // fake validates nothing itself, and every validated record counts as this run's.
    QStringList keysOfThisRun;
    bool validatedInThisRun(const QString &, const QString &, const QString &key) const override
    {
        return keysOfThisRun.isEmpty() || keysOfThisRun.contains(key);
    }
};

// Program clock at a whole second plus 700 ms, so a count that truncates instead of counting second
// boundaries shows.
const qint64 BaseSecs = QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();

struct Rig
{
    Profile<ManualClock> home{BaseSecs * 1000 + 700};
    ManualClock &clock = home.clock;
    OpLog &opLog = home.opLog;
    IniFile &settings = home.settings;
    RecordingPort<> &ui = home.port;
    // The profile's state, unless the program runs on another clock than the rig's.
    AppState state;
    ItemList items{&state};
    RemainingTime remaining{state, items};
    FakeActions fake;
    AutoDial dial{state, items, remaining, ui, ui};
    Scheduler scheduler{state, items, remaining, dial, fake};

    // programClock: the clock the program runs on, when not the rig's manual one.
    explicit Rig(Clock *programClock = nullptr)
        : state(home.paths, settings, programClock ? *programClock : clock, opLog, ui)
    {
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
        settings.setValue(QStringLiteral("Options"), QStringLiteral("ClockSet"), QStringLiteral("True"));
        fake.items = &items;
        fake.state = &state;
        fake.scheduler = &scheduler;
    }

    // The end time text of an auction ending secsToEnd whole seconds after the present second.
    static QString endText(qint64 secsToEnd)
    {
        const QDateTime end = QDateTime::fromSecsSinceEpoch(BaseSecs + secsToEnd).toLocalTime();
        return QLocale::c().toString(end.date(), QStringLiteral("MMM-dd-yy")) + QStringLiteral("  ")
               + end.time().toString(QStringLiteral("HH:mm:ss"));
    }
    AuctionItem &add(const QString &number, qint64 secsToEnd, int lead, const QString &status = {})
    {
        AuctionItem a;
        a.ItemNumber = number;
        a.ItemUserID = QStringLiteral("alice");
        a.EndTime = endText(secsToEnd);
        a.BidSecs = lead;
        a.BidStatus = status;
        items.append(a);
        return items[items.ItemCount()];
    }
    AuctionItem &item(const QString &number) { return items[items.indexOf(number)]; }
    QStringList takeCalls() { return std::exchange(fake.calls, {}); }
    void advance(qint64 secs) { clock.advanceMs(secs * 1000); }
    QStringList logTexts() const { return opLogLines(opLog.path()); }
};

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bidStepEdges_data();
    void bidStepEdges();
    void placementBuiltTheSecondBefore_data();
    void placementBuiltTheSecondBefore();
    void lateSetUpTakesThreeScans();
    void earlierRunsValidationStartsOver_data();
    void earlierRunsValidationStartsOver();
    void twoItemsOneWarning();
    void runningRefreshCancelledForBid();
    void resultsInListOrder();
    void addBeforeRefresh();
    void bidImminentHoldsRequests_data();
    void bidImminentHoldsRequests();
    void unreadableEndTimeSkippedAndLoggedOnce();
    void listChangesDuringPlacement();
    void placementsGoBeforeValidations();
    void autoDial_data();
    void autoDial();
    void listChangesDuringDial();
    void autoDialCountdown();
    void wakeUpMoment_data();
    void wakeUpMoment();
    void wakeUpPlacesAtBoundary();
};

void TestScheduler::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale::c());
}

void TestScheduler::bidStepEdges_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("newStatus");
    QTest::addColumn<int>("newLead");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("imminent");

    const QStringList none;
    const QString empty;
    // Columns: status | lead | secs | newStatus | newLead | calls | imminent
    QTest::newRow("lead+121: nothing") << empty << 30 << 151 << empty << 30 << none << false;
    QTest::newRow("lead+120: pending, clock, sound")
        << empty << 30 << 150 << "BidPending" << 30 << QStringList{"SetSysClock", "SoundEffects General 1"} << true;
    QTest::newRow("lead+61: no validation") << "BidPending" << 30 << 91 << "BidPending" << 30 << none << true;
    QTest::newRow("lead+60: validation")
        << "BidPending" << 30 << 90 << "Bid Validated" << 30 << QStringList{"Validate_Bid 100"} << true;
    QTest::newRow("lead+1: no placement") << "Bid Validated" << 30 << 31 << "Bid Validated" << 30 << none << true;
    QTest::newRow("lead: placement")
        << "Bid Validated" << 30 << 30 << "Bid Placed" << 0 << QStringList{"Place_Bid 100", "Save 0"} << true;
    QTest::newRow("-9: still open") << "Validating Bid" << 30 << -9 << "Validating Bid" << 30 << none << true;
    QTest::newRow("-10: closed, saved")
        << "Validating Bid" << 30 << -10 << "Validating Bid" << 0 << QStringList{"Save 0"} << false;
    QTest::newRow("no lead: ignored") << empty << 0 << 50 << empty << 0 << none << false;
    QTest::newRow("outbid never pending again") << "OutBid" << 30 << 100 << "OutBid" << 30 << none << true;
    QTest::newRow("validating: no second step") << "Validating Bid" << 30 << 10 << "Validating Bid" << 30 << none << true;
    // An ended item takes no step: the moment of both has passed.
    QTest::newRow("ended: no validation") << "BidPending" << 30 << 0 << "BidPending" << 30 << none << true;
    QTest::newRow("ended: no placement") << "Bid Validated" << 30 << 0 << "Bid Validated" << 30 << none << true;
    // A placement still under way settles the item itself: it is not closed as unplaced.
    QTest::newRow("-10 while placing: left to the placement")
        << "Placing Bid" << 30 << -10 << "Placing Bid" << 30 << none << true;
}

void TestScheduler::bidStepEdges()
{
    QFETCH(QString, status);
    QFETCH(int, lead);
    QFETCH(int, secs);
    QFETCH(QString, newStatus);
    QFETCH(int, newLead);
    QFETCH(QStringList, calls);
    QFETCH(bool, imminent);

    Rig rig;
    rig.add(QStringLiteral("100"), secs, lead, status);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("100")).BidStatus, newStatus);
    QCOMPARE(rig.item(QStringLiteral("100")).BidSecs, newLead);
    QCOMPARE(rig.takeCalls(), calls);
    QCOMPARE(rig.state.BidImminent, imminent);
    QCOMPARE(rig.logTexts().contains(QStringLiteral("Item Closed - No Bid Placed - 100")),
             secs <= -10 && lead > 0 && status != SnipeStatus::PlacingBid);
}

void TestScheduler::placementBuiltTheSecondBefore_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("secs");
    QTest::addColumn<bool>("prepared");

    QTest::newRow("validated, lead+2: not yet") << "Bid Validated" << 32 << false;
    QTest::newRow("validated, lead+1: built") << "Bid Validated" << 31 << true;
    QTest::newRow("validated, lead: placed") << "Bid Validated" << 30 << false;
    QTest::newRow("pending, lead+1: nothing to build") << "BidPending" << 31 << false;
}

void TestScheduler::placementBuiltTheSecondBefore()
{
    // The scan in the second before the due moment builds the request, so at the moment itself only
    // the sending is left.
    QFETCH(QString, status);
    QFETCH(int, secs);
    QFETCH(bool, prepared);
    Rig rig;
    rig.add(QStringLiteral("100"), secs, 30, status);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.fake.prepared, prepared ? QStringList{QStringLiteral("100")} : QStringList());
}

void TestScheduler::lateSetUpTakesThreeScans()
{
    Rig rig;
    rig.add(QStringLiteral("100"), 5, 15);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("100")).BidStatus, SnipeStatus::BidPending);
    QCOMPARE(rig.ui.status(), QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!"));
    QCOMPARE(rig.takeCalls(), (QStringList{"SetSysClock", "SoundEffects General 1"}));
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), QStringList{"Validate_Bid 100"});
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), (QStringList{"Place_Bid 100", "Save 0"}));
    QCOMPARE(rig.item(QStringLiteral("100")).BidStatus, SnipeStatus::BidPlaced);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), QStringList());
}

void TestScheduler::earlierRunsValidationStartsOver_data()
{
    // A "Bid Validated" that an earlier run left in the item file (key "K-earlier"), or that this run
    // made (key "K-here"), at secs before the end (lead 30).
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("newStatus");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("line");

    const QString startsOver = QStringLiteral("Bid Validated By An Earlier Run - Validating Again - Item 100");
    const QString noTime = QStringLiteral(
        "Error! Bid Not Placed - Validated By An Earlier Run, No Time Left To Validate Again - Item 100");
    // Columns: key | secs | newStatus | calls of the first scan | line
    QTest::newRow("earlier, a minute before the bid: pending, then validated")
        << "K-earlier" << 90 << "BidPending" << QStringList{"SetSysClock", "SoundEffects General 1", "Save 0"}
        << startsOver;
    QTest::newRow("earlier, at the lead time: not placed")
        << "K-earlier" << 30 << "BidPending" << QStringList{"SetSysClock", "SoundEffects General 1", "Save 0"}
        << startsOver;
    QTest::newRow("earlier, the last second: validated again")
        << "K-earlier" << 1 << "BidPending" << QStringList{"SetSysClock", "SoundEffects General 1", "Save 0"}
        << startsOver;
    QTest::newRow("earlier, ended: no time, no warning") << "K-earlier" << 0 << "BidPending" << QStringList{"Save 0"}
                                                         << noTime;
    QTest::newRow("earlier, closed: as any other") << "K-earlier" << -10 << "Bid Validated" << QStringList{"Save 0"}
                                                   << QString();
    QTest::newRow("this run's, at the lead time: placed")
        << "K-here" << 30 << "Bid Placed" << QStringList{"Place_Bid 100", "Save 0"} << QString();
}

void TestScheduler::earlierRunsValidationStartsOver()
{
    QFETCH(QString, key);
    QFETCH(int, secs);
    QFETCH(QString, newStatus);
    QFETCH(QStringList, calls);
    QFETCH(QString, line);

    Rig rig;
    rig.fake.keysOfThisRun = {QStringLiteral("K-here")};
    rig.add(QStringLiteral("100"), secs, 30, SnipeStatus::BidValidated).BidKey = key;
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("100")).BidStatus, newStatus);
    QCOMPARE(rig.takeCalls(), calls);
    const QStringList log = rig.logTexts();
    for (const QString &l : log)
        QVERIFY2(!l.contains(QLatin1String("Earlier Run")) || l == line, qPrintable(l));
    QCOMPARE(log.contains(line), !line.isEmpty());
    if (line.isEmpty())
        return;
    // The earlier key is gone with the status, so nothing can send it.
    QVERIFY(rig.item(QStringLiteral("100")).BidKey.isEmpty());
    // The next scan validates the bid while the auction runs, and the line is not said again.
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), secs > 0 ? QStringList{QStringLiteral("Validate_Bid 100")} : QStringList());
    QCOMPARE(rig.logTexts().count(line), 1);
}

void TestScheduler::twoItemsOneWarning()
{
    Rig rig;
    rig.add(QStringLiteral("100"), 150, 30);
    rig.add(QStringLiteral("200"), 100, 20);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("100")).BidStatus, SnipeStatus::BidPending);
    QCOMPARE(rig.item(QStringLiteral("200")).BidStatus, SnipeStatus::BidPending);
    QCOMPARE(rig.takeCalls(), (QStringList{"SetSysClock", "SoundEffects General 1"}));
    // The stretch goes on: no warning for an item that enters later while another is in its window.
    rig.add(QStringLiteral("300"), 130, 10);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("300")).BidStatus, SnipeStatus::BidPending);
    QCOMPARE(rig.takeCalls(), QStringList());
}

void TestScheduler::runningRefreshCancelledForBid()
{
    Rig rig;
    rig.settings.setValue(QStringLiteral("Options"), QStringLiteral("ClockSet"), QStringLiteral("False"));
    rig.state.UpdatingItems = true;
    rig.add(QStringLiteral("100"), 100, 30);
    // A refresh that does not stop within a second counts as stopped.
    rig.scheduler.ScanItems_Timer();
    QVERIFY(rig.state.CancelDownload);
    QTRY_VERIFY(!rig.state.UpdatingItems);
    QVERIFY(rig.state.BidImminent);
    QVERIFY(rig.logTexts().contains(QStringLiteral("Update Cancelled, Bid Pending....")));

    // One that stops by itself is waited for with the event loop running.
    Rig rig2;
    rig2.state.UpdatingItems = true;
    rig2.add(QStringLiteral("100"), 100, 30);
    QTimer::singleShot(20, [&] { rig2.state.UpdatingItems = false; });
    rig2.scheduler.ScanItems_Timer();
    QTRY_VERIFY(!rig2.state.UpdatingItems);
    QVERIFY(rig2.state.CancelDownload);
}

void TestScheduler::resultsInListOrder()
{
    Rig rig;
    rig.add(QStringLiteral("100"), -9, 0, SnipeStatus::BidPlaced);
    rig.add(QStringLiteral("200"), -30, 0, SnipeStatus::ValidationFailed);
    rig.add(QStringLiteral("300"), -10, 0, SnipeStatus::BidPlaced);

    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoUpdateBid);
    QCOMPARE(rig.scheduler.ResultsItem(), QStringLiteral("200"));
    QVERIFY(rig.state.Downloading);
    QVERIFY(rig.scheduler.requestHandlerPending());
    // A scan before the dispatcher ran changes nothing.
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.ResultsItem(), QStringLiteral("200"));
    rig.scheduler.RequestHandler_Timer();
    QCOMPARE(rig.takeCalls(), QStringList{"UpdateBid 200 DoUpdateBid"});
    QVERIFY(rig.scheduler.RequestCmd().isEmpty());

    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.ResultsItem(), QStringLiteral("300"));
    rig.scheduler.RequestHandler_Timer();
    QCOMPARE(rig.takeCalls(), QStringList{"UpdateBid 300 DoUpdateBid"});

    // Item 100 is due one second later.
    rig.scheduler.ScanItems_Timer();
    QVERIFY(rig.scheduler.RequestCmd().isEmpty());
    rig.advance(1);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.ResultsItem(), QStringLiteral("100"));
}

void TestScheduler::addBeforeRefresh()
{
    Rig rig;
    rig.state.AddRequested = true;
    rig.state.UpdateRequested = true;
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoAddItem);
    QVERIFY(!rig.state.AddRequested);
    QVERIFY(rig.state.UpdateRequested);
    // The refresh waits while the add is still waiting for the dispatcher.
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoAddItem);
    rig.scheduler.RequestHandler_Timer();
    QCOMPARE(rig.takeCalls(), QStringList{"Add_Auction_Item DoAddItem"});

    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoUpdateItems);
    QVERIFY(rig.state.UpdatingItems);
    QVERIFY(!rig.state.UpdateRequested);
    rig.scheduler.RequestHandler_Timer();
    QCOMPARE(rig.takeCalls(), QStringList{"UpdateItems DoUpdateItems"});
    QVERIFY(rig.scheduler.RequestCmd().isEmpty());
    QVERIFY(!rig.scheduler.requestHandlerPending());
}

void TestScheduler::bidImminentHoldsRequests_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("pending") << SnipeStatus::BidPending;
    QTest::newRow("stuck validating") << SnipeStatus::ValidatingBid;
    QTest::newRow("outbid") << SnipeStatus::OutBid;
}

void TestScheduler::bidImminentHoldsRequests()
{
    QFETCH(QString, status);
    Rig rig;
    rig.add(QStringLiteral("100"), 100, 30, status);
    rig.add(QStringLiteral("200"), -20, 0, SnipeStatus::BidPlaced);
    rig.state.AddRequested = true;
    for (int i = 0; i < 3; ++i) {
        rig.scheduler.ScanItems_Timer();
        QVERIFY(rig.state.BidImminent);
        QVERIFY(rig.scheduler.RequestCmd().isEmpty());
        rig.advance(30);
    }
    // 100 seconds on, item 100 is closed; the same scan asks for the results of 200.
    rig.advance(20);
    rig.scheduler.ScanItems_Timer();
    QVERIFY(!rig.state.BidImminent);
    QCOMPARE(rig.item(QStringLiteral("100")).BidSecs, 0);
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoUpdateBid);
    QVERIFY(rig.state.AddRequested);
    rig.scheduler.RequestHandler_Timer();
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.RequestCmd(), Scheduler::DoAddItem);
}

void TestScheduler::unreadableEndTimeSkippedAndLoggedOnce()
{
    Rig rig;
    // A readable item in its window before the unreadable ones: they must not act on its seconds.
    rig.add(QStringLiteral("100"), 60, 30, SnipeStatus::BidPending);
    AuctionItem &bad = rig.add(QStringLiteral("200"), 0, 30);
    bad.EndTime = QStringLiteral("Mar-12-24");
    bad.AutoDialFlag = 1;
    rig.add(QStringLiteral("300"), 0, 0, SnipeStatus::BidPlaced).EndTime = QStringLiteral("Xyz-45-24  10:00:00");
    rig.fake.validateOutcome = SnipeStatus::ValidatingBid;
    for (int i = 0; i < 3; ++i) {
        rig.scheduler.ScanItems_Timer();
        rig.advance(-40); // back and forth over every threshold
        rig.scheduler.ScanItems_Timer();
        rig.advance(40);
    }
    // Item 100 closes; with no bid in sight the results phase looks at item 300 too.
    rig.advance(80);
    rig.scheduler.ScanItems_Timer();
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), (QStringList{"Validate_Bid 100", "Save 0"}));
    QCOMPARE(rig.item(QStringLiteral("200")).BidStatus, QString());
    QCOMPARE(rig.item(QStringLiteral("200")).BidSecs, 30);
    QCOMPARE(rig.item(QStringLiteral("200")).AutoDialFlag, qint16(1));
    QVERIFY(rig.scheduler.RequestCmd().isEmpty());
    const QStringList log = rig.logTexts();
    QCOMPARE(log.count(QStringLiteral("Error! Unreadable End Time - Item 200 - Mar-12-24")), 1);
    QCOMPARE(log.count(QStringLiteral("Error! Unreadable End Time - Item 300 - Xyz-45-24  10:00:00")), 1);

    // Once its end time reads, the item takes part again.
    rig.item(QStringLiteral("200")).EndTime = Rig::endText(80 + 100);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.item(QStringLiteral("200")).BidStatus, SnipeStatus::BidPending);
}

void TestScheduler::listChangesDuringPlacement()
{
    Rig rig;
    rig.add(QStringLiteral("100"), 500, 30);
    rig.add(QStringLiteral("200"), 30, 30, SnipeStatus::BidValidated);
    // While the bid exchange waits, item 100 is deleted; the scan goes on with item 200 where it is now.
    rig.fake.duringPlace = [&] { rig.items.removeAt(1); };
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.items.ItemCount(), 1);
    QCOMPARE(rig.item(QStringLiteral("200")).BidStatus, SnipeStatus::BidPlaced);
    QVERIFY(rig.state.BidImminent);
    QCOMPARE(rig.takeCalls(), (QStringList{"Place_Bid 200", "Save 0"}));
}

// In one scan an earlier item's validation (it signs in and writes the cookie jar) waits until a later
// item's placement is out, and the save comes after both.
void TestScheduler::placementsGoBeforeValidations()
{
    Rig rig;
    rig.add(QStringLiteral("100"), 60, 30, SnipeStatus::BidPending);
    rig.add(QStringLiteral("200"), 30, 30, SnipeStatus::BidValidated);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), (QStringList{"Place_Bid 200", "Validate_Bid 100", "Save 0"}));
}

void TestScheduler::autoDial_data()
{
    QTest::addColumn<int>("dialType");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("disconnecting");
    QTest::addColumn<bool>("dialUp");
    QTest::addColumn<int>("macroEvents");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("hangupSecs");
    QTest::addColumn<int>("flag200");
    QTest::addColumn<bool>("scanEnds");

    // Items 100 and 200 end in 200 s and 250 s, both inside ConnectTime 5 min; HangupTime 2 min.
    const QStringList up{"Save 0", "showPhone 18", "InternetAutodial", "startHangupTimer", "showPhone 19"};
    const QStringList down{"Save 0", "showPhone 18", "InternetAutodial", "showPhone 17"};
    const QStringList macro{"Save 0", "ConnectMacroEvents", "PlayMacro", "startHangupTimer"};
    // Columns: dialType | connected | disconnecting | dialUp | macroEvents | calls | hangupSecs | flag200 | scanEnds
    // Once connected, the next item only moves the hang-up to its own end and ends the scan.
    QTest::newRow("default connection up") << 0 << false << false << true << 1 << up + QStringList{"Save 0"} << 370 << 0
                                           << true;
    // A failed dial is not repeated for its item; the next item dials for itself.
    QTest::newRow("default connection fails") << 0 << false << false << false << 1 << down + down << 0 << 0 << false;
    // The dialler runs on its own timer: the other item waits for a later scan.
    QTest::newRow("dial-up entry") << 1 << false << false << true << 1 << QStringList{"Save 0", "startSyncAutoDial"} << 0
                                   << 1 << false;
    QTest::newRow("cable")
        << 2 << false << false << true << 1
        << QStringList{"Save 0", "openHomePage http://home.example/", "startHangupTimer", "Save 0"} << 370 << 0 << true;
    QTest::newRow("macro") << 3 << false << false << true << 4 << macro + macro << 370 << 0 << false;
    QTest::newRow("empty macro ends the scan")
        << 3 << false << false << true << 0 << QStringList{"Save 0", "ConnectMacroEvents"} << 0 << 1 << true;
    QTest::newRow("already connected") << 0 << true << false << true << 1 << QStringList{"Save 0"} << 320 << 1 << true;
    QTest::newRow("hanging up ends the scan") << 0 << false << true << true << 1 << QStringList() << 0 << 1 << true;
}

void TestScheduler::autoDial()
{
    QFETCH(int, dialType);
    QFETCH(bool, connected);
    QFETCH(bool, disconnecting);
    QFETCH(bool, dialUp);
    QFETCH(int, macroEvents);
    QFETCH(QStringList, calls);
    QFETCH(int, hangupSecs);
    QFETCH(int, flag200);
    QFETCH(bool, scanEnds);

    Rig rig;
    rig.settings.setValue(QStringLiteral("Options"), QStringLiteral("HomePage"), QStringLiteral("http://home.example/"));
    Keys::Options::AutoDialType.set(rig.settings, dialType);
    rig.dial.AutoConnected = connected;
    rig.dial.AutoDisconnecting = disconnecting;
    rig.state.AddRequested = true;
    rig.fake.dialUp = dialUp;
    rig.fake.macroEvents = macroEvents;
    rig.add(QStringLiteral("100"), 200, 0).AutoDialFlag = 1;
    rig.add(QStringLiteral("200"), 250, 0).AutoDialFlag = 1;

    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), calls);
    QCOMPARE(rig.item(QStringLiteral("100")).AutoDialFlag, qint16(disconnecting ? 1 : 0));
    QCOMPARE(rig.item(QStringLiteral("200")).AutoDialFlag, qint16(flag200));
    QCOMPARE(rig.dial.HangupSecs, hangupSecs);
    QCOMPARE(rig.dial.AutoDialBusy, dialType == 1);
    // Phase 4 runs only when the scan did not end early (and takes the add request then).
    QCOMPARE(rig.state.AddRequested, scanEnds);
    if (dialType == 1) {
        QCOMPARE(rig.dial.DialItem, QStringLiteral("100"));
        QCOMPARE(rig.dial.DialState, 1);
    }
    if (dialType == 3 && macroEvents)
        QVERIFY(rig.logTexts().join(QLatin1Char('|')).contains(QStringLiteral("Macro Dial Initiated|User alice|Item #100")));
}

void TestScheduler::listChangesDuringDial()
{
    Rig rig;
    Keys::Options::AutoDialType.set(rig.settings, 0);
    rig.fake.dialUp = false;
    rig.add(QStringLiteral("100"), 200, 0).AutoDialFlag = 1;
    rig.add(QStringLiteral("300"), 900, 0);
    rig.add(QStringLiteral("200"), 250, 0).AutoDialFlag = 1;
    // While the first dial waits, item 300 is deleted: item 200 now stands second and still gets its
    // own dial in this scan.
    rig.fake.duringDial = [&] {
        rig.fake.duringDial = nullptr;
        rig.items.removeAt(2);
    };
    rig.scheduler.ScanItems_Timer();
    const QStringList down{"Save 0", "showPhone 18", "InternetAutodial", "showPhone 17"};
    QCOMPARE(rig.takeCalls(), down + down);
    QCOMPARE(rig.item(QStringLiteral("200")).AutoDialFlag, qint16(0));
}

void TestScheduler::autoDialCountdown()
{
    Rig rig;
    rig.add(QStringLiteral("100"), 331, 0).AutoDialFlag = 1;
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.takeCalls(), QStringList());
    rig.advance(1);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.ui.status(), QStringLiteral("Warning! Auto Dial will occur in 30 Seconds!"));
    QCOMPARE(rig.takeCalls(), QStringList{"SoundEffects General 1"});
    QVERIFY(rig.dial.DialWarnSounded);
    rig.advance(1);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.ui.status(), QStringLiteral("Warning! Auto Dial will occur in 29 Seconds!"));
    QCOMPARE(rig.takeCalls(), QStringList());
    // Not dialled for an auction that has ended.
    Rig ended;
    ended.add(QStringLiteral("100"), 0, 0).AutoDialFlag = 1;
    ended.scheduler.ScanItems_Timer();
    QCOMPARE(ended.takeCalls(), QStringList());
    QCOMPARE(ended.item(QStringLiteral("100")).AutoDialFlag, qint16(1));
}

void TestScheduler::wakeUpMoment_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lead");
    QTest::addColumn<int>("secs");
    QTest::addColumn<int>("autoDial");
    QTest::addColumn<int>("dueInSecs"); // from the present second; -1 none

    QTest::newRow("window") << QString() << 30 << 200 << 0 << 50;
    QTest::newRow("validation") << "BidPending" << 30 << 140 << 0 << 50;
    QTest::newRow("placement") << "Bid Validated" << 30 << 45 << 0 << 15;
    QTest::newRow("closing") << "Validating Bid" << 30 << 5 << 0 << 15;
    QTest::newRow("results") << "Bid Placed" << 0 << 5 << 0 << 15;
    QTest::newRow("dial warning") << QString() << 0 << 400 << 1 << 70;
    QTest::newRow("nothing to do") << "Completed" << 0 << 5 << 0 << -1;
}

void TestScheduler::wakeUpMoment()
{
    QFETCH(QString, status);
    QFETCH(int, lead);
    QFETCH(int, secs);
    QFETCH(int, autoDial);
    QFETCH(int, dueInSecs);
    Rig rig;
    rig.add(QStringLiteral("100"), secs, lead, status).AutoDialFlag = qint16(autoDial);
    rig.scheduler.ScanItems_Timer();
    QCOMPARE(rig.scheduler.nextDueMs(), dueInSecs < 0 ? qint64(-1) : (BaseSecs + dueInSecs) * 1000);
}

void TestScheduler::wakeUpPlacesAtBoundary()
{
    // Real timers on the real clock: the placement comes from the wake-up at its second, never before.
    Clock clock;
    Rig rig(&clock);
    const qint64 nowSecs = clock.nowSecs();
    AuctionItem a;
    a.ItemNumber = QStringLiteral("100");
    a.ItemUserID = QStringLiteral("alice");
    a.BidSecs = 1;
    a.BidStatus = SnipeStatus::BidValidated;
    const qint64 end = nowSecs + 3;
    const QDateTime e = QDateTime::fromSecsSinceEpoch(end).toLocalTime();
    a.EndTime = QLocale::c().toString(e.date(), QStringLiteral("MMM-dd-yy")) + QStringLiteral("  ")
                + e.time().toString(QStringLiteral("HH:mm:ss"));
    rig.items.append(a);
    rig.scheduler.start();
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return rig.fake.placedAtMs >= 0; })));
    rig.scheduler.stop();
    QVERIFY(rig.fake.placedAtMs >= (end - 1) * 1000);
    QCOMPARE(rig.takeCalls(), (QStringList{"Place_Bid 100", "Save 0"}));
}

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"

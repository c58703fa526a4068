/*
 * Runs the item-refresh engine against a sandbox site. Each test seeds auctions and matching
 * records in a Fixture that holds items, settings, grid, clock and site, then awaits UpdateItems,
 * Update_Selected_Item or TimeZoneWatch::Check_TZI. It then checks the records, the pages asked
 * for, log lines, statuses, sounds, queues and the file as reloaded. init builds a new Fixture for
 * every test and cleanup destroys it, so no site log, knob or state flag carries over. Knobs slow
 * down or drop answers so that a cancel or a list edit can land while a page is still pending, and
 * requestArrived lets a test act at the moment a chosen item's page is asked for.
 */
#include "engine/TimeZoneWatch.h"
#include "SiteFixture.h"

#include <QRegularExpression>
#include <QTimer>

using namespace fixture;
using enum ItemGridData::Column;
using sandbox::Knob;
using Outcome = ItemRefresh::Outcome;

namespace {
// Delays every answer from the item host by ms, which gives a timer a window to cancel the run or
// edit the list while a page is still awaited.
Knob slowPages(int ms)
{
    Knob k;
    k.host = QStringLiteral("item");
    k.delayMs = ms;
    return k;
}

// Closes the connection only for the view page of the given item, so that one item fails to fetch
// while the others are read normally.
Knob dropPage(const QString &item)
{
    Knob k;
    k.host = QStringLiteral("item");
    k.pathPrefix = QByteArray("/ws/eBayISAPI.dll?ViewItem&item=") + item.toLatin1();
    k.drop = sandbox::Response::Drop::Close;
    return k;
}
} // namespace

class TestRefresh : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useNewYorkAndEnglish(); }
    // A new Fixture for each test keeps the site's request log, knobs and flags from leaking
    // between tests.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void changeFlags_data();
    void changeFlags();
    void scopes_data();
    void scopes();
    void endedItemsAreReadOnce();
    void cancelStopsOnlyTheRefresh();
    void listChangesDuringTheRun();
    void fetchFailures_data();
    void fetchFailures();
    void adultItems_data();
    void adultItems();
    void outbid_data();
    void outbid();
    void selectedRows();
    void selectedRowsCancel();
    void pickedRowShowsFreshDetails_data();
    void pickedRowShowsFreshDetails();
    void timeZoneFirstCheck();
    void timeZoneChange_data();
    void timeZoneChange();
    void timeZoneStoredOnlyAfterCompletedRun();

private:
    // Items 1..n of category General, each a running auction whose record matches its page.
    QStringList addItems(int n, const QString &category = QStringLiteral("General"), int first = 2001)
    {
        QStringList numbers;
        for (int k = 0; k < n; ++k) {
            // Numbers run on from first: addItems(2) adds 2001 and 2002. Each record is built from
            // its page, so a refresh finds no change unless the test changes the auction.
            const QString number = QString::number(first + k);
            f->auction(number, json({{"title", "Item " + number}, {"price", "10.00"}, {"bids", 1},
                                     {"highBidder", "carol"}}));
            f->add(f->record(number, QStringLiteral("bob"), category));
            numbers << number;
        }
        return numbers;
    }
    // Only the site's titles change, so a record whose title begins with "New " proves that its
    // page was read and applied.
    void retitle(const QStringList &numbers)
    {
        for (const QString &n : numbers)
            f->auctions.find(n)->title = QStringLiteral("New ") + n;
    }

    std::unique_ptr<Fixture> f;
};

// ---- Change detection ----

void TestRefresh::changeFlags_data()
{
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<bool>("retiming");
    QTest::addColumn<QString>("flagsBefore");
    QTest::addColumn<QString>("flagsAfter");
    QTest::addColumn<int>("sounds");
    QTest::addColumn<bool>("endLogged");

    // One hour past the running end, so the end time really moves.
    const double later = double(RunningEndMs + 3600000);
    // Columns: change | alarm | retiming | flagsBefore | flagsAfter | sounds | endLogged
    QTest::newRow("end time moved") << json({{"endMs", later}}) << "" << false << "0" << "1" << 1 << true;
    // Flags add up rather than replace: a prior "4" plus the end-time flag 1 gives "5", and the
    // "all three" row gives 1 + 2 + 4 = "7".
    QTest::newRow("end time moved, earlier bits kept")
        << json({{"endMs", later}}) << "" << false << "4" << "5" << 1 << true;
    // While TZRetiming is set, a moved end is taken without a flag, a sound or an "Ending Date
    // Changed" line.
    QTest::newRow("end time moved while re-timing")
        << json({{"endMs", later}}) << "" << true << "0" << "0" << 0 << false;
    // Whether a bid-count or price change sets its flag and sounds depends on the item's
    // AlarmWord, as these rows pair them; with an empty word neither does.
    QTest::newRow("bid count, alert on") << json({{"bids", 5}}) << "2561" << false << "0" << "2" << 1 << false;
    QTest::newRow("bid count, alert off") << json({{"bids", 5}}) << "2562" << false << "0" << "0" << 0 << false;
    QTest::newRow("bid count, no alarm") << json({{"bids", 5}}) << "" << false << "0" << "0" << 0 << false;
    QTest::newRow("price, alert on") << json({{"price", "12.50"}}) << "2562" << false << "0" << "4" << 1 << false;
    QTest::newRow("price, alert off") << json({{"price", "12.50"}}) << "2561" << false << "0" << "0" << 0 << false;
    QTest::newRow("all three") << json({{"endMs", later}, {"bids", 5}, {"price", "12.50"}}) << "2563" << false << "0"
                               << "7" << 3 << true;
    // Even with both alarms on, a page that matches the record leaves the flags at "0".
    QTest::newRow("nothing changed") << QJsonObject() << "2563" << false << "0" << "0" << 0 << false;
}

void TestRefresh::changeFlags()
{
    QFETCH(QJsonObject, change);
    QFETCH(QString, alarm);
    QFETCH(bool, retiming);
    QFETCH(QString, flagsBefore);
    QFETCH(QString, flagsAfter);
    QFETCH(int, sounds);
    QFETCH(bool, endLogged);

    const QString n = addItems(1).first();
    f->items[1].AlarmWord = alarm;
    f->items[1].ChangeFlags = flagsBefore;
    // The old end text is kept because the expected log line names both the old and the new value.
    const QString oldEnd = f->items[1].EndTime;
    f->auctions.applyJson(*f->auctions.find(n), change);
    const AuctionItem page = f->record(n);
    // The re-timing flag is set only for the row that checks silent end moves.
    f->state.TZRetiming = retiming;

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);

    const AuctionItem &item = f->items[1];
    QCOMPARE(item.ChangeFlags, flagsAfter);
    // The record takes the page's values whether or not a change is reported.
    QCOMPARE(item.EndTime, page.EndTime);
    QCOMPARE(item.NumBids, page.NumBids);
    QCOMPARE(item.CurBid, page.CurBid);
    QCOMPARE(f->ui.sounds.size(), sounds);
    const QString endLine = QStringLiteral("Item ") + n + QStringLiteral(" Ending Date Changed ") + oldEnd
                            + QStringLiteral(" > ") + page.EndTime;
    QCOMPARE(f->opLogLines().contains(endLine), endLogged);
    // The reloaded file shows the flags were saved, not just set in memory.
    QCOMPARE((*f->reloaded())[1].ChangeFlags, flagsAfter);
    QVERIFY(f->savedPageExists(n));
}

// ---- Scopes ----

void TestRefresh::scopes_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("autoOpt");
    QTest::addColumn<QString>("manualOpt");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<QString>("caption");

    // This is list order, which is the order pages are asked in.
    const QStringList all = {"2001", "3001", "2002", "3002"};
    const QStringList general = {"2001", "2002"};
    const QString autoCap = QStringLiteral("Updating Auction Items - Auto");
    const QString manualCap = QStringLiteral("Updating Auction Items - Manual");
    // Columns: manual | autoOpt | manualOpt | box | read | caption
    QTest::newRow("auto, all") << false << "0" << "0" << "" << all << autoCap;
    QTest::newRow("auto, category") << false << "1" << "0" << "" << general << autoCap;
    QTest::newRow("auto, item box") << false << "2" << "0" << "3001" << QStringList{"3001"} << autoCap;
    // An unknown scope value falls back to reading every item.
    QTest::newRow("auto, unknown scope") << false << "7" << "0" << "" << all << autoCap;
    // A manual run reads every item whatever AutoUpdateOpt says, unless ManualOption "1" asks it
    // to use the automatic scope.
    QTest::newRow("manual, all whatever auto") << true << "1" << "0" << "" << all << manualCap;
    QTest::newRow("manual, as auto") << true << "1" << "1" << "" << general << manualCap;
}

void TestRefresh::scopes()
{
    QFETCH(bool, manual);
    QFETCH(QString, autoOpt);
    QFETCH(QString, manualOpt);
    QFETCH(QString, box);
    QFETCH(QStringList, read);
    QFETCH(QString, caption);

    // Interleaved categories: General 2001, Other 3001, General 2002, Other 3002.
    for (int k = 0; k < 2; ++k) {
        addItems(1, QStringLiteral("General"), 2001 + k);
        addItems(1, QStringLiteral("Other"), 3001 + k);
    }
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoUpdateOpt"), autoOpt);
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("ManualOption"), manualOpt);
    f->ui.numBox = box;
    f->state.ManualUpdate = manual;
    f->state.UpdatingItems = true; // as the scheduler hands it over
    retitle({"2001", "2002", "3001", "3002"});

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);

    // The pages asked for are the list in order, cut down to the scope, and only those records
    // take their new titles.
    QCOMPARE(f->pageRequests(), read);
    for (int i = 1; i <= f->items.ItemCount(); ++i)
        QCOMPARE(f->items[i].Title.startsWith(QStringLiteral("New ")), read.contains(f->items[i].ItemNumber));
    // At the end the run clears both flags and resets the countdown exactly once.
    QVERIFY(!f->state.ManualUpdate);
    QVERIFY(!f->state.UpdatingItems);
    QCOMPARE(f->countdownResets, 1);
    // The status gives the elapsed seconds with two decimals.
    static const QRegularExpression secs(QStringLiteral("^Update Completed - \\d+\\.\\d\\d secs$"));
    QVERIFY2(secs.match(f->ui.status()).hasMatch(), qPrintable(f->ui.status()));
    const QStringList log = f->opLogLines();
    QVERIFY(!log.isEmpty());
    // The last log line names the run's kind with its elapsed time.
    QVERIFY2(QRegularExpression(QRegularExpression::escape(caption) + QStringLiteral(" - Elapsed Time \\d+\\.\\d\\d$"))
                 .match(log.last())
                 .hasMatch(),
             qPrintable(log.last()));
    // The settings are read, never changed.
    QCOMPARE(f->settings.value(QStringLiteral("Options"), QStringLiteral("AutoUpdateOpt")), autoOpt);
}

void TestRefresh::endedItemsAreReadOnce()
{
    addItems(1);
    // This auction has already ended, and its record still holds an older price.
    f->auction(QStringLiteral("4001"), json({{"endMs", double(EndedEndMs)}, {"price", "30.00"}, {"bids", 2},
                                             {"highBidder", "carol"}}));
    AuctionItem ended = f->record(QStringLiteral("4001"));
    ended.CurBid = QStringLiteral("US 20.00");
    f->add(ended);
    // An end time that cannot be read is no ended auction: the page is read and brings a readable one.
    AuctionItem unreadable = f->record(QStringLiteral("2001"));
    unreadable.ItemNumber = QStringLiteral("5001");
    f->auction(QStringLiteral("5001"));
    unreadable.EndTime = QStringLiteral("sometime soon");
    f->add(unreadable);

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);
    // All three are read on the first run: the ended item takes its final price and FinalFlag "1",
    // and the unreadable text is replaced by the page's.
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "4001", "5001"}));
    QCOMPARE(f->items[2].FinalFlag, QStringLiteral("1"));
    QCOMPARE(f->items[2].CurBid, QStringLiteral("US 30.00"));
    QCOMPARE(f->items[3].EndTime, f->record(QStringLiteral("5001")).EndTime);
    QCOMPARE(f->items[3].FinalFlag, QString());

    f->site.clearLog();
    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);
    // The second run skips the item marked final, while 5001, whose end is now readable and still
    // running, is read again.
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "5001"}));
}

// ---- Cancel and list changes ----

void TestRefresh::cancelStopsOnlyTheRefresh()
{
    const QStringList numbers = addItems(5);
    retitle(numbers);
    const QVector<AuctionItem> before = f->items.records();
    // Pages wait 150 ms and bid answers 400 ms, so the cancel at 100 ms lands while both are
    // pending.
    f->site.addKnob(slowPages(150));
    Knob slowBid;
    slowBid.host = QStringLiteral("bid");
    slowBid.delayMs = 400;
    f->site.addKnob(slowBid);

    // When the third page is asked for, a bid exchange starts and the user cancels the refresh while
    // both wait.
    HttpResult bid;
    // Only the request for item 2003's page starts the bid exchange and schedules the cancel.
    connect(&f->site, &sandbox::Site::requestArrived, this, [this, &bid](int index) {
        const sandbox::Request &r = f->site.log().at(index);
        if (r.param("item") != "2003")
            return;
        QTimer::singleShot(0, this, [this, &bid] {
            QTimer::singleShot(100, this, [this] { f->state.CancelDownload = true; });
            bid = QCoro::waitFor(f->exchange.Http_Request(f->site.url(QStringLiteral("bid")) + QStringLiteral("/test/echo"),
                                           QStringLiteral("POST"), QStringLiteral("bob"), HttpFlags::ReadBody,
                                           QStringLiteral("maxbid=12.00")));
        });
    });
    f->state.UpdatingItems = true;

    // The run reports Cancelled and not Completed.
    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Cancelled);

    // The bid exchange was not touched by the cancel.
    QVERIFY(bid.ok);
    QVERIFY(!bid.cancelled);
    QCOMPARE(bid.HttpStatus, 200);
    QVERIFY(bid.PageHTML.contains(QStringLiteral("maxbid=12.00")));
    // Two items read, the third left as it was, the rest not asked for.
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "2002", "2003"}));
    QCOMPARE(f->items[1].Title, QStringLiteral("New 2001"));
    QCOMPARE(f->items[2].Title, QStringLiteral("New 2002"));
    for (int i = 3; i <= 5; ++i)
        QCOMPARE(f->items[i], before[i]);
    QCOMPARE(f->ui.status(), QStringLiteral("Update Cancelled....."));
    QVERIFY(!f->state.UpdatingItems);
    // The run clears CancelDownload on its way out, so the next download is not stopped by it.
    QVERIFY(!f->state.CancelDownload);
    QVERIFY(!f->state.Downloading);
    // What was read before the cancel is saved: the reloaded file has 2002's new title and 2003's
    // old record.
    QCOMPARE((*f->reloaded())[2].Title, QStringLiteral("New 2002"));
    QCOMPARE((*f->reloaded())[3], before[3]);
}

void TestRefresh::listChangesDuringTheRun()
{
    const QStringList numbers = addItems(3);
    retitle(numbers);
    f->site.addKnob(slowPages(200));
    // While the second page comes in, an item is put at the top of the list and the first is deleted.
    connect(&f->site, &sandbox::Site::requestArrived, this, [this](int index) {
        // The edit happens 50 ms into the 200 ms wait for 2002's page.
        if (f->site.log().at(index).param("item") != "2002")
            return;
        QTimer::singleShot(50, this, [this] {
            AuctionItem other = f->record(QStringLiteral("2001"));
            other.ItemNumber = QStringLiteral("9999");
            other.Title = QStringLiteral("Not in the run");
            // The new record goes in at position 1, and removeAt(2) then deletes 2001, which the
            // insert has moved down.
            f->items.records().insert(1, other);
            f->items.removeAt(2);
        });
    });

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);

    // The pages read are the ones known when the run began; the inserted 9999 is never asked for
    // and keeps its title.
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "2002", "2003"}));
    QCOMPARE(f->items.ItemCount(), 3);
    QCOMPARE(f->items[1].ItemNumber, QStringLiteral("9999"));
    QCOMPARE(f->items[1].Title, QStringLiteral("Not in the run"));
    QCOMPARE(f->items[2].ItemNumber, QStringLiteral("2002"));
    // 2002's and 2003's answers still land on their own records after the list has changed.
    QCOMPARE(f->items[2].Title, QStringLiteral("New 2002"));
    QCOMPARE(f->items[3].Title, QStringLiteral("New 2003"));
}

// ---- Failures ----

void TestRefresh::fetchFailures_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("connection present") << true;
    QTest::newRow("no connection") << false;
}

void TestRefresh::fetchFailures()
{
    QFETCH(bool, connected);
    const QStringList numbers = addItems(3);
    retitle(numbers);
    const AuctionItem second = f->items[2];
    f->site.addKnob(dropPage(QStringLiteral("2002")));
    // The fixture reports the connection as present or absent when the fetch fails.
    f->connected = connected;

    // With a connection the failure is logged and the run goes on; without one the run stops at
    // 2002.
    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), connected ? Outcome::Completed : Outcome::Stopped);

    QCOMPARE(f->items[1].Title, QStringLiteral("New 2001"));
    // The failed item's record is left exactly as it was.
    QCOMPARE(f->items[2], second);
    QCOMPARE(f->items[3].Title, connected ? QStringLiteral("New 2003") : QStringLiteral("Item 2003"));
    const QStringList log = f->opLogLines();
    if (connected) {
        QVERIFY(f->ui.statuses.contains(QStringLiteral("Error! Item Update Failed!")));
        QVERIFY(log.contains(QStringLiteral("Error! Item Update Failed! - 2002")));
        QVERIFY(f->ui.status().startsWith(QStringLiteral("Update Completed - ")));
    } else {
        QCOMPARE(f->ui.status(), QStringLiteral("Error! Item Update Failed! - No Internet Connection!"));
        QVERIFY(log.contains(QStringLiteral("Error! Item Update Failed! - No Internet Connection! - 2002")));
        // A stopped run asks for no page after the failed one.
        QVERIFY(!f->pageRequests().contains(QStringLiteral("2003")));
    }
    QVERIFY(!f->state.UpdatingItems);
    QVERIFY(!f->state.Downloading);
    // Stopped or completed, the run resets the countdown once and saves what it read.
    QCOMPARE(f->countdownResets, 1);
    QCOMPARE((*f->reloaded())[1].Title, QStringLiteral("New 2001"));
}

void TestRefresh::adultItems_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("adult sign-in off") << false;
    QTest::newRow("adult sign-in on") << true;
}

void TestRefresh::adultItems()
{
    QFETCH(bool, allowed);
    addItems(1);
    f->auction(QStringLiteral("7001"), json({{"title", "Grown-up Item"}, {"adult", true}, {"price", "12.00"},
                                             {"bids", 2}, {"highBidder", "x_fan"}}));
    AuctionItem adult = f->record(QStringLiteral("2001"));
    adult.ItemNumber = QStringLiteral("7001");
    adult.Title = QStringLiteral("Old title");
    // The adult auction sits between two ordinary items, so the check also shows that the run goes
    // on past it.
    f->add(adult);
    addItems(1, QStringLiteral("General"), 2002);
    retitle({"2001", "2002"});
    if (allowed)
        f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AdultLogin"), QStringLiteral("1"));

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);

    // Without AdultLogin "1" the adult page is not applied and a line is logged; with it, the
    // page's title and high bidder are taken.
    QCOMPARE(f->items[2].Title, allowed ? QStringLiteral("Grown-up Item") : QStringLiteral("Old title"));
    QCOMPARE(f->items[3].Title, QStringLiteral("New 2002"));
    QCOMPARE(f->opLogLines().contains(QStringLiteral("Adult Signin Required for this Item. - 7001")), !allowed);
    if (allowed)
        QCOMPARE(f->items[2].HighBidder, QStringLiteral("x_fan"));
}

// ---- Outbid notice ----

void TestRefresh::outbid_data()
{
    QTest::addColumn<QJsonObject>("page");
    QTest::addColumn<QString>("statusBefore");
    QTest::addColumn<QString>("notify");
    QTest::addColumn<bool>("mailWanted");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("queue");

    // The snipe below is 15.00, so a price of 20.00 with another leader is an outbid.
    const QJsonObject outbid = json({{"price", "20.00"}, {"bids", 3}, {"highBidder", "carol"}});
    // Columns: page | statusBefore | notify | mailWanted | notice | queue
    QTest::newRow("outbid") << outbid << "" << "1" << true << true << "2;bob;";
    QTest::newRow("outbid, no mail wanted") << outbid << "" << "1" << false << true << "";
    QTest::newRow("outbid, no notify bit") << outbid << "" << "2" << true << true << "";
    // A BidPending status still gets the notice; only an existing OutBid status stops a repeat.
    QTest::newRow("outbid while pending") << outbid << "BidPending" << "1" << true << true << "2;bob;";
    QTest::newRow("already outbid") << outbid << "OutBid" << "1" << true << false << "";
    // A price equal to the snipe counts as outbid, while 14.50 does not.
    QTest::newRow("price equals snipe")
        << json({{"price", "15.00"}, {"bids", 1}, {"highBidder", "carol"}}) << "" << "1" << true << true << "2;bob;";
    QTest::newRow("price below snipe")
        << json({{"price", "14.50"}, {"bids", 1}, {"highBidder", "carol"}}) << "" << "1" << true << false << "";
    // A starting price above the snipe with no bids, a lead held by the member in any letter case,
    // or an ended auction gives no notice.
    QTest::newRow("starting price above snipe, no bids")
        << json({{"startPrice", "20.00"}, {"price", "20.00"}, {"bids", 0}}) << "" << "1" << true << false << "";
    QTest::newRow("member leads") << json({{"price", "20.00"}, {"bids", 3}, {"highBidder", "bob"}}) << "" << "1"
                                  << true << false << "";
    QTest::newRow("member leads, other letter case")
        << json({{"price", "20.00"}, {"bids", 3}, {"highBidder", "BOB"}}) << "" << "1" << true << false << "";
    QJsonObject ended = outbid;
    ended.insert(QStringLiteral("endMs"), double(EndedEndMs));
    QTest::newRow("auction ended") << ended << "" << "1" << true << false << "";
}

void TestRefresh::outbid()
{
    QFETCH(QJsonObject, page);
    QFETCH(QString, statusBefore);
    QFETCH(QString, notify);
    QFETCH(bool, mailWanted);
    QFETCH(bool, notice);
    QFETCH(QString, queue);

    addItems(1);
    f->auction(QStringLiteral("6001"), page);
    AuctionItem r = f->record(QStringLiteral("6001"));
    r.MyBid = QStringLiteral("15.00");
    r.BidSecs = 10;
    r.BidStatus = statusBefore;
    r.NotifyFlags = notify;
    f->add(r);
    // With mail switched off, or without the notify value "1", the notice is shown but nothing is
    // queued.
    f->settings.setValue(QStringLiteral("bob"), QStringLiteral("EmailAutoOutBid"), mailWanted ? "True" : "False");
    // The grid is rebuilt so the row's colour can be checked afterwards.
    f->grid.rebuild(QStringLiteral("General"));

    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);

    const QString warning = QStringLiteral("Outbid Warning ! User \"bob\" - Item 6001");
    QCOMPARE(f->ui.statuses.contains(warning), notice);
    // A notice plays a single Alert sound.
    QCOMPARE(f->ui.sounds, notice ? QStringList{QStringLiteral("Alertx1")} : QStringList());
    QCOMPARE(f->items[2].BidStatus, notice ? SnipeStatus::OutBid : statusBefore);
    QCOMPARE(f->queues.OutbidQueue(), queue);
    QCOMPARE(f->queues.sendOutbidTimerActive(), !queue.isEmpty());
    // The new status is saved as well as shown.
    QCOMPARE((*f->reloaded())[2].BidStatus, f->items[2].BidStatus);
    // The snipe amount and lead time stay; the row shows the outbid in red.
    QCOMPARE(f->items[2].MyBid, QStringLiteral("15.00"));
    if (notice)
        QCOMPARE(f->grid.cellBackground(f->grid.rowOf(2), ItemNumberColumn), f->grid.colors.ColorOutBid);
}

// ---- Selected rows ----

void TestRefresh::selectedRows()
{
    addItems(2);
    f->auction(QStringLiteral("6001"), json({{"price", "20.00"}, {"bids", 3}, {"highBidder", "carol"}}));
    AuctionItem r = f->record(QStringLiteral("2001"));
    r.ItemNumber = QStringLiteral("6001");
    r.MyBid = QStringLiteral("15.00");
    r.NotifyFlags = QStringLiteral("1");
    f->add(r);
    addItems(1, QStringLiteral("General"), 2003);
    retitle({"2001", "2002", "2003"});
    f->settings.setValue(QStringLiteral("bob"), QStringLiteral("EmailAutoOutBid"), QStringLiteral("True"));
    f->grid.rebuild(QStringLiteral("General"));
    // The selection covers grid rows 2 and 3, and row 4 is the one to restore afterwards.
    f->grid.GridRestoreRow = 4;
    f->grid.setCurrentCell(2, ItemNumberColumn);
    f->grid.setSelectionEnd(3, ItemNumberColumn);
    f->state.BidFormOpen = true;
    // The item shown in grid row 4, looked up before the refresh so its comment can be checked
    // afterwards.
    const int restored = f->grid.itemAt(4);
    f->items[restored].UserComment = QStringLiteral("note four");

    QCOMPARE(QCoro::waitFor(f->refresh.Update_Selected_Item(*f->gridInteraction.readSelection())), Outcome::Completed);

    // Only the selected rows' pages are read, in grid order: 2002 and 6001.
    QCOMPARE(f->pageRequests(), (QStringList{"2002", "6001"}));
    QCOMPARE(f->items[1].Title, QStringLiteral("Item 2001"));
    QCOMPARE(f->items[2].Title, QStringLiteral("New 2002"));
    QCOMPARE(f->items[4].Title, QStringLiteral("Item 2003"));
    // No outbid notice from this refresh, only the colour.
    QCOMPARE(f->items[3].BidStatus, QString());
    QVERIFY(f->queues.outbidsEmpty());
    QCOMPARE(f->grid.cellBackground(3, ItemNumberColumn), f->grid.colors.ColorOutBid);
    QVERIFY(f->opLogLines().last().startsWith(QStringLiteral("Selected Auction Item(s) Update - Elapsed Time ")));
    // With the bid form open, its minimum- and high-bid labels are refreshed from the item read.
    QCOMPARE(f->bidFormLabels.mid(2), (QStringList{QStringLiteral("Minimum Bid: ") + f->items[3].MinBid,
                                                        QStringLiteral("High Bid: US 20.00")}));
    QVERIFY(!f->state.UpdatingSelected);
    QCOMPARE(f->grid.GridRestoreRow, 4);
    QCOMPARE(f->grid.Row(), 4);
    // The click on the restored row shows its details but not its comment.
    QCOMPARE(f->ui.numBox, f->items[restored].ItemNumber);
    QVERIFY(!f->ui.statuses.contains(QStringLiteral("note four")));
    QVERIFY(!f->grid.NoCommentMsg);

    // Refused while a refresh run is going.
    f->site.clearLog();
    f->state.UpdatingItems = true;
    // While a refresh run is going, a selected-rows refresh does nothing but show the busy status.
    QCOMPARE(QCoro::waitFor(f->refresh.Update_Selected_Item(*f->gridInteraction.readSelection())), Outcome::NotRun);
    QCOMPARE(f->ui.status(), QStringLiteral("Busy, Download In Progress...."));
    QVERIFY(f->pageRequests().isEmpty());
}

void TestRefresh::selectedRowsCancel()
{
    retitle(addItems(3));
    const QVector<AuctionItem> before = f->items.records();
    // The first page takes 300 ms, so the cancel at 100 ms comes before any answer.
    f->site.addKnob(slowPages(300));
    f->grid.rebuild(QStringLiteral("General"));
    f->grid.setCurrentCell(1, ItemNumberColumn);
    f->grid.setSelectionEnd(3, ItemNumberColumn);
    QTimer::singleShot(100, this, [this] { f->state.CancelDownload = true; });

    QCOMPARE(QCoro::waitFor(f->refresh.Update_Selected_Item(*f->gridInteraction.readSelection())), Outcome::Cancelled);

    for (int i = 1; i <= 3; ++i)
        QCOMPARE(f->items[i], before[i]);
    // The cancel stops the run after its first request, and nothing read is applied.
    QCOMPARE(f->pageRequests(), QStringList{"2001"});
    // The cancel ends with this refresh: the next run is not stopped by it.
    QVERIFY(!f->state.CancelDownload);
    // Without the slow knob, the next full run completes, which shows that the cancel did not
    // carry over.
    f->site.clearKnobs();
    QCOMPARE(QCoro::waitFor(f->refresh.UpdateItems()), Outcome::Completed);
    QCOMPARE(f->items[3].Title, QStringLiteral("New 2003"));
}

void TestRefresh::pickedRowShowsFreshDetails_data()
{
    QTest::addColumn<bool>("run");
    QTest::newRow("refresh run") << true;
    QTest::newRow("selected items") << false;
}

// The engine only announces what it reads: the grid redraws the rows read, keeps the row the user
// picked and shows that item's fresh details by its own call, with no click made for it.
void TestRefresh::pickedRowShowsFreshDetails()
{
    QFETCH(bool, run);
    addItems(2);
    f->grid.rebuild(QStringLiteral("General"));
    // Picking row 2 shows its high bidder and makes it the row to restore.
    f->gridInteraction.showRowDetails(2);
    QCOMPARE(f->ui.highBidder, QStringLiteral("High Bidder: carol"));
    QCOMPARE(f->grid.GridRestoreRow, 2);
    f->auctions.applyJson(*f->auctions.find(QStringLiteral("2002")),
                          json({{"price", "12.00"}, {"bids", 2}, {"highBidder", "dave"}}));

    // For the selected-items case the selection is the picked row 2, so only 2002 is read.
    const Outcome outcome = run ? QCoro::waitFor(f->refresh.UpdateItems())
                                : QCoro::waitFor(f->refresh.Update_Selected_Item(*f->gridInteraction.readSelection()));

    QCOMPARE(outcome, Outcome::Completed);
    // The grid is never fully reloaded: the engine reports the changed items, both in a run and
    // only 2002 for a selection.
    QCOMPARE(f->reloads, 0);
    QCOMPARE(f->changedItems, (run ? QStringList{QStringLiteral("2001"), QStringLiteral("2002")}
                                   : QStringList{QStringLiteral("2002")}));
    QCOMPARE(f->grid.cell(2, HighBidColumn).text, QStringLiteral("US 12.00"));
    QCOMPARE(f->grid.cell(2, BidsColumn).text, QStringLiteral("2"));
    QCOMPARE(f->grid.Row(), 2);
    QCOMPARE(f->grid.RowSel(), 2);
    // The picked row stays current, with the cursor on the title column.
    QCOMPARE(f->grid.Col(), int(TitleColumn));
    QCOMPARE(f->grid.GridRestoreRow, 2);
    // The detail labels show the newly read bidder without any click.
    QCOMPARE(f->ui.highBidder, QStringLiteral("High Bidder: dave"));
    QCOMPARE(f->ui.numBox, QStringLiteral("2002"));
}

// ---- Time-zone watch ----

void TestRefresh::timeZoneFirstCheck()
{
    addItems(2);
    TimeZoneWatch watch(f->state, f->refresh, f->remaining, f->port);
    watch.setZone(QTimeZone("America/New_York"));
    // With no stored state, the first check only records the zone's state, the same "2" the
    // daylight row below expects; it reads no page.
    QCoro::waitFor(watch.Check_TZI());
    QCOMPARE(f->settings.value(QStringLiteral("Locale"), QStringLiteral("LastTZI")), QStringLiteral("2"));
    QVERIFY(f->pageRequests().isEmpty());

    // Unchanged: nothing shown, logged or read.
    QCoro::waitFor(watch.Check_TZI());
    QVERIFY(f->port.timedShown.isEmpty());
    QVERIFY(f->pageRequests().isEmpty());
    QVERIFY(f->opLogLines().isEmpty());
}

void TestRefresh::timeZoneChange_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("winter");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("message");

    QTest::newRow("standard to daylight") << "1" << "America/New_York" << false << "2" << TimeZoneWatch::ToDaylightText;
    QTest::newRow("daylight to standard") << "2" << "America/New_York" << true << "1" << TimeZoneWatch::ToStandardText;
    QTest::newRow("to a zone without daylight saving") << "1" << "UTC" << false << "0" << TimeZoneWatch::ToDaylightText;
}

void TestRefresh::timeZoneChange()
{
    QFETCH(QString, stored);
    QFETCH(QString, zone);
    QFETCH(bool, winter);
    QFETCH(QString, now);
    QFETCH(QString, message);

    addItems(1, QStringLiteral("General"));
    addItems(1, QStringLiteral("Other"), 3001);
    // The stored end times are an hour off.
    for (int i = 1; i <= 2; ++i)
        f->items[i].EndTime.replace(QStringLiteral("21:30"), QStringLiteral("22:30"));
    // A January clock puts New York on standard time.
    if (winter)
        f->clock.setMs(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    f->settings.setValue(QStringLiteral("Locale"), QStringLiteral("LastTZI"), stored);
    // AutoUpdateOpt is set to "1" (the category scope), yet a re-timing reads every item and
    // leaves the setting unchanged.
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoUpdateOpt"), QStringLiteral("1"));
    TimeZoneWatch watch(f->state, f->refresh, f->remaining, f->port);
    watch.setZone(QTimeZone(zone.toLatin1()));

    QCoro::waitFor(watch.Check_TZI());

    // The message for the direction of the change is shown once and closed once.
    QCOMPARE(f->port.timedShown, QStringList{message});
    QCOMPARE(f->port.timedClosed, 1);
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "3001"})); // every item, whatever the scope setting
    for (int i = 1; i <= 2; ++i)
        QVERIFY(f->items[i].EndTime.endsWith(QStringLiteral("21:30:00")));
    // Ends corrected by re-timing set no flag and log no "Ending Date Changed" line, because
    // TZRetiming covers the run and is cleared after it.
    QCOMPARE(f->items[1].ChangeFlags, QStringLiteral("0"));
    const QStringList log = f->opLogLines();
    QVERIFY(log.contains(QStringLiteral("Time Zone Change Detected - Updating All Items.")));
    QVERIFY(log.filter(QStringLiteral("Ending Date Changed")).isEmpty());
    QCOMPARE(f->settings.value(QStringLiteral("Options"), QStringLiteral("AutoUpdateOpt")), QStringLiteral("1"));
    QCOMPARE(f->settings.value(QStringLiteral("Locale"), QStringLiteral("LastTZI")), now);
    QVERIFY(!f->state.TZRetiming);
    QVERIFY(!watch.retimePending());
}

void TestRefresh::timeZoneStoredOnlyAfterCompletedRun()
{
    addItems(3);
    f->settings.setValue(QStringLiteral("Locale"), QStringLiteral("LastTZI"), QStringLiteral("1"));
    TimeZoneWatch watch(f->state, f->refresh, f->remaining, f->port);
    watch.setZone(QTimeZone("America/New_York"));

    // A bid becomes pending during the re-timing: the scheduler cancels the refresh.
    f->site.addKnob(slowPages(200));
    // Pages take 200 ms, so the cancel at 100 ms leaves only the first page asked for.
    QTimer::singleShot(100, this, [this] { f->state.CancelDownload = true; });
    QCoro::waitFor(watch.Check_TZI());
    QCOMPARE(f->pageRequests().size(), 1);
    QCOMPARE(f->port.timedClosed, 1);
    // A re-timing that did not finish leaves the stored state at "1" and keeps the re-timing
    // pending.
    QCOMPARE(f->settings.value(QStringLiteral("Locale"), QStringLiteral("LastTZI")), QStringLiteral("1"));
    QVERIFY(watch.retimePending());

    // While a refresh runs the check waits.
    f->site.clearLog();
    f->state.UpdatingItems = true;
    QCoro::waitFor(watch.Check_TZI());
    // While UpdatingItems is set, the check reads nothing and does not show its message again.
    QVERIFY(f->pageRequests().isEmpty());
    QCOMPARE(f->port.timedShown.size(), 1);
    f->state.UpdatingItems = false;

    // The next check re-times every item and only then remembers the new state.
    f->site.clearKnobs();
    QCoro::waitFor(watch.Check_TZI());
    // The pending re-timing now reads every item, and only after that run completes is the new
    // state "2" stored.
    QCOMPARE(f->pageRequests(), (QStringList{"2001", "2002", "2003"}));
    QCOMPARE(f->port.timedShown.size(), 2);
    QCOMPARE(f->settings.value(QStringLiteral("Locale"), QStringLiteral("LastTZI")), QStringLiteral("2"));
    QVERIFY(!watch.retimePending());
}

QTEST_GUILESS_MAIN(TestRefresh)
#include "tst_refresh.moc"

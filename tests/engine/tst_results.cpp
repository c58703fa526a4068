/*
 * Tests the read of an auction's final result through f->results.UpdateBid against the fixture's
 * sandboxed site. Each test builds an ended auction on the site and a stored record with a bid
 * placed on it. It sets state.Downloading as the scheduler leaves it, then runs UpdateBid to the
 * end with QCoro::waitFor. Afterwards it checks the record, the grid row and labels, the log, the
 * sounds, the saved item file and the mail queues. Knobs on the site's "item" host close or delay
 * the page to reach the failure and list-change paths.
 */
#include "SiteFixture.h"

#include <QSignalSpy>
#include <QTimer>

using namespace fixture;
using enum ItemGridData::Column;
using sandbox::Knob;

// Each test function, and each data row of one, gets its own Fixture, so no record, queue or knob
// carries over from one run to the next.
class TestResults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useNewYorkAndEnglish(); }
    // QtTest calls init before every run of a test function, once per data row, so the fixture is
    // new for each row.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void wonOrLost_data();
    void wonOrLost();
    void failedReadStillCompletes();
    void unreadTitleKeepsTheStoredOne();
    void intelliBidGroup_data();
    void intelliBidGroup();
    void resultQueueText();
    void shutdownWithoutMail();
    void outbidQueueText();
    void listChangedDuringTheRead();
    void itemGoneDuringTheRead();

private:
    // An ended auction with a bid of bob's placed on it.
    int placedItem(const QString &number, const QString &highBidder, const QString &member = QStringLiteral("bob"),
                   const QString &notify = QStringLiteral("0"))
    {
        // The ended page carries price 25.00, 4 bids and the given high bidder. These are the
        // figures the final read should write: the price becomes "US 25.00" and the bid count "4".
        f->auction(number, json({{"endMs", double(EndedEndMs)}, {"price", "25.00"}, {"bids", 4},
                                 {"highBidder", highBidder}, {"title", "Old Camera"}}));
        // The record starts from the fixture's defaults for this item number and member; only the
        // fields below are set apart.
        AuctionItem r = f->record(number, member);
        // The record as it stood before the end.
        r.CurBid = QStringLiteral("US 20.00");
        r.NumBids = QStringLiteral("3");
        r.HighBidder = QStringLiteral("someone");
        r.MyBid = QStringLiteral("30.00");
        r.BidStatus = SnipeStatus::BidPlaced;
        // NotifyFlags decides what follows the result. "0" queues no mail and asks no shutdown,
        // "1" queues a result mail, and "2" asks a shutdown without one.
        r.NotifyFlags = notify;
        // The returned index is 1-based: after two earlier records the next one added is index 3,
        // as resultQueueText checks.
        return f->add(r);
    }

    std::unique_ptr<Fixture> f;
};

void TestResults::wonOrLost_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("pageBidder");
    QTest::addColumn<bool>("won");

    QTest::newRow("won") << "bob" << "bob" << true;
    // The site's member IDs ignore letter case: the page may write the ID otherwise than it is stored.
    QTest::newRow("won, page in capitals") << "bob" << "BOB" << true;
    QTest::newRow("won, stored in capitals") << "Bob" << "bob" << true;
    QTest::newRow("lost") << "bob" << "carol" << false;
    // "bobby" contains "bob", so a prefix or substring match would wrongly count this row as won.
    QTest::newRow("lost to a longer ID") << "bob" << "bobby" << false;
}

void TestResults::wonOrLost()
{
    QFETCH(QString, member);
    QFETCH(QString, pageBidder);
    QFETCH(bool, won);
    // Another record goes ahead of the item so that it is not the first one in the list.
    f->add(f->record(QStringLiteral("100")));
    const int i = placedItem(QStringLiteral("4512345678"), pageBidder, member);
    // These fields must come through the final read unchanged; the snapshot below is compared
    // field by field after it.
    f->items[i].MinBid = QStringLiteral("1.00");
    f->items[i].Seller = QStringLiteral("earlier seller");
    f->items[i].ShipCost = QStringLiteral("US 9.99");
    const AuctionItem before = f->items[i];
    // The grid is built and the item's row picked first, so the test can check that the selection
    // and labels survive the update.
    f->grid.rebuild(QStringLiteral("General"));
    // The user has picked the item's row: the labels show its details.
    const int row = f->grid.rowOf(i);
    f->gridInteraction.showRowDetails(row);
    QCOMPARE(f->ui.highBidder, QStringLiteral("High Bidder: someone"));
    // UpdateBid must clear this flag on every path; the checks below and in the failure test rely
    // on it.
    f->state.Downloading = true; // as the scheduler leaves it

    // waitFor runs the event loop until the coroutine finishes, so the page fetch and any timers
    // it starts proceed.
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), member));

    const AuctionItem &item = f->items[i];
    QCOMPARE(item.BidStatus, SnipeStatus::Completed);
    QCOMPARE(item.FinalFlag, QStringLiteral("1"));
    QCOMPARE(item.HighBidder, pageBidder);
    QCOMPARE(item.CurBid, QStringLiteral("US 25.00"));
    QCOMPARE(item.NumBids, QStringLiteral("4"));
    QCOMPARE(item.Title, QStringLiteral("Old Camera"));
    QCOMPARE(item.MyBid, QStringLiteral("30.00")); // the bid fields stay
    // The final read takes the figures of the end, nothing else of the page.
    QCOMPARE(item.EndTime, before.EndTime);
    QCOMPARE(item.MinBid, before.MinBid);
    QCOMPARE(item.Seller, before.Seller);
    QCOMPARE(item.ShipCost, before.ShipCost);
    // FinalResults::won follows the data rows: equal IDs in any letter case win, and a longer ID
    // loses.
    QCOMPARE(FinalResults::won(item), won);
    QVERIFY(!f->state.Downloading);

    const QString outcome = won ? QStringLiteral("Bid Won") : QStringLiteral("Bid Lost");
    QVERIFY(f->opLogLines().contains(QStringLiteral("End of Auction Update - Item 4512345678 - ") + outcome));
    QCOMPARE(f->ui.sounds, QStringList{won ? QStringLiteral("Winx1") : QStringLiteral("Losex1")});
    QCOMPARE(f->ui.statuses.first(), QStringLiteral("Updating Final Bid Results for Item 4512345678"));
    // The outcome in words, not only the row's colour.
    QCOMPARE(f->ui.status(), QStringLiteral("Bid Updated for Item 4512345678 - ") + outcome);
    QVERIFY(f->savedPageExists(QStringLiteral("4512345678")));
    // Only the item's row is drawn again, not the grid: the cursor stays on the row the user picked,
    // and the labels show the final high bidder.
    QCOMPARE(f->reloads, 0);
    QCOMPARE(f->changedItems, QStringList{QStringLiteral("4512345678")});
    QCOMPARE(f->grid.Row(), row);
    QCOMPARE(f->grid.Col(), int(TitleColumn));
    QCOMPARE(f->grid.RowSel(), row);
    QCOMPARE(f->ui.highBidder, QStringLiteral("High Bidder: ") + pageBidder);
    QCOMPARE(f->grid.cell(row, TimeColumn).text, QStringLiteral("Final Closing"));
    // The row shows the final figures, green when won whatever the letter case.
    QCOMPARE(f->grid.cellBackground(row, ItemNumberColumn), won ? f->grid.colors.ColorHiBid : f->grid.colors.ColorBid);
    // And says so in words, for whoever can't tell the colours apart.
    QCOMPARE(f->grid.rowStandingText(row), won ? QStringLiteral("Bid Won") : QStringLiteral("Bid Lost"));
    QCOMPARE(f->grid.cell(row, HighBidColumn).text, QStringLiteral("US 25.00"));
    QCOMPARE(f->grid.cell(row, BidsColumn).text, QStringLiteral("4"));
    // Saved at once.
    const std::unique_ptr<ItemList> reloaded = f->reloaded();
    const ItemList &stored = *reloaded;
    QCOMPARE(stored[i].BidStatus, SnipeStatus::Completed);
    QCOMPARE(stored[i].HighBidder, pageBidder);
    // No mail asked for, no shutdown.
    QVERIFY(f->queues.bidResultsEmpty());
    QCOMPARE(f->queues.ShutdownAfterResults, 0);
}

void TestResults::failedReadStillCompletes()
{
    // NotifyFlags "3" would ask for mail, but a failed read queues none and asks no shutdown, as
    // the last checks show.
    const int i = placedItem(QStringLiteral("4512345678"), QStringLiteral("bob"), QStringLiteral("bob"),
                             QStringLiteral("3"));
    const AuctionItem before = f->items[i];
    Knob drop;
    drop.host = QStringLiteral("item");
    // Closing the connection on the item host makes the page read fail outright.
    drop.drop = sandbox::Response::Drop::Close;
    f->site.addKnob(drop);
    f->state.Downloading = true;

    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), QStringLiteral("bob")));

    AuctionItem expected = before;
    expected.BidStatus = SnipeStatus::Completed;
    // The whole record is compared, so any field besides the status that the failed read touched
    // would show here.
    QCOMPARE(f->items[i], expected); // nothing but the status changes, no final flag
    QCOMPARE(f->reloads, 0);
    QCOMPARE(f->changedItems, QStringList{QStringLiteral("4512345678")});
    QVERIFY(!f->state.Downloading);
    QVERIFY(f->ui.statuses.contains(QStringLiteral("Error! Item Update Failed!")));
    const QStringList log = f->opLogLines();
    QVERIFY(log.contains(QStringLiteral("Error! Update Bid Failed. - 4512345678")));
    QVERIFY(log.contains(QStringLiteral("Final Bid Results Update Failed for Item 4512345678")));
    QVERIFY(f->ui.sounds.isEmpty());
    QVERIFY(f->queues.bidResultsEmpty());
    QCOMPARE(f->queues.ShutdownAfterResults, 0);
    QCOMPARE((*f->reloaded())[i].BidStatus, SnipeStatus::Completed);
}

// A final page whose title can't be read leaves the stored title: a completed item is never read
// again, so an empty one would stay for good. The figures are read as always.
void TestResults::unreadTitleKeepsTheStoredOne()
{
    const int i = placedItem(QStringLiteral("4512345678"), QStringLiteral("bob"));
    f->items[i].Title = QStringLiteral("Old Camera");
    // Clearing the title on the site's auction makes the final page carry no readable title.
    f->auctions.find(QStringLiteral("4512345678"))->title.clear();
    f->state.Downloading = true;

    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), QStringLiteral("bob")));

    const AuctionItem &item = f->items[i];
    QCOMPARE(item.BidStatus, SnipeStatus::Completed);
    QCOMPARE(item.Title, QStringLiteral("Old Camera"));
    QCOMPARE(item.HighBidder, QStringLiteral("bob"));
    QCOMPARE(item.CurBid, QStringLiteral("US 25.00"));
    QCOMPARE((*f->reloaded())[i].Title, QStringLiteral("Old Camera"));
}

void TestResults::intelliBidGroup_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("cleared");
    // An empty logLine means the row checks no log line.
    QTest::addColumn<QString>("logLine");

    QTest::newRow("won") << "won" << true << "IntelliBid Option Set - Bid Won, Cancelling Remaining IntelliBids";
    QTest::newRow("won in another letter case")
        << "won-case" << true << "IntelliBid Option Set - Bid Won, Cancelling Remaining IntelliBids";
    QTest::newRow("lost") << "lost" << false << "";
    QTest::newRow("no high bidder on the page")
        << "nobidder" << true << "InteliBid Set - Failed to Retrieve High Bidder, Cancelling Remaining InteliBids";
    QTest::newRow("page not obtained")
        << "failed" << true << "IntelliBid Option Set - Update Failed, Cancelling Remaining InteliBids";
}

void TestResults::intelliBidGroup()
{
    QFETCH(QString, outcome);
    QFETCH(bool, cleared);
    QFETCH(QString, logLine);

    // Only "won" and "won-case" make bob the high bidder. The "nobidder" and "failed" rows use
    // carol, but their page is removed or dropped anyway.
    const QString bidder = outcome == QLatin1String("won")        ? QStringLiteral("bob")
                           : outcome == QLatin1String("won-case") ? QStringLiteral("BoB")
                                                                  : QStringLiteral("carol");
    // Named for the item whose result is read; in the lost rows it is lost.
    const int won = placedItem(QStringLiteral("1001"), bidder);
    f->items[won].Category = QStringLiteral("Cameras");
    f->items[won].IntelliBidFlag = 1;
    if (outcome == QLatin1String("nobidder"))
        f->auctions.remove(QStringLiteral("1001")); // the site's invalid-item page names nobody
    if (outcome == QLatin1String("failed")) {
        Knob drop;
        drop.host = QStringLiteral("item");
        drop.drop = sandbox::Response::Drop::Close;
        f->site.addKnob(drop);
    }

    // The alternatives belong to alice, not bob, yet 1002 is still cleared. So the group is not
    // limited to the member whose item ended.
    auto alternative = [&](const QString &n, const QString &category, qint16 intelli, const QString &myBid) {
        AuctionItem r = f->record(n, QStringLiteral("alice"), category);
        r.IntelliBidFlag = intelli;
        r.MyBid = myBid;
        r.BidSecs = 10;
        r.BidQty = QStringLiteral("2");
        r.AutoDialFlag = 1;
        r.BidStatus = SnipeStatus::BidPending;
        r.BidKey = QStringLiteral("K1");
        r.NotifyFlags = QStringLiteral("1");
        return f->add(r);
    };
    // Only 1002 matches on every point: the same category, the IntelliBid flag set and a bid
    // amount.
    const int member = alternative(QStringLiteral("1002"), QStringLiteral("Cameras"), 1, QStringLiteral("40.00"));
    const int noAmount = alternative(QStringLiteral("1003"), QStringLiteral("Cameras"), 1, QString());
    const int otherCategory = alternative(QStringLiteral("1004"), QStringLiteral("Lenses"), 1, QStringLiteral("40.00"));
    const int notInGroup = alternative(QStringLiteral("1005"), QStringLiteral("Cameras"), 0, QStringLiteral("40.00"));
    // "cameras" differs from "Cameras" only in case and is left untouched, so the category match
    // is case-sensitive.
    const int caseCategory = alternative(QStringLiteral("1006"), QStringLiteral("cameras"), 1, QStringLiteral("40.00"));
    const QVector<AuctionItem> before = f->items.records();
    f->state.Downloading = true;

    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("1001"), QStringLiteral("bob")));

    QCOMPARE(f->items[won].BidStatus, SnipeStatus::Completed);
    // The ended item's own flag is cleared in each cleared case and kept only when the bid was
    // lost.
    QCOMPARE(f->items[won].IntelliBidFlag, qint16(cleared ? 0 : 1));
    AuctionItem expected = before[member];
    if (cleared) {
        expected.MyBid.clear();
        expected.IntelliBidFlag = 0;
        expected.BidSecs = 0;
        expected.BidQty = QStringLiteral("1");
        expected.AutoDialFlag = 0;
    }
    // Clearing removes the bid settings (amount, lead, quantity back to "1", auto dial) but keeps
    // BidStatus, BidKey and NotifyFlags.
    QCOMPARE(f->items[member], expected); // status, key and notify flags stay either way
    for (int untouched : {noAmount, otherCategory, notInGroup, caseCategory})
        QCOMPARE(f->items[untouched], before[untouched]);
    if (!logLine.isEmpty())
        QVERIFY(f->opLogLines().contains(logLine));
    QCOMPARE((*f->reloaded())[member], expected);
    // Each record changed is announced for its rows to be drawn again: the cleared alternative's too.
    QCOMPARE(f->changedItems, (cleared ? QStringList{QStringLiteral("1002"), QStringLiteral("1001")}
                                       : QStringList{QStringLiteral("1001")}));
}

void TestResults::resultQueueText()
{
    // A short send delay keeps the wait for the mail timer well within the spy's 5 s limit.
    f->queues.setSendDelayMs(400);
    QSignalSpy send(&f->queues, &MailQueues::SendBidResultsTimer_Timer);
    for (const QString &n : {QStringLiteral("1"), QStringLiteral("2")})
        f->add(f->record(n));
    // The records added before it put alice's item at index 3 and bob's at 7, which the queue text
    // names.
    const int alice = placedItem(QStringLiteral("3003"), QStringLiteral("alice"), QStringLiteral("alice"),
                                 QStringLiteral("1"));
    for (const QString &n : {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")})
        f->add(f->record(n));
    const int bob = placedItem(QStringLiteral("7007"), QStringLiteral("carol"), QStringLiteral("bob"),
                               QStringLiteral("1"));
    QCOMPARE(alice, 3);
    QCOMPARE(bob, 7);

    f->state.Downloading = true;
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("3003"), QStringLiteral("alice")));
    // A result queue entry reads "index;member", with the 1-based index of the record.
    QCOMPARE(f->queues.BidResultsQueue(), QStringLiteral("3;alice"));
    QVERIFY(f->queues.sendBidResultsTimerActive());
    f->state.Downloading = true;
    // The second result is queued while the timer from the first still runs, restarting it.
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("7007"), QStringLiteral("bob")));

    // Won and lost alike; no trailing separator.
    QCOMPARE(f->queues.BidResultsQueue(), QStringLiteral("3;alice;7;bob"));
    // The second result started the wait again: one mail run for both.
    QCOMPARE(send.count(), 0);
    QVERIFY(send.wait(5000));
    // The extra short wait would let a second timer firing show in the count.
    QTest::qWait(100);
    QCOMPARE(send.count(), 1);
    QVERIFY(!f->queues.sendBidResultsTimerActive());
    // The row shows room for the mail picture before the bid count.
    f->grid.rebuild(QStringLiteral("General"));
    // The three leading spaces leave room for the mail picture that a queued result shows in the
    // bids column.
    QCOMPARE(f->grid.cell(f->grid.rowOf(alice), BidsColumn).text, QStringLiteral("   4"));
}

void TestResults::shutdownWithoutMail()
{
    // NotifyFlags "2" asks for a shutdown after the result without queuing a mail.
    const int i = placedItem(QStringLiteral("4512345678"), QStringLiteral("bob"), QStringLiteral("bob"),
                             QStringLiteral("2"));
    f->state.Downloading = true;
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), QStringLiteral("bob")));

    QCOMPARE(f->items[i].BidStatus, SnipeStatus::Completed);
    QVERIFY(f->queues.bidResultsEmpty());
    QVERIFY(!f->queues.sendBidResultsTimerActive());
    QCOMPARE(f->queues.ShutdownAfterResults, 1);
    // The next tick starts the countdown, once.
    QVERIFY(f->queues.takeShutdownDue());
    QCOMPARE(f->queues.ShutdownAfterResults, 0);
    QVERIFY(!f->queues.takeShutdownDue());

    // With a mail waiting the countdown waits for it.
    f->queues.ShutdownAfterResults = 1;
    f->queues.queueBidResult(i, {QStringLiteral("4512345678"), QStringLiteral("bob")});
    QVERIFY(!f->queues.takeShutdownDue());
    f->queues.clearBidResults();
    f->queues.restartSendBidResultsTimer();
    QVERIFY(!f->queues.takeShutdownDue());
    f->queues.stopSendBidResultsTimer();
    QVERIFY(f->queues.takeShutdownDue());
}

void TestResults::outbidQueueText()
{
    MailQueues q;
    q.queueOutbid(4, {QStringLiteral("44"), QStringLiteral("alice")});
    q.queueOutbid(9, {QStringLiteral("99"), QStringLiteral("alice")});
    // Unlike the result queue, each outbid entry ends with its separator, trailing one included.
    QCOMPARE(q.OutbidQueue(), QStringLiteral("4;alice;9;alice;"));
    q.queueOutbid(2, {QStringLiteral("22"), QStringLiteral("superalice")});
    // Handled entries read index;Null; and only the member's own entries are marked.
    q.markOutbidsHandled(QStringLiteral("alice"));
    QCOMPARE(q.OutbidQueue(), QStringLiteral("4;Null;9;Null;2;superalice;"));
    q.clearOutbids();
    QCOMPARE(q.OutbidQueue(), QString());
    QVERIFY(q.outbidsEmpty());
}

void TestResults::listChangedDuringTheRead()
{
    const int i = placedItem(QStringLiteral("4512345678"), QStringLiteral("bob"), QStringLiteral("bob"),
                             QStringLiteral("1"));
    // The item is the first record, so the insertions below come before it.
    QCOMPARE(i, 1);
    Knob slow;
    slow.host = QStringLiteral("item");
    // The page arrives 300 ms late, so the insertion timed at 100 ms lands while UpdateBid waits
    // for it.
    slow.delayMs = 300;
    f->site.addKnob(slow);
    // While the page comes in, two items are put before it.
    QTimer::singleShot(100, [this] {
        auto &records = f->items.records();
        // Both inserts go in at index 1, which moves the item from index 1 to index 3.
        records.insert(1, f->record(QStringLiteral("1")));
        records.insert(1, f->record(QStringLiteral("2")));
    });
    f->state.Downloading = true;
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), QStringLiteral("bob")));

    QCOMPARE(f->items.ItemCount(), 3);
    QCOMPARE(f->items[3].ItemNumber, QStringLiteral("4512345678"));
    QCOMPARE(f->items[3].BidStatus, SnipeStatus::Completed);
    QCOMPARE(f->items[3].HighBidder, QStringLiteral("bob"));
    for (int k : {1, 2})
        QCOMPARE(f->items[k].BidStatus, QString());
    // The mail entry names the item where it is now, and can find it again later.
    QCOMPARE(f->queues.BidResultsQueue(), QStringLiteral("3;bob"));
    f->items.removeAt(1);
    // After one record before it is removed, currentIndex finds the queued item at 2 instead of
    // the stale 3.
    QCOMPARE(MailQueues::currentIndex(f->items, f->queues.bidResults().first()), 2);
}

void TestResults::itemGoneDuringTheRead()
{
    placedItem(QStringLiteral("4512345678"), QStringLiteral("bob"));
    f->add(f->record(QStringLiteral("1")));
    Knob slow;
    slow.host = QStringLiteral("item");
    slow.delayMs = 300;
    f->site.addKnob(slow);
    // The placed item itself, at index 1, is removed while its page is delayed.
    QTimer::singleShot(100, [this] { f->items.removeAt(1); });
    // The expected list is the current one minus the removed item: the other record must come out
    // unchanged.
    const QVector<AuctionItem> after = [&] {
        QVector<AuctionItem> r = f->items.records();
        r.removeAt(1);
        return r;
    }();
    f->state.Downloading = true;
    QCoro::waitFor(f->results.UpdateBid(QStringLiteral("4512345678"), QStringLiteral("bob")));

    // With its item gone the read writes nothing, queues no mail and still clears Downloading.
    QCOMPARE(f->items.records(), after); // nothing written anywhere
    QVERIFY(!f->state.Downloading);
    QVERIFY(f->queues.bidResultsEmpty());
}

// The test needs an event loop for the site's delays, the single-shot timers and the mail timer,
// but no GUI.
QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"

/*
 * Tests the decoding of an item's alarm word, the scan that fires due alarms, and the row flash
 * that follows. AlarmWindow builds a two-category window whose ItemAlarms shares the window's
 * state, item list and grid, so a scan's effects are read back through the saved item file, the
 * grid and the host port. Each flash test runs scan() first; flash() has work only after a fire
 * has switched the grid's FlashOn on, and each call is then one step of the flash.
 */
#include "GridFixture.h"

#include "common/SettingKeys.h"
#include "core/AlarmWord.h"
#include "itemlist/ItemAlarms.h"
#include "support/StoredItem.h"

#include <QSignalSpy>
#include <QTest>

using namespace fixture;

namespace {
struct AlarmWindow : Window
{
    // Built as a member initializer, so it binds to the base Window's objects, which are
    // constructed before any member of this struct.
    ItemAlarms alarms{state, *items, *remaining, *interaction, *grid};

    explicit AlarmWindow(const QList<AuctionItem> &list)
        : Window({{QStringLiteral("General"), QStringLiteral("1")}, {QStringLiteral("Other"), QStringLiteral("1")}},
                 list)
    {
        // With the sound option on, flashSequence expects one sound on each alarm-coloured step.
        Keys::Options::Sound.set(settings, true);
        // Saves the starting list, so the stored records read back after a scan begin from these
        // items.
        items->Save_Auction_Items(false);
    }
};

// An item whose end is endsIn seconds away and which carries the given alarm word.
AuctionItem withAlarm(const QString &number, const QString &category, qint64 endsIn, const QString &word)
{
    AuctionItem r = item(number, category, endsIn);
    r.AlarmWord = word;
    return r;
}
} // namespace

// The alarm word, the scan of the one-second tick and the row flash.
class TestItemAlarms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void decode_data();
    void decode();
    void fires_data();
    void fires();
    void lastOfSeveralFlashesAndScanWaitsWhileBusy();
    void flashSequence();
};

// The rows fit a word read as a number whose high byte is the minutes and whose low bits are
// flags. For example, 1287 = 5×256 + 7 sets all three flags, and 2565 = 10×256 + 5 sets the
// bid-count flag (1) and the armed flag (4). 15362 = 60×256 + 2 sets the high-bid flag alone. 3840
// = 15×256 has minutes but no flag, so it is no alarm; 70000 is over 65535, and letters are no
// number.
void TestItemAlarms::decode_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("isAlarm");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("bidCount");
    QTest::addColumn<bool>("highBid");
    QTest::addColumn<bool>("on");
    QTest::newRow("empty") << "" << false << 0 << false << false << false;
    QTest::newRow("minutes, no bit") << "3840" << false << 0 << false << false << false;
    QTest::newRow("5 minutes, all") << "1287" << true << 5 << true << true << true;
    QTest::newRow("10 minutes, count and end") << "2565" << true << 10 << true << false << true;
    QTest::newRow("fired: end bit gone") << "2561" << true << 10 << true << false << false;
    QTest::newRow("high bid only") << "15362" << true << 60 << false << true << false;
    QTest::newRow("letters") << "abc" << false << 0 << false << false << false;
    QTest::newRow("past 16 bits") << "70000" << false << 0 << false << false << false;
}

// Each decoded field is checked. For real alarms, encodeAlarm must rebuild the same word, so
// decoding and encoding stay inverse. Non-alarm rows skip this because several words decode to the
// same empty result.
void TestItemAlarms::decode()
{
    QFETCH(QString, word);
    QFETCH(bool, isAlarm);
    QFETCH(int, minutes);
    QFETCH(bool, bidCount);
    QFETCH(bool, highBid);
    QFETCH(bool, on);
    const AlarmDecode d = Decode_Alarm(word);
    QCOMPARE(d.isAlarm, isAlarm);
    QCOMPARE(d.AlarmMinutes, minutes);
    QCOMPARE(d.AlarmBidCnt, bidCount);
    QCOMPARE(d.AlarmHighBidAmt, highBid);
    QCOMPARE(d.AlarmOn, on);
    if (isAlarm)
        QCOMPARE(QString::number(encodeAlarm(minutes, bidCount, highBid, on)), word);
}

// An alarm fires when fewer than minutes×60 seconds remain and the item has not ended: with 5
// minutes, 300 seconds left still waits and 299 fires. Firing clears the armed flag (4), so 1287
// becomes 1283 and 2565 becomes 2561; an ended item or an unarmed word keeps its word.
void TestItemAlarms::fires_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("wordAfter"); // as the item file keeps it after the tick
    QTest::newRow("5 min, 301 s left: not yet") << "1287" << qint64(301) << "1287";
    QTest::newRow("5 min, 300 s left: not yet") << "1287" << qint64(300) << "1287";
    QTest::newRow("5 min, 299 s left: fires") << "1287" << qint64(299) << "1283";
    QTest::newRow("10 min, 1 s left: fires") << "2565" << qint64(1) << "2561";
    QTest::newRow("ended: never") << "2565" << qint64(-5) << "2565";
    QTest::newRow("not armed") << "2561" << qint64(10) << "2561";
    QTest::newRow("no alarm") << "" << qint64(10) << "";
}

void TestItemAlarms::fires()
{
    QFETCH(QString, word);
    QFETCH(qint64, secondsLeft);
    QFETCH(QString, wordAfter);
    // Item 100000001 sits in "General" with no alarm, so a fire has to move the grid to "Other" to
    // show item 100000002.
    AlarmWindow w({item(QStringLiteral("100000001"), QStringLiteral("General"), 3600),
                   withAlarm(QStringLiteral("100000002"), QStringLiteral("Other"), secondsLeft, word)});
    QSignalSpy fired(&w.alarms, &ItemAlarms::alarmFired);

    // A row fires exactly when its word is expected to change.
    const bool fires = wordAfter != word;
    QCOMPARE(w.alarms.scan(), fires ? 1 : 0);
    QCOMPARE(fired.count(), fires ? 1 : 0);
    // Pending saves are flushed first, so the stored record shows the cleared flag.
    QVERIFY(w.items->flushSaves());
    QCOMPARE(storedItem(w.paths, QStringLiteral("100000002")).AlarmWord, wordAfter);
    QCOMPARE(w.grid->FlashOn, fires);
    if (fires) {
        // The grid went to the item's category and row.
        QCOMPARE(w.shownNumbers(), QStringList{QStringLiteral("100000002")});
        // After the switch the fired item is the only row shown, so the flash row is 1.
        QCOMPARE(w.grid->FlashRow, 1);
        QCOMPARE(w.port.numBox, QStringLiteral("100000002"));
    }
    // Once only.
    QCOMPARE(w.alarms.scan(), 0);
}

// Both items hold armed 5-minute alarms (1284 = 5×256 + 4) and are already inside their window. A
// scan returns 0 while a download runs or a bid is imminent, and the words are left for a later
// scan. Once both flags are clear, both alarms fire and both words become 1280. The grid ends on
// the last one fired, item 100000002 in "Other".
void TestItemAlarms::lastOfSeveralFlashesAndScanWaitsWhileBusy()
{
    AlarmWindow w({withAlarm(QStringLiteral("100000001"), QStringLiteral("General"), 100, QStringLiteral("1284")),
                   withAlarm(QStringLiteral("100000002"), QStringLiteral("Other"), 200, QStringLiteral("1284"))});
    w.state.Downloading = true;
    QCOMPARE(w.alarms.scan(), 0);
    w.state.Downloading = false;
    w.state.BidImminent = true;
    QCOMPARE(w.alarms.scan(), 0);
    w.state.BidImminent = false;

    QCOMPARE(w.alarms.scan(), 2);
    QVERIFY(w.items->flushSaves());
    QCOMPARE(storedItem(w.paths, QStringLiteral("100000001")).AlarmWord, QStringLiteral("1280"));
    QCOMPARE(storedItem(w.paths, QStringLiteral("100000002")).AlarmWord, QStringLiteral("1280"));
    QCOMPARE(w.shownNumbers(), QStringList{QStringLiteral("100000002")});
    QCOMPARE(w.port.numBox, QStringLiteral("100000002"));
}

// After one fire, each flash() on a one-second clock step is one flash step. The 20 steps
// alternate the alarm colour (even steps) with the row's own colour, and the sound plays on the 10
// alarm steps; FlashOn then goes off.
void TestItemAlarms::flashSequence()
{
    AlarmWindow w({withAlarm(QStringLiteral("100000001"), QStringLiteral("General"), 100, QStringLiteral("1284"))});
    QCOMPARE(w.alarms.scan(), 1);
    const quint32 own = w.grid->FlashRowColor;
    const quint32 alarm = w.grid->colors.ColorOutBid;
    QVERIFY(own != alarm);

    // One tick a second on the manual clock: alarm colour with the sound, then the row's own colour.
    QList<quint32> colours;
    int ticks = 0;
    // The 30-tick cap only stops a flash that never ends; the count must come out at exactly 20.
    while (w.grid->FlashOn && ticks < 30) {
        w.clock.advanceMs(1000);
        w.alarms.flash();
        // Row 1's title column, the cell the flash colours.
        colours.append(w.grid->cellBackground(1, ItemGridData::TitleColumn));
        ++ticks;
    }
    QCOMPARE(ticks, 20);
    for (int k = 0; k < 20; ++k)
        QCOMPARE(colours.at(k), k % 2 == 0 ? alarm : own);
    // The alarm icon's column never flashes.
    QCOMPARE(w.grid->cellBackground(1, ItemGridData::AlarmColumn) == alarm, false);
    QCOMPARE(w.port.sounds, QStringList(10, QStringLiteral("ClockAlarmx1")));
    // Further ticks leave the row alone.
    w.alarms.flash();
    QCOMPARE(w.grid->cellBackground(1, ItemGridData::TitleColumn), own);
    QCOMPARE(w.port.sounds.size(), 10);
}

QTEST_GUILESS_MAIN(TestItemAlarms)
#include "tst_itemalarms.moc"

/*
 * Tests ItemOrder's end-time sort and number lookup, and the interaction's SelectItem, which
 * switches category and prepares the row flash. Windows are built with itemsEnding, so item
 * numbers give each item's starting position and the expected order follows from the end times
 * alone. Sort_Auction_Items reorders the window's shared item list in place and leaves the header
 * record as it was.
 */
#include "core/ItemOrder.h"
#include "itemlist/GridFixture.h"

#include <QTest>

using namespace fixture;
using enum ItemGridData::Column;

namespace {
// Items "1".."n" with the given end offsets (a huge offset stands for an unreadable end time).
constexpr qint64 kUnreadable = 1LL << 40;
// Items alternate "General" (1, 3, …) and "Other" (2, 4, …). The kUnreadable offset is replaced by
// end offset 0 plus an EndTime text that is not a time.
QList<AuctionItem> itemsEnding(const QList<qint64> &ends)
{
    QList<AuctionItem> out;
    for (int i = 0; i < ends.size(); ++i) {
        AuctionItem r = item(QString::number(i + 1), i % 2 ? QStringLiteral("Other") : QStringLiteral("General"),
                             ends[i] == kUnreadable ? 0 : ends[i]);
        if (ends[i] == kUnreadable)
            r.EndTime = QStringLiteral("whenever");
        out.append(r);
    }
    return out;
}
} // namespace

class TestItemOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }

    // The sort is by end time, ascending and stable. Equal ends {500,100,500,100} give 2,4,1,3,
    // keeping 2 before 4 and 1 before 3. Past ends are negative offsets, so -3000 leads.
    // Unreadable ends go after every readable one and keep their relative order: {U,50,U,10} gives
    // 4,2,1,3.
    void sort_data()
    {
        QTest::addColumn<QList<qint64>>("ends");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("reversed") << QList<qint64>{300, 200, 100} << QStringList{"3", "2", "1"};
        QTest::newRow("equal ends keep their order")
            << QList<qint64>{500, 100, 500, 100} << QStringList{"2", "4", "1", "3"};
        QTest::newRow("ended items first, in end order")
            << QList<qint64>{60, -10, 5, -3000} << QStringList{"4", "2", "3", "1"};
        QTest::newRow("unreadable end last, in place among its kind")
            << QList<qint64>{kUnreadable, 50, kUnreadable, 10} << QStringList{"4", "2", "1", "3"};
        QTest::newRow("days apart") << QList<qint64>{3 * 86400, 86400 + 1, 86400} << QStringList{"3", "2", "1"};
    }
    void sort()
    {
        QFETCH(QList<qint64>, ends);
        QFETCH(QStringList, order);
        Window w({{"General", "1"}, {"Other", "0"}}, itemsEnding(ends));
        ItemOrder(w.state, *w.items, *w.remaining).Sort_Auction_Items();
        // Each title must still match its number, so whole records moved rather than single
        // fields.
        QCOMPARE(w.numbers(), order);
        // The records moved whole.
        for (int i = 1; i <= w.items->ItemCount(); ++i)
            QCOMPARE((*w.items)[i].Title, QStringLiteral("Title ") + (*w.items)[i].ItemNumber);
    }

    void sortedListAndHeaderUntouched()
    {
        // An already sorted list comes out equal record for record. The header's Title is set so
        // that a sort which rewrote the header would show it.
        Window w({{"General", "1"}}, itemsEnding({10, 20, 30}));
        w.items->header().Title = QStringLiteral("header leftover");
        const QVector<AuctionItem> before = w.items->records();
        ItemOrder(w.state, *w.items, *w.remaining).Sort_Auction_Items();
        QCOMPARE(w.items->records(), before);
        // A list that needed sorting also keeps its header record.
        Window v({{"General", "1"}}, itemsEnding({30, 10}));
        v.items->header().Title = QStringLiteral("header leftover");
        ItemOrder(v.state, *v.items, *v.remaining).Sort_Auction_Items();
        QCOMPARE(v.items->header().Title, QStringLiteral("header leftover"));
    }

    // The order follows the end as time goes on: a re-timed item moves to its place.
    void sortAfterEndTimeChange()
    {
        Window w({{"General", "1"}}, itemsEnding({10, 20, 30}));
        // One ItemOrder is reused. After item 1 is re-timed to 25, the next sort places it between
        // 2 (ends at 20) and 3 (ends at 30).
        ItemOrder order(w.state, *w.items, *w.remaining);
        order.Sort_Auction_Items();
        (*w.items)[1].EndTime = endText(25);
        order.Sort_Auction_Items();
        QCOMPARE(w.numbers(), (QStringList{"2", "1", "3"}));
    }

    // FindItemIndex returns the 1-based position of an exact number match, the lower one when a
    // number is listed twice, and 0 when absent. An empty number is matched like any other, so it
    // is found only if listed.
    void findItemIndex_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("index");
        QTest::newRow("found") << QStringList{"11", "22", "33"} << "22" << 2;
        QTest::newRow("listed twice: the lower") << QStringList{"11", "22", "22"} << "22" << 2;
        QTest::newRow("absent") << QStringList{"11", "22"} << "2" << 0;
        QTest::newRow("exact, no prefix") << QStringList{"1234"} << "123" << 0;
        QTest::newRow("empty number") << QStringList{"11"} << "" << 0;
        QTest::newRow("empty number listed") << QStringList{"11", ""} << "" << 2;
        QTest::newRow("empty list") << QStringList{} << "11" << 0;
    }
    void findItemIndex()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QString, wanted);
        QFETCH(int, index);
        QList<AuctionItem> list;
        for (const QString &n : numbers)
            list.append(item(n, "General", 100));
        Window w({{"General", "1"}}, list);
        QCOMPARE(ItemOrder(w.state, *w.items, *w.remaining).FindItemIndex(wanted), index);
    }

    void selectItemSwitchesCategoryAndPreparesFlash()
    {
        // Item 4 gets a bid and a high bidder, and the test expects ColorBid as its row colour and
        // as the flash colour.
        QList<AuctionItem> list = itemsEnding({100, 200, 300, 400}); // 1,3 General; 2,4 Other
        list[3].MyBid = QStringLiteral("50.00");                     // item 4 gets a coloured row
        list[3].HighBidder = QStringLiteral("leader");
        Window w({{"General", "1"}, {"Other", "0"}}, list);
        QCOMPARE(w.categories->currentName(), QStringLiteral("General"));
        // SelectItem switches to "Other" and selects item 4 at row 2. It also fills the host
        // fields and records the flash row and colour, with FlashCount 0 and FlashOn still off.
        QVERIFY(w.interaction->SelectItem(QStringLiteral("Other"), 4));
        QCOMPARE(w.categories->currentName(), QStringLiteral("Other"));
        QCOMPARE(w.shownNumbers(), (QStringList{"2", "4"}));
        QCOMPARE(w.grid->SelectedRow, 2);
        QCOMPARE(w.grid->Row(), 2);
        QCOMPARE(w.grid->Col(), int(ItemGridData::TitleColumn));
        QCOMPARE(w.host.numBox, QStringLiteral("4"));
        QCOMPARE(w.host.highBidder, QStringLiteral("High Bidder: leader"));
        QCOMPARE(w.grid->FlashRow, 2);
        QCOMPARE(w.grid->FlashRowColor, w.grid->colors.ColorBid);
        QCOMPARE(w.grid->FlashCount, 0);
        QVERIFY(!w.grid->FlashOn); // the tick switches it on

        // The tick's flash: 20 steps, the alarm colour on every other one, ending on the row's own.
        w.grid->FlashOn = true;
        // flashStep returns true on alarm-coloured steps. The 25-step cap only stops a flash that
        // never ends. The expected result is 20 steps, 10 of them in the alarm colour, ending on
        // ColorBid while the alarm column keeps the grid colour.
        int alarms = 0;
        for (int step = 0; step < 25 && w.grid->FlashOn; ++step) {
            if (w.grid->flashStep()) {
                ++alarms;
                QCOMPARE(w.grid->cellBackground(2, MyBidColumn), w.grid->colors.ColorOutBid);
            }
        }
        QCOMPARE(alarms, 10);
        QCOMPARE(w.grid->FlashCount, 20);
        QCOMPARE(w.grid->cellBackground(2, MyBidColumn), w.grid->colors.ColorBid);
        QCOMPARE(w.grid->cellBackground(2, AlarmColumn), w.grid->colors.ColorGrid);
    }

    void selectItemBusyOrWithoutRow()
    {
        Window w({{"General", "1"}, {"Other", "0"}}, itemsEnding({100, 200}));
        // While items are updating, SelectItem refuses with the busy status and changes neither
        // the category nor the flash.
        w.state.UpdatingItems = true;
        QVERIFY(!w.interaction->SelectItem(QStringLiteral("Other"), 2));
        QCOMPARE(w.ui.status(), QStringLiteral("Busy, Download In Progress...."));
        QCOMPARE(w.categories->currentName(), QStringLiteral("General"));
        QCOMPARE(w.grid->FlashRow, 0);
        w.state.UpdatingItems = false;

        // An index no row shows: the category still switches, nothing else changes.
        w.grid->SelectedRow = 1;
        // Item 2 is in "Other", so no "General" row holds it: SelectItem returns false and leaves
        // the selected row and flash row alone.
        QVERIFY(!w.interaction->SelectItem(QStringLiteral("General"), 2));
        QCOMPARE(w.grid->SelectedRow, 1);
        QCOMPARE(w.grid->FlashRow, 0);
    }
};

QTEST_GUILESS_MAIN(TestItemOrder)
#include "tst_itemorder.moc"

/*
 * Checks ItemGridModel, the Qt model that shows the item grid's cells, by comparing what it
 * reports with what the grid itself holds. Each test builds a fixture Window with categories and
 * items and wraps its grid in a model. It then fills the grid through the interaction object's
 * Load_ItemGrid and reads back display text, pictures, backgrounds, foregrounds, alignment,
 * headers and flags. The model is always built before the load so that it sees the load's changes.
 * Model rows are 0-based while grid cells use 1-based rows, so model row 0 is compared with grid
 * row 1 throughout.
 */
#include "itemlist/GridFixture.h"
#include "itemlist/ui/ItemGridModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace fixture;

namespace {
// Each enumerator names one variation that state() applies to the base item; the data table stores
// it as an int and rowOfAnItem casts it back.
enum Change { None, MyBid, Intelli, Leader, PriceAtSnipe, NoBidsYet, Reserve, Notify, Alarm, Changes, Ended, Final,
              Foreign, Unreadable };

// Builds item 4000 in General with 2 * 3600 + 120 = 7320 seconds left, which gives the expected
// time text " 2 Hours  2 Mins", and a current bid of "US 10.00". It then changes only the fields
// of the chosen case, so each data row differs from "no snipe" in one group of fields.
AuctionItem state(Change c)
{
    AuctionItem r = item("4000", "General", 2 * 3600 + 120);
    r.CurBid = QStringLiteral("US 10.00");
    switch (c) {
    case None: break;
    case MyBid: r.MyBid = QStringLiteral("1,250.00"); break;
    case Intelli:
        r.MyBid = QStringLiteral("12.00");
        r.IntelliBidFlag = 1;
        break;
    case Leader:
        r.MyBid = QStringLiteral("5.00");
        // The "member leads" row expects the G background, so the grid must treat a high bidder
        // that differs from the member only in letter case as the member.
        r.HighBidder = r.ItemUserID.toUpper(); // the same member in other letters
        break;
    case PriceAtSnipe: r.MyBid = QStringLiteral("10.00"); break;
    case NoBidsYet:
        r.MyBid = QStringLiteral("8.00");
        r.NumBids = QStringLiteral("0");
        break;
    case Reserve: r.ReserveFlag = 1; break;
    case Notify: r.NotifyFlags = QStringLiteral("3"); r.MyBid = QStringLiteral("20.00"); break;
    case Alarm: r.AlarmWord = QStringLiteral("1287"); break;
    case Changes: r.ChangeFlags = QStringLiteral("7"); r.MyBid = QStringLiteral("20.00"); break;
    // Sixty seconds past its end, the item shows "Closed". The data row expects the change colour
    // O to stay on the bids and high bid columns but leave the time column.
    case Ended: r.EndTime = endText(-60); r.ChangeFlags = QStringLiteral("7"); break;
    case Final: r.EndTime = endText(-60); r.FinalFlag = QStringLiteral("1"); break;
    case Foreign:
        r.CurBid = QStringLiteral("EUR 1.234,56");
        r.MyBid = QStringLiteral("1,234.50");
        break;
    // The "unreadable end time" row expects "Closed", the same text as an ended item.
    case Unreadable: r.EndTime = QStringLiteral("next week"); break;
    }
    return r;
}
} // namespace

class TestItemGridModel : public QObject
{
    Q_OBJECT
private slots:
    // Fixing the zone and language keeps the expected time texts and words in the data table
    // independent of the machine that runs the tests.
    void initTestCase() { useUtcAndEnglish(); }

    // One row per item state: what the cells say, which pictures they carry and how they are coloured.
    void rowOfAnItem_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("decimal"); // the user's separators
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("pictures");      // columns 0, 2, 4, 5
        QTest::addColumn<QList<quint32>>("background"); // columns 0, 1, 3, 4, 6
        // These are the per-cell colour numbers the grid stores. rowOfAnItem checks each one
        // against the grid and checks the model's colour against windowsColor of the same number.
        const quint32 W = 16777215, Y = 65535, C = 16776960, G = 65280, R = 255, O = 33023;
        // Matches the 7320 seconds left that state() gives every running item.
        const QString t = QStringLiteral(" 2 Hours  2 Mins");
        // The texts list covers all eight columns in order, starting with the empty alarm column.
        // The pictures and backgrounds follow the column lists given in the column comments above.
        QTest::newRow("no snipe") << int(None) << "." << QStringList{"", "4000", "Title 4000", t, "1", "", "US 10.00", "5.00"}
                                  << QList<int>{0, 0, 0, 0} << QList<quint32>{W, W, W, W, W};
        QTest::newRow("snipe above the price") << int(MyBid) << "."
                                               << QStringList{"", "4000", "Title 4000", t, "1", "1,250.00", "US 10.00", "5.00"}
                                               << QList<int>{0, 0, 0, 0} << QList<quint32>{W, Y, Y, Y, Y};
        QTest::newRow("IntelliBid item") << int(Intelli) << "." << QStringList{"", "4000", "Title 4000", t, "1", "12.00", "US 10.00", "5.00"}
                                         << QList<int>{0, 0, 0, 0} << QList<quint32>{W, C, C, C, C};
        QTest::newRow("member leads") << int(Leader) << "." << QStringList{"", "4000", "Title 4000", t, "1", "5.00", "US 10.00", "5.00"}
                                      << QList<int>{0, 0, 0, 0} << QList<quint32>{W, G, G, G, G};
        QTest::newRow("price reached the snipe") << int(PriceAtSnipe) << "."
                                                 << QStringList{"", "4000", "Title 4000", t, "1", "10.00", "US 10.00", "5.00"}
                                                 << QList<int>{0, 0, 0, 0} << QList<quint32>{W, R, R, R, R};
        // The current bid of 10.00 is above the snipe of 8.00, but with no bids yet the row keeps
        // the Y background instead of the R that "price reached the snipe" gets.
        QTest::newRow("start price above the snipe, no bids") << int(NoBidsYet) << "."
                                                              << QStringList{"", "4000", "Title 4000", t, "0", "8.00", "US 10.00", "5.00"}
                                                              << QList<int>{0, 0, 0, 0} << QList<quint32>{W, Y, Y, Y, Y};
        // The title gains leading spaces together with picture 21, which leaves room for the
        // picture before the text.
        QTest::newRow("reserve not met") << int(Reserve) << "." << QStringList{"", "4000", "   Title 4000", t, "1", "", "US 10.00", "5.00"}
                                         << QList<int>{0, 21, 0, 0} << QList<quint32>{W, W, W, W, W};
        // The bids and My Bid texts gain the same indent as the pictures 23 and 22 that appear in
        // those columns.
        QTest::newRow("mail and shut down") << int(Notify) << "."
                                            << QStringList{"", "4000", "Title 4000", t, "   1", "   20.00", "US 10.00", "5.00"}
                                            << QList<int>{0, 0, 23, 22} << QList<quint32>{W, Y, Y, Y, Y};
        QTest::newRow("alarm") << int(Alarm) << "." << QStringList{"", "4000", "Title 4000", t, "1", "", "US 10.00", "5.00"}
                               << QList<int>{11, 0, 0, 0} << QList<quint32>{W, W, W, W, W};
        QTest::newRow("changed end, bids and price") << int(Changes) << "."
                                                     << QStringList{"", "4000", "Title 4000", t, "1", "20.00", "US 10.00", "5.00"}
                                                     << QList<int>{0, 0, 0, 0} << QList<quint32>{W, Y, O, O, O};
        QTest::newRow("ended: the end mark no longer shows") << int(Ended) << "."
                                                             << QStringList{"", "4000", "Title 4000", "Closed", "1", "", "US 10.00", "5.00"}
                                                             << QList<int>{0, 0, 0, 0} << QList<quint32>{W, W, W, O, O};
        QTest::newRow("final state read") << int(Final) << "."
                                          << QStringList{"", "4000", "Title 4000", "Final Closing", "1", "", "US 10.00", "5.00"}
                                          << QList<int>{0, 0, 0, 0} << QList<quint32>{W, W, W, W, W};
        // With "," as the decimal separator the snipe "1,234.50" is shown as "1.234,50". The price
        // "EUR 1.234,56" is read as 1234.56, which is at or above 1234.50, so the row gets the
        // same R background as "price reached the snipe".
        QTest::newRow("user's separators") << int(Foreign) << ","
                                           << QStringList{"", "4000", "Title 4000", t, "1", "1.234,50", "EUR 1.234,56", "5.00"}
                                           << QList<int>{0, 0, 0, 0} << QList<quint32>{W, R, R, R, R};
        QTest::newRow("unreadable end time") << int(Unreadable) << "."
                                             << QStringList{"", "4000", "Title 4000", "Closed", "1", "", "US 10.00", "5.00"}
                                             << QList<int>{0, 0, 0, 0} << QList<quint32>{W, W, W, W, W};
    }
    void rowOfAnItem()
    {
        QFETCH(int, change);
        QFETCH(QString, decimal);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, pictures);
        QFETCH(QList<quint32>, background);
        // One category, General, marked "1"; the item from state() belongs to it, so it is shown.
        Window w(Cats{{"General", "1"}});
        w.state.DecimalSep = decimal;
        // The thousands separator is always the other of "," and ".", so the two separators never
        // coincide.
        w.state.ThousandsSep = decimal == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
        w.items->append(state(Change(change)));
        ItemGridModel model(*w.grid);
        w.interaction->Load_ItemGrid();
        // The grid always keeps an empty row below the last item, so one item gives two model
        // rows.
        QCOMPARE(model.rowCount(), 2); // the item and one empty row
        for (int c = 0; c < ItemGridData::Columns; ++c)
            QCOMPARE(model.index(0, c).data().toString(), texts[c]);
        const int picCols[] = {ItemGridData::AlarmColumn, ItemGridData::TitleColumn, ItemGridData::BidsColumn,
                               ItemGridData::MyBidColumn};
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(int(w.grid->cell(1, picCols[k]).picture), pictures[k]);
            // A cell has a decoration exactly when its picture number is not 0.
            QCOMPARE(model.index(0, picCols[k]).data(Qt::DecorationRole).isNull(), pictures[k] == 0);
        }
        const int bgCols[] = {ItemGridData::AlarmColumn, ItemGridData::ItemNumberColumn, ItemGridData::TimeColumn,
                              ItemGridData::BidsColumn, ItemGridData::HighBidColumn};
        for (int k = 0; k < 5; ++k) {
            QCOMPARE(w.grid->cellBackground(1, bgCols[k]), background[k]);
            QCOMPARE(model.index(0, bgCols[k]).data(Qt::BackgroundRole).value<QColor>(),
                     ItemGridModel::windowsColor(background[k]));
        }
        // The empty row below the items stays empty.
        QCOMPARE(model.index(1, 1).data().toString(), QString());
    }

    void layoutAndColours()
    {
        Window w(Cats{{"General", "1"}});
        // The colour options are read from the settings by colors.load, so they must be set before
        // that call.
        w.settings.setValue("Options", "ColorBid", "16711680"); // blue
        // A value that is not a number is expected to leave the white that column 0 shows below.
        w.settings.setValue("Options", "ColorGrid", "garbage");
        w.items->append(state(MyBid));
        w.grid->colors.load(&w.settings);
        ItemGridModel model(*w.grid);
        w.interaction->Load_ItemGrid();
        // Column 2 is the title; for an item with a snipe it takes the ColorBid background, and
        // its text is drawn in white.
        QCOMPARE(model.index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
        QCOMPARE(model.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
        QCOMPARE(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        // windowsColor takes the low byte as red, the next byte as green and the third as blue.
        // For example, 33023 has 255 in its low byte and 128 in the next, giving (255, 128, 0).
        QCOMPARE(ItemGridModel::windowsColor(255), QColor(255, 0, 0));
        QCOMPARE(ItemGridModel::windowsColor(33023), QColor(255, 128, 0));
        const QStringList headers{"A", "Item #", "Item Name", "Time Remaining", "Bids", "My Bid", "High Bid", "Shipping"};
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers[c]);
            // Columns 0, 1, 3 and 4 are centred and the rest are left aligned; every column is top
            // aligned.
            const bool centred = c == 0 || c == 1 || c == 3 || c == 4;
            QCOMPARE(model.index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                     centred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
        }
        QCOMPARE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable, Qt::ItemFlags());
    }

    void categoryFilterAndEndTimes()
    {
        // Item 2's category differs from "General" only in case, item 3 has ended and item 4 is in
        // the category marked "0".
        QList<AuctionItem> list{item("1", "General", 100), item("2", "general", 100), item("3", "General", -100),
                                item("4", "Other", 100)};
        Window w(Cats{{"General", "1"}, {"Other", "0"}}, list);
        ItemGridModel model(*w.grid);
        // Only items 1 and 3 are expected, so the category match is case-sensitive, the "0"
        // category is hidden and an ended item is still listed.
        QCOMPARE(w.shownNumbers(), (QStringList{"1", "3"}));
        QCOMPARE(w.grid->GridRowMap(), (QVector<int>{0, 1, 3}));
        // End times shown: running items show their end, ended ones keep the closed text.
        w.grid->setShowEndTime(1);
        w.interaction->Load_ItemGrid();
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Auction Ends"));
        QCOMPARE(model.index(0, 3).data().toString(), endText(100));
        QCOMPARE(model.index(1, 3).data().toString(), QStringLiteral("Closed"));
    }

    // The model passes on exactly the cells the tick wrote.
    void tickSignalsOnlyChangedCells()
    {
        QList<AuctionItem> list;
        // Odd items end in 100 + i seconds and even ones in whole days plus 1830 seconds. After
        // one second, only the short times are expected to get new text, because the long ones
        // show no seconds.
        for (int i = 1; i <= 6; ++i)
            list << item(QString::number(i), "General", i % 2 ? 100 + i : 86400 * i + 1830);
        Window w(Cats{{"General", "1"}}, list);
        ItemGridModel model(*w.grid);
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        w.clock.advanceMs(1000);
        // The tick returns how many cells it rewrote, and the model sends exactly one dataChanged
        // for each of them.
        QCOMPARE(w.grid->tickRemainingTimes(), 3);
        QCOMPARE(spy.size(), 3);
        for (const auto &args : spy) {
            const QModelIndex a = args[0].value<QModelIndex>(), b = args[1].value<QModelIndex>();
            // Each signal covers a single cell, never a range.
            QCOMPARE(a, b);
            QCOMPARE(a.column(), 3);
            QCOMPARE(a.row() % 2, 0); // items 1, 3, 5
        }
    }
};

QTEST_MAIN(TestItemGridModel)
#include "tst_itemgridmodel.moc"

#include "itemlist/GridFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace fixture;
using enum ItemGridData::Column;

namespace {
QList<AuctionItem> running(int n)
{
    QList<AuctionItem> out;
    for (int i = 1; i <= n; ++i)
        out.append(item(QString::number(i), "General", 1000 * i));
    return out;
}
} // namespace

class TestGridData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }

    void selection_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowSel");
        QTest::addColumn<int>("colSel");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rowAfter");
        QTest::addColumn<int>("rowSelAfter");
        // Columns: row | rowSel | colSel | first | last | kind | rowAfter | rowSelAfter
        // Five item rows; the grid has empty rows 6 to 9 below them; the title column current.
        QTest::newRow("one row") << 3 << 3 << int(TitleColumn) << 3 << 3 << 1 << 3 << 3;
        QTest::newRow("upwards from 7 to 3, left as made") << 7 << 3 << int(TitleColumn) << 3 << 5 << 2 << 3 << 5;
        QTest::newRow("up from 5 to 3") << 5 << 3 << int(TitleColumn) << 3 << 5 << 2 << 5 << 3;
        QTest::newRow("into the empty rows") << 3 << 8 << int(TitleColumn) << 3 << 5 << 2 << 3 << 5;
        QTest::newRow("from the last item into the empty rows") << 5 << 9 << int(TitleColumn) << 5 << 5 << 1 << 5 << 5;
        QTest::newRow("an empty row") << 7 << 7 << int(TitleColumn) << 0 << 0 << 0 << 7 << 7;
        QTest::newRow("only empty rows") << 6 << 8 << int(TitleColumn) << 0 << 0 << 0 << 6 << 8;
        QTest::newRow("header row") << 0 << 0 << int(TitleColumn) << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("several columns become one") << 2 << 4 << int(HighBidColumn) << 2 << 4 << 2 << 2 << 4;
    }
    void selection()
    {
        QFETCH(int, row);
        QFETCH(int, rowSel);
        QFETCH(int, colSel);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, kind);
        QFETCH(int, rowAfter);
        QFETCH(int, rowSelAfter);
        Window w(Cats{{"General", "1"}}, running(5));
        w.grid->fitRows(10);
        QCOMPARE(w.grid->Rows(), 10);
        w.grid->setCurrentCell(row, TitleColumn);
        w.grid->setSelectionEnd(rowSel, colSel);
        w.grid->Get_GridSelection();
        QCOMPARE(w.grid->SelFirstRow, first);
        QCOMPARE(w.grid->SelLastRow, last);
        QCOMPARE(w.grid->SelKind, kind);
        QCOMPARE(w.grid->Row(), rowAfter);
        QCOMPARE(w.grid->RowSel(), rowSelAfter);
        QCOMPARE(w.grid->ColSel(), int(TitleColumn));
    }

    void rowsAndRestore()
    {
        Window w(Cats{{"General", "1"}}, running(5));
        // The rebuild leaves one empty row; the window may ask for more, never fewer than the items.
        QCOMPARE(w.grid->Rows(), 7);
        w.grid->fitRows(20);
        QCOMPARE(w.grid->Rows(), 20);
        w.grid->fitRows(4);
        QCOMPARE(w.grid->Rows(), 20);
        QCOMPARE(w.grid->cell(12, ItemNumberColumn).text, QString());
        // The restore row is made current after a rebuild; 0 or less means row 1; past the items the last.
        for (const auto &[restore, current] : {std::pair{3, 3}, {0, 1}, {-2, 1}, {9, 5}}) {
            w.grid->GridRestoreRow = restore;
            w.interaction->Load_ItemGrid();
            QCOMPARE(w.grid->Row(), current);
            QCOMPARE(w.grid->Col(), int(TitleColumn));
            QCOMPARE(w.grid->SelectedRow, current);
            QCOMPARE(w.host.numBox, QString::number(current));
        }
    }

    // The one-second tick writes a time cell only when its text changes, and only those cells.
    void tickWritesOnlyChangedCells()
    {
        QList<AuctionItem> list;
        list << item("1", "General", 10 * 86400 + 1830) << item("2", "General", 3 * 3600 + 1830) << item("3", "General", 150)
             << item("4", "General", 90);
        Window w(Cats{{"General", "1"}}, list);
        QSignalSpy spy(w.grid.get(), &ItemGridData::cellsChanged);
        QCOMPARE(w.grid->tickRemainingTimes(), 0);
        QCOMPARE(spy.size(), 0);
        w.clock.advanceMs(1000);
        QCOMPARE(w.grid->tickRemainingTimes(), 2); // the two rows showing seconds
        QCOMPARE(spy.size(), 1);                   // rows 3 and 4 as one run
        QCOMPARE(spy.first(), (QVariantList{3, 3, 4, 3}));
        QCOMPARE(w.grid->cell(3, TimeColumn).text, QStringLiteral(" 2 Mins  29 Secs"));
        QCOMPARE(w.grid->cell(4, TimeColumn).text, QStringLiteral(" 1 Min  29 Secs"));
        // A cell changed by someone else is set right on the next tick.
        w.grid->setCellText(2, TimeColumn, (*w.items)[2].EndTime);
        spy.clear();
        QCOMPARE(w.grid->tickRemainingTimes(), 1);
        QCOMPARE(w.grid->cell(2, TimeColumn).text, QStringLiteral(" 3 Hours  30 Mins"));
        // While end times are shown the tick leaves the column alone.
        w.grid->setShowEndTime(1);
        QCOMPARE(w.grid->cell(3, TimeColumn).text, (*w.items)[3].EndTime);
        w.clock.advanceMs(5000);
        QCOMPARE(w.grid->tickRemainingTimes(), 0);
        QCOMPARE(w.grid->headerText(TimeColumn), QStringLiteral("Auction Ends"));
        w.grid->setShowEndTime(0);
        QCOMPARE(w.grid->cell(3, TimeColumn).text, QStringLiteral(" 2 Mins  24 Secs"));
        QCOMPARE(w.grid->headerText(TimeColumn), QStringLiteral("Time Remaining"));
        // Items ending: the closed text.
        w.clock.advanceMs(100 * 1000);
        w.grid->tickRemainingTimes();
        QCOMPARE(w.grid->cell(4, TimeColumn).text, QStringLiteral("Closed"));
    }

    // A redraw of one item's row shows what a rebuild would, pictures taken away as well as given.
    void redrawItemDrawsTheRowFromTheRecord()
    {
        QList<AuctionItem> list = running(3);
        list[1].NotifyFlags = QStringLiteral("3");
        list[1].ReserveFlag = 1;
        Window w(Cats{{"General", "1"}}, list);
        auto rowTexts = [&](int r) {
            QStringList out;
            for (int c = 0; c < ItemGridData::Columns; ++c)
                out << w.grid->cell(r, c).text + QLatin1Char('/') + QString::number(w.grid->cell(r, c).picture);
            return out;
        };
        const QStringList other = rowTexts(3);
        AuctionItem &changed = (*w.items)[2];
        changed.Title = QStringLiteral("New title");
        changed.NumBids = QStringLiteral("4");
        changed.CurBid = QStringLiteral("US 12.00");
        changed.NotifyFlags = QStringLiteral("0");
        changed.ReserveFlag = 0;
        changed.AlarmWord = QStringLiteral("1287");
        QSignalSpy spy(w.grid.get(), &ItemGridData::cellsChanged);
        QCOMPARE(w.grid->redrawItem(2), 2);
        QVERIFY(!spy.isEmpty());
        const QStringList redrawn = rowTexts(2);
        QCOMPARE(redrawn[TitleColumn], QStringLiteral("New title/0"));
        QCOMPARE(redrawn[BidsColumn], QStringLiteral("4/0"));
        QCOMPARE(redrawn[AlarmColumn], QStringLiteral("/%1").arg(int(ItemGridData::AlarmPicture)));
        QCOMPARE(rowTexts(3), other);
        w.grid->rebuild(QStringLiteral("General"));
        QCOMPARE(rowTexts(2), redrawn);
        // An item without a row draws nothing.
        w.items->append(item("9", "Other", 1000));
        QCOMPARE(w.grid->redrawItem(4), 0);
    }
};

QTEST_GUILESS_MAIN(TestGridData)
#include "tst_griddata.moc"

/*
 * Drives ItemGridView with real mouse events on a shown window and checks what the clicks did to
 * the grid, the items in memory, the item file on disk and the dialogs that the fixture's host
 * records. Screen builds a fixture Window over three items, puts a view on its grid and
 * interaction object, and offers click, header-click and double-click helpers that take 1-based
 * grid rows. Most tests click and then compare counters and texts the host kept, such as popups,
 * bid forms, alarm windows, input boxes and sound stops. CellRecorder is a proxy style that keeps
 * each painted cell's and header's style option, so the last tests can measure whether text and
 * pictures fit.
 */
#include "itemlist/GridFixture.h"
#include "itemlist/ui/ItemGridModel.h"
#include "itemlist/ui/ItemGridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <cmath>

using namespace fixture;
using enum ItemGridData::Column;

namespace {
// The status text that a click gets while items are being updated.
const QString kBusy = QStringLiteral("Busy, Download In Progress....");

// Items 1 and 2 run, 3 has ended; 2 has no bids yet; 1 carries a comment.
QList<AuctionItem> threeItems()
{
    // Item 3 ended 600 seconds ago; items 1 and 2 have two and three hours left.
    QList<AuctionItem> list{item("1", "General", 2 * 3600), item("2", "General", 3 * 3600), item("3", "General", -600)};
    list[0].UserComment = QStringLiteral("note one");
    list[0].HighBidder = QStringLiteral("alice");
    // Item 1's auto-dial flag is what makes the host's phone flag true after its title is clicked.
    list[0].AutoDialFlag = 1;
    list[1].NumBids = QStringLiteral("0");
    return list;
}

// The view holds references to the window's grid and interaction, so w is declared first and is
// therefore built before view and destroyed after it.
struct Screen
{
    Window w{Cats{{"General", "1"}}, threeItems()};
    ItemGridView view{*w.grid, *w.interaction};

    Screen()
    {
        view.resize(900, 300);
        view.show();
        // The view must be exposed before mouse events and visualRect give usable positions.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Turns a 1-based grid row into the model's 0-based row and returns the centre of that cell.
    QPoint at(int row, int col) const { return view.visualRect(view.gridModel()->index(row - 1, col)).center(); }
    void click(Qt::MouseButton b, int row, int col, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(view.viewport(), b, mods, at(row, col));
    }
    void header(Qt::MouseButton b, int col)
    {
        QHeaderView *h = view.horizontalHeader();
        // Aims at the middle of the header section, taking the header's scroll position into
        // account.
        const QPoint p(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), b, {}, p);
    }
    // What a real double click delivers: press, release, double click, release.
    void dblClick(int row, int col)
    {
        // The leading click supplies the press and release that come before a double click.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(row, col));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(row, col));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(row, col));
    }
    AuctionItem &rec(int i) { return (*w.items)[i]; }
    // The item file as it is on disk, record i.
    AuctionItem saved(int i)
    {
        // Pending writes are flushed first, and a fresh ItemList over the same state then reads
        // the file, so the result shows what was written rather than what is in memory.
        w.items->flushSaves();
        ItemList reread(&w.state);
        reread.Load_Auction_Items();
        return reread[i];
    }
};
// The desktop's style, keeping each cell and header section as the view painted it.
class CellRecorder : public QProxyStyle
{
public:
    // Keeps a copy of the option for each item cell under its (1-based grid row, column) and for
    // each header section, then paints as the base style would. Later paints replace earlier
    // copies, which is why the tests clear the hashes before grabbing again.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ItemViewItem)
            if (const auto *cell = qstyleoption_cast<const QStyleOptionViewItem *>(option))
                painted.insert({cell->index.row() + 1, cell->index.column()}, *cell);
        if (element == CE_Header)
            if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option))
                headers.insert(header->section, *header);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const.
    mutable QHash<QPair<int, int>, QStyleOptionViewItem> painted;
    mutable QHash<int, QStyleOptionHeader> headers;
};
} // namespace

class TestItemGridView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }

    void leftClickOnTitleShowsDetails()
    {
        Screen s;
        // A left click on a title fills the host's detail boxes from that item and makes row 1
        // both the selected row and the row to restore.
        s.click(Qt::LeftButton, 1, TitleColumn);
        QCOMPARE(s.w.host.numBox, QStringLiteral("1"));
        QCOMPARE(s.w.host.highBidder, QStringLiteral("High Bidder: alice"));
        QCOMPARE(s.w.host.seller, QStringLiteral("Seller: seller (10)"));
        QVERIFY(s.w.host.phone);
        QCOMPARE(s.w.ui.status(), QStringLiteral("note one"));
        QCOMPARE(s.w.grid->SelectedRow, 1);
        QCOMPARE(s.w.grid->GridRestoreRow, 1);
        // A refresh's own message stays once: NoCommentMsg is used up by the next title click.
        s.w.grid->NoCommentMsg = true;
        s.w.state.status(QStringLiteral("Updated...."));
        s.click(Qt::LeftButton, 3, TitleColumn);
        QCOMPARE(s.w.host.numBox, QStringLiteral("3"));
        QCOMPARE(s.w.ui.status(), QStringLiteral("Updated...."));
        QVERIFY(!s.w.grid->NoCommentMsg);
        // Item 3 has no auto-dial flag.
        QVERIFY(!s.w.host.phone);
        QCOMPARE(s.view.gesture(), ItemGridView::Gesture::Idle);
    }

    void rightClickOnTitleShowsDetailsThenPopup()
    {
        Screen s;
        // Creates a saved page file before the clicks; the popup for row 2 still has bid results
        // disabled, and the popup for row 1 later has them enabled.
        s.w.touch(s.w.savedPage("1BR.html"));
        s.click(Qt::RightButton, 2, TitleColumn);
        QCOMPARE(s.w.host.numBox, QStringLiteral("2"));
        QCOMPARE(s.w.host.popups.size(), 1);
        ItemPopup p = s.w.host.popups.last();
        QVERIFY(!p.several);
        QCOMPARE(p.deleteCaption(), QStringLiteral("Delete Item"));
        QVERIFY(!p.bidResultsEnabled); // no saved bid answer
        QVERIFY(!p.bidHistoryEnabled); // no bids
        QVERIFY(p.commentEnabled && p.logEnabled);
        // The popup acts on the key of the item in row 2 alone.
        QCOMPARE(s.w.interaction->popupItems(), QVector<ItemKey>{itemKeyAt(*s.w.items, 2)});
        s.click(Qt::RightButton, 1, TitleColumn);
        QCOMPARE(s.w.host.popups.size(), 2);
        p = s.w.host.popups.last();
        QVERIFY(p.bidResultsEnabled && p.bidHistoryEnabled);
        QCOMPARE(s.w.grid->SelectedRow, 1);
    }

    void rightClickInsideAndOutsideSelection()
    {
        Screen s;
        s.click(Qt::LeftButton, 1, TitleColumn);
        // Shift extends the selection from row 1 to row 2, and the grid reports SelKind 2 with two
        // selected model cells.
        s.click(Qt::LeftButton, 2, TitleColumn, Qt::ShiftModifier);
        QCOMPARE(s.w.grid->SelKind, 2);
        QCOMPARE(s.view.selectionModel()->selectedIndexes().size(), 2);
        s.w.host.numBox = QStringLiteral("typed");
        // A right click inside a selection shows the several-items popup for the selected rows
        // without touching the detail boxes, which is what the "typed" marker shows.
        s.click(Qt::RightButton, 2, TitleColumn);
        QCOMPARE(s.w.host.popups.size(), 1);
        const ItemPopup p = s.w.host.popups.last();
        QVERIFY(p.several);
        QCOMPARE(p.moveToCaption(), QStringLiteral("Move Items To"));
        QCOMPARE(p.setupBidCaption(), QStringLiteral("Setup Items Bids"));
        QCOMPARE(p.updateCaption(), QStringLiteral("Update Items"));
        QVERIFY(!p.commentEnabled && !p.bidResultsEnabled && !p.bidHistoryEnabled && !p.logEnabled);
        QCOMPARE(s.w.host.numBox, QStringLiteral("typed")); // nothing else happened
        QCOMPARE(s.w.interaction->popupItems(), (QVector<ItemKey>{itemKeyAt(*s.w.items, 1), itemKeyAt(*s.w.items, 2)}));
        QCOMPARE(s.view.gesture(), ItemGridView::Gesture::Idle);
        // Outside the selection: that row alone, then the one-row popup.
        s.click(Qt::RightButton, 3, TitleColumn);
        QCOMPARE(s.w.host.popups.size(), 2);
        QVERIFY(!s.w.host.popups.last().several);
        QCOMPARE(s.w.host.numBox, QStringLiteral("3"));
        QCOMPARE(s.w.grid->SelKind, 1);
        QCOMPARE(s.view.selectionModel()->selectedIndexes().size(), 0);
    }

    void alarmColumn_data()
    {
        QTest::addColumn<QString>("defaultWord");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("wordBefore");
        QTest::addColumn<QString>("wordAfter");
        QTest::addColumn<QString>("changesAfter");
        // Columns are the default alarm word from the settings, the row clicked, its word before
        // and after, and its change flags after. Setting keeps the flags at "7", while clearing a
        // word brings them to "1".
        QTest::newRow("set") << "1287" << 1 << "" << "1287" << "7";
        QTest::newRow("cleared with its marks") << "1287" << 1 << "2565" << "" << "1";
        QTest::newRow("ended item gets none") << "1287" << 3 << "" << "" << "7";
        QTest::newRow("default without alert bits") << "3840" << 1 << "" << "" << "7";
        QTest::newRow("no default") << "" << 2 << "" << "" << "7";
    }
    void alarmColumn()
    {
        QFETCH(QString, defaultWord);
        QFETCH(int, row);
        QFETCH(QString, wordBefore);
        QFETCH(QString, wordAfter);
        QFETCH(QString, changesAfter);
        Screen s;
        if (!defaultWord.isEmpty())
            s.w.settings.setValue("Options", "AlarmValues", defaultWord);
        s.rec(row).AlarmWord = wordBefore;
        s.rec(row).ChangeFlags = QStringLiteral("7");
        s.w.interaction->Load_ItemGrid();
        // The edit is made after the load and never saved, so finding it on disk shows that the
        // click wrote the record to the file.
        s.rec(row).Title = QStringLiteral("unsaved edit"); // shows whether the click saved the file
        s.click(Qt::LeftButton, row, AlarmColumn);
        QCOMPARE(s.rec(row).AlarmWord, wordAfter);
        QCOMPARE(s.rec(row).ChangeFlags, changesAfter);
        QCOMPARE(s.w.grid->cell(row, AlarmColumn).picture, wordAfter.isEmpty() ? ItemGridData::NoPicture : ItemGridData::AlarmPicture);
        QCOMPARE(s.saved(row).Title, QStringLiteral("unsaved edit"));
        QCOMPARE(s.saved(row).AlarmWord, wordAfter);
        if (!wordBefore.isEmpty()) // the change colours of columns 4 and 6 go with the alarm
            QCOMPARE(s.w.grid->cellBackground(row, BidsColumn), s.w.grid->cellBackground(row, TitleColumn));
    }

    void alarmOverSeveralRows()
    {
        Screen s;
        s.w.settings.setValue("Options", "AlarmValues", "2565");
        s.rec(2).AlarmWord = QStringLiteral("1287");
        s.w.interaction->Load_ItemGrid();
        s.click(Qt::LeftButton, 1, AlarmColumn);
        // A Shift click over rows 1 to 3 applies the default to every row. Row 2's existing word
        // is replaced, whereas a plain click on a cell with a word clears it.
        s.click(Qt::LeftButton, 3, AlarmColumn, Qt::ShiftModifier);
        QCOMPARE(s.rec(1).AlarmWord, QStringLiteral("2565"));
        QCOMPARE(s.rec(2).AlarmWord, QStringLiteral("2565")); // replaced, never cleared
        QCOMPARE(s.rec(3).AlarmWord, QString());               // ended
    }

    void rightClickOnAlarmCellOpensOnlyTheWindow()
    {
        Screen s;
        s.w.settings.setValue("Options", "AlarmValues", "1287");
        // The count of sound stops is taken before the click to show that no ordinary click
        // handling followed the right click.
        const int stops = s.w.host.soundStops;
        s.click(Qt::RightButton, 1, AlarmColumn);
        QCOMPARE(s.w.host.alarmWindows, 1);
        QCOMPARE(s.rec(1).AlarmWord, QString());
        QCOMPARE(s.w.host.soundStops, stops); // no click followed
        QCOMPARE(s.view.gesture(), ItemGridView::Gesture::Idle);
    }

    void rightClickOnHeaders()
    {
        Screen s;
        for (int i = 1; i <= 3; ++i) {
            s.rec(i).AlarmWord = QStringLiteral("1287");
            s.rec(i).ChangeFlags = QStringLiteral("7");
        }
        s.w.interaction->Load_ItemGrid();
        // Other headers: nothing.
        s.header(Qt::RightButton, MyBidColumn);
        QCOMPARE(s.w.host.bidForms, 0);
        QCOMPARE(s.w.grid->GridMouseButton, ItemGridData::NoButton);
        QCOMPARE(s.rec(1).AlarmWord, QStringLiteral("1287"));
        // The alarm header clears every shown alarm, even during a download.
        s.w.state.Downloading = true;
        s.header(Qt::RightButton, AlarmColumn);
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(s.rec(i).AlarmWord, QString());
            QCOMPARE(s.rec(i).ChangeFlags, QStringLiteral("1"));
            QCOMPARE(s.saved(i).AlarmWord, QString());
            QCOMPARE(s.w.grid->cell(i, AlarmColumn).picture, ItemGridData::NoPicture);
            QCOMPARE(s.w.grid->cellBackground(i, HighBidColumn), s.w.grid->cellBackground(i, TitleColumn));
        }
        // The alarm header click also expected to leave row 1 as the current row.
        QCOMPARE(s.w.grid->Row(), 1);
    }

    void rightClickOnTimeColumn()
    {
        Screen s;
        s.rec(2).ChangeFlags = QStringLiteral("7");
        s.w.interaction->Load_ItemGrid();
        // Change flags "7" make the time cell take the changed-cell colour after a load.
        QCOMPARE(s.w.grid->cellBackground(2, TimeColumn), GridColors::ChangedCell);
        // With Shift: only that row's end-time mark goes.
        s.click(Qt::RightButton, 2, TimeColumn, Qt::ShiftModifier);
        QCOMPARE(s.rec(2).ChangeFlags, QStringLiteral("6"));
        QCOMPARE(s.saved(2).ChangeFlags, QStringLiteral("6"));
        QCOMPARE(s.w.grid->cellBackground(2, TimeColumn), s.w.grid->cellBackground(2, TitleColumn));
        QCOMPARE(s.w.grid->ShowEndTime(), 0);
        // Without: the display switches and the choice is kept.
        s.click(Qt::RightButton, 1, TimeColumn);
        QCOMPARE(s.w.grid->ShowEndTime(), 1);
        // The choice is kept in the settings under AEType, as "1" for end times and "0" for
        // remaining times.
        QCOMPARE(s.w.settings.value("Options", "AEType"), QStringLiteral("1"));
        QCOMPARE(s.view.gridModel()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Auction Ends"));
        QCOMPARE(s.w.grid->cell(1, TimeColumn).text, s.rec(1).EndTime);
        // Ended items keep "Closed" even when end times are shown.
        QCOMPARE(s.w.grid->cell(3, TimeColumn).text, QStringLiteral("Closed"));
        s.click(Qt::RightButton, 1, TimeColumn);
        QCOMPARE(s.w.settings.value("Options", "AEType"), QStringLiteral("0"));
        // Back to remaining times, item 1's two hours show as " 2 Hours".
        QCOMPARE(s.w.grid->cell(1, TimeColumn).text, QStringLiteral(" 2 Hours"));
    }

    // The click that follows the press finds the time column: it does not act again on the cell that
    // was current before (an alarm cell, the "My Bid" cell).
    void rightClickOnTimeColumnActsOnNothingElse()
    {
        Screen s;
        s.w.settings.setValue("Options", "AlarmValues", "1287");
        s.click(Qt::LeftButton, 1, AlarmColumn);
        QCOMPARE(s.rec(1).AlarmWord, QStringLiteral("1287"));
        // The right click on the time column is expected neither to toggle row 1's alarm again nor
        // to save it, and it makes the time column current.
        s.click(Qt::RightButton, 1, TimeColumn);
        QCOMPARE(s.w.grid->ShowEndTime(), 1);
        QCOMPARE(s.rec(1).AlarmWord, QStringLiteral("1287"));
        QCOMPARE(s.saved(1).AlarmWord, QStringLiteral("1287"));
        QCOMPARE(s.w.grid->Col(), int(TimeColumn));

        s.click(Qt::LeftButton, 2, MyBidColumn);
        QCOMPARE(s.w.host.bidForms, 1);
        // The My Bid cell was current before this right click, yet no second bid form opens.
        s.click(Qt::RightButton, 2, TimeColumn);
        QCOMPARE(s.w.grid->ShowEndTime(), 0);
        QCOMPARE(s.w.host.bidForms, 1);
        QCOMPARE(s.w.host.popups.size() + s.w.host.alarmWindows, 0);
    }

    void rightClickOnShipping()
    {
        Screen s;
        const int stops = s.w.host.soundStops;
        // The host's input box returns this answer. Its call is recorded as
        // "caption|prompt|default", with the item's current shipping cost as the default.
        s.w.host.inputAnswer = QStringLiteral("7.50");
        s.click(Qt::RightButton, 2, ShippingColumn);
        QCOMPARE(s.w.host.inputs, QStringList{"Shipping Costs|Edit shipping costs.|5.00"});
        QCOMPARE(s.rec(2).ShipCost, QStringLiteral("7.50"));
        QCOMPARE(s.saved(2).ShipCost, QStringLiteral("7.50"));
        QCOMPARE(s.w.grid->cell(2, ShippingColumn).text, QStringLiteral("7.50"));
        // An empty answer leaves the cost as it was.
        s.w.host.inputAnswer.clear();
        s.click(Qt::RightButton, 2, ShippingColumn);
        QCOMPARE(s.rec(2).ShipCost, QStringLiteral("7.50"));
        QCOMPARE(s.w.host.soundStops, stops); // the box ended both gestures
    }

    void myBidColumnOpensTheBidDialogOnce()
    {
        Screen s;
        s.click(Qt::LeftButton, 1, MyBidColumn);
        QCOMPARE(s.w.host.bidForms, 1);
        QCOMPARE(s.w.grid->GridRestoreRow, 1);
        s.click(Qt::RightButton, 2, MyBidColumn);
        QCOMPARE(s.w.host.bidForms, 2);
        QCOMPARE(s.w.host.numBox, QStringLiteral("2"));
        // Without a user ID the bid form is refused and a status message is shown instead.
        s.w.state.UserID.clear();
        s.click(Qt::LeftButton, 1, MyBidColumn);
        QCOMPARE(s.w.host.bidForms, 2);
        QCOMPARE(s.w.ui.status(), QStringLiteral("No User! Can't Setup Bid..."));
    }

    void otherColumnsOnlySelect()
    {
        Screen s;
        s.click(Qt::LeftButton, 1, TitleColumn);
        const int stops = s.w.host.soundStops;
        // Clicks on the item number, bids and high bid cells move the selection and the current
        // column, but the detail boxes keep item 1's number.
        for (const auto &[button, col] :
             {std::pair{Qt::LeftButton, ItemNumberColumn}, {Qt::RightButton, BidsColumn}, {Qt::LeftButton, HighBidColumn}}) {
            s.click(button, 2, col);
            QCOMPARE(s.w.grid->SelectedRow, 2);
            QCOMPARE(s.w.grid->Col(), int(col));
            QCOMPARE(s.w.host.numBox, QStringLiteral("1"));
        }
        QCOMPARE(s.w.host.soundStops, stops + 4); // the right press clicks, and its release too
        QCOMPARE(s.w.host.popups.size() + s.w.host.bidForms + s.w.host.alarmWindows, 0);
    }

    void flashAndBusyComeFirst()
    {
        Screen s;
        s.w.settings.setValue("Options", "AlarmValues", "1287");
        // Row 2 is prepared and stepped once so that its bids cell shows the outbid colour.
        s.w.grid->prepareFlash(2);
        s.w.grid->FlashOn = true;
        s.w.grid->flashStep();
        QCOMPARE(s.w.grid->cellBackground(2, BidsColumn), s.w.grid->colors.ColorOutBid);
        // While a flash runs, the first click only stops it and restores the grid colour. The
        // alarm is set only by the second click.
        s.click(Qt::LeftButton, 1, AlarmColumn);
        QVERIFY(!s.w.grid->FlashOn);
        QCOMPARE(s.w.grid->cellBackground(2, BidsColumn), s.w.grid->colors.ColorGrid);
        QCOMPARE(s.rec(1).AlarmWord, QString()); // the click did nothing else
        s.click(Qt::LeftButton, 1, AlarmColumn);
        QCOMPARE(s.rec(1).AlarmWord, QStringLiteral("1287"));

        // While items are updating, a title click shows the busy status and leaves the detail
        // boxes on item 1.
        s.w.state.UpdatingItems = true;
        s.click(Qt::LeftButton, 2, TitleColumn);
        QCOMPARE(s.w.ui.status(), kBusy);
        QCOMPARE(s.w.host.numBox, QStringLiteral("1"));
    }

    void doubleClicks()
    {
        Screen s;
        s.w.grid->NoCommentMsg = true;
        s.dblClick(1, TitleColumn);
        QCOMPARE(s.w.host.views, 1);
        QCOMPARE(s.w.grid->SelectedRow, 1);
        QCOMPARE(s.w.ui.status(), QStringLiteral("note one"));
        // An ended item's time cell shows its end until the next tick.
        s.dblClick(3, TimeColumn);
        QCOMPARE(s.w.grid->cell(3, TimeColumn).text, s.rec(3).EndTime);
        s.view.tickRemainingTimes();
        QCOMPARE(s.w.grid->cell(3, TimeColumn).text, QStringLiteral("Closed"));
        // A running item's time cell stays.
        s.dblClick(2, TimeColumn);
        // A double click on a running item's time cell is expected to leave " 3 Hours" and open no
        // second view.
        QCOMPARE(s.w.grid->cell(2, TimeColumn).text, QStringLiteral(" 3 Hours"));
        QCOMPARE(s.w.host.views, 1);
    }

    void emptyRowsSelectNothing()
    {
        Screen s;
        // The window's height is filled with empty rows, so grid row 5 exists but holds no item.
        QVERIFY(s.w.grid->Rows() > 5); // the window's height is filled with empty rows
        s.click(Qt::LeftButton, 1, TitleColumn);
        // A click on an empty row selects nothing and keeps row 1 as the selected row.
        s.click(Qt::LeftButton, 5, TitleColumn);
        QCOMPARE(s.w.grid->SelKind, 0);
        QCOMPARE(s.w.grid->SelectedRow, 1);
        QCOMPARE(s.w.host.numBox, QStringLiteral("1"));
        // A right click on an empty row's shipping cell asks for nothing.
        s.click(Qt::RightButton, 5, ShippingColumn);
        QVERIFY(s.w.host.inputs.isEmpty());
    }

    // Every cell and header shows whole in the grid's font, also one the desktop sets after the load, and
    // a cell's picture leaves its text room: numbers and amounts, the longest remaining times and the
    // shipping costs.
    void numbersAndPicturesShowWhole_data()
    {
        QTest::addColumn<QFont>("font");
        // The grid measured in the desktop's font while the word for days is still the default, and
        // filled once the window's load has read the site's word, as the window loads.
        QTest::addColumn<bool>("dayWordLate");
        // An empty QFont means no font is set on the view, so the grid's own font is used.
        QTest::newRow("the grid's own font") << QFont() << false;
        QTest::newRow("bigger") << QFont(QStringLiteral("DejaVu Sans"), 16) << false;
        QFont wide(QStringLiteral("DejaVu Serif"), 11, QFont::Bold);
        wide.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        QTest::newRow("wider") << wide << false;
        QTest::newRow("13 pt, the day word read as the window loads") << QFont(QStringLiteral("DejaVu Sans"), 13) << true;
    }
    void numbersAndPicturesShowWhole()
    {
        QFETCH(QFont, font);
        QFETCH(bool, dayWordLate);
        // Declared before Screen, so it is destroyed after the view that uses it.
        CellRecorder style; // outlives the view
        Screen s;
        s.rec(1).ItemNumber = QStringLiteral("110000000001");
        s.rec(1).NotifyFlags = QStringLiteral("3"); // the result mail and the shut-down after it
        s.rec(1).NumBids = QStringLiteral("148");
        s.rec(1).MyBid = QStringLiteral("10,099.00");
        s.rec(1).CurBid = QStringLiteral("US $1,249.00");
        s.rec(1).ShipCost = QStringLiteral("US 149.99");
        s.rec(2).ItemNumber = QStringLiteral("999999999999");
        s.rec(2).NotifyFlags = QStringLiteral("1");
        s.rec(2).ShipCost = QStringLiteral("See Listing");
        // The widest bid the column is measured for, under a million.
        s.rec(3).NotifyFlags = QStringLiteral("3");
        s.rec(3).MyBid = QStringLiteral("999,999.99");
        s.rec(3).FinalFlag = QStringLiteral("1"); // "Final Closing"
        // The longest remaining times of each form.
        for (const qint64 left : {10 * 86400 + 23 * 3600 + 59 * 60, 23 * 3600 + 59 * 60 + 59, 59 * 60 + 59, 2 * 60 + 59})
            s.w.items->append(item(QString::number(left), QStringLiteral("General"), left));
        if (dayWordLate)
            s.w.state.DayWord = QStringLiteral("Day"); // the default, before the load reads the site's
        s.w.interaction->Load_ItemGrid();
        // The style and font are applied after the load, as a desktop change would be.
        s.view.setStyle(&style);
        s.view.horizontalHeader()->setStyle(&style);
        if (font != QFont())
            s.view.setFont(font);
        if (dayWordLate) {
            s.w.state.DayWord = QStringLiteral("Days");
            s.w.interaction->Load_ItemGrid();
        }
        // The view is enlarged so that every row and column is painted, and grab paints it
        // offscreen into the recorder.
        s.view.resize(2400, 500);
        s.view.grab();
        QStringList times;
        for (int r = 1; r <= s.w.grid->GridRowCount(); ++r)
            times << s.w.grid->cell(r, TimeColumn).text;
        QVERIFY2(times.contains(QStringLiteral(" 10 Days  23 Hours")) && times.contains(QStringLiteral(" 23 Hours  59 Mins"))
                     && times.contains(QStringLiteral(" 59 Mins")) && times.contains(QStringLiteral(" 2 Mins  59 Secs"))
                     && times.contains(QStringLiteral("Final Closing")),
                 qPrintable(times.join(QLatin1Char('|'))));
        // For each listed cell, the painted text must match the grid's and its width, rounded up,
        // must fit the text rectangle less the focus margin on both sides. Its line height must
        // fit the cell. Any picture must lie inside the cell and end before the text begins.
        const auto cellsWhole = [&](const QList<int> &columns) {
            for (int r = 1; r <= s.w.grid->GridRowCount(); ++r) {
                for (const int c : columns) {
                    const QString where = QStringLiteral("row %1, column %2").arg(r).arg(c);
                    QVERIFY2(style.painted.contains({r, c}), qPrintable(where));
                    const QStyleOptionViewItem &o = style.painted[{r, c}];
                    QCOMPARE(o.text, s.w.grid->cell(r, c).text);
                    const QRect text = style.subElementRect(QStyle::SE_ItemViewItemText, &o, &s.view);
                    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, &o, &s.view) + 1;
                    const int need = int(std::ceil(QFontMetricsF(o.font).horizontalAdvance(o.text)));
                    QVERIFY2(need <= text.width() - 2 * margin,
                             qPrintable(QStringLiteral("%1: \"%2\" needs %3, has %4").arg(where, o.text).arg(need).arg(text.width() - 2 * margin)));
                    QVERIFY(QFontMetrics(o.font).height() <= o.rect.height());
                    if (o.features & QStyleOptionViewItem::HasDecoration) {
                        const QRect picture = style.subElementRect(QStyle::SE_ItemViewItemDecoration, &o, &s.view);
                        QVERIFY(!picture.isEmpty());
                        QVERIFY(o.rect.contains(picture));
                        QVERIFY(picture.right() < text.left());
                    }
                }
            }
        };
        cellsWhole({ItemNumberColumn, TimeColumn, BidsColumn, MyBidColumn, HighBidColumn, ShippingColumn});
        // Later steps would report misleading failures once one check has failed, so the test
        // stops here.
        if (QTest::currentTestFailed())
            return;
        // Another site's word for days, as a site change in Setup brings it: the next tick writes it.
        s.w.state.DayWord = QStringLiteral("giorni");
        s.w.grid->tickRemainingTimes();
        style.painted.clear();
        s.view.grab();
        // Row 4 holds the first appended item, the one with ten days left.
        QVERIFY2(s.w.grid->cell(4, TimeColumn).text.contains(QStringLiteral("giorni")), qPrintable(s.w.grid->cell(4, TimeColumn).text));
        cellsWhole({TimeColumn});
        if (QTest::currentTestFailed())
            return;
        // The headers, "Auction Ends" too once end times are shown.
        const auto headersWhole = [&] {
            for (int c = 0; c < ItemGridData::Columns; ++c) {
                QVERIFY2(style.headers.contains(c), qPrintable(QString::number(c)));
                const QStyleOptionHeader &o = style.headers[c];
                QCOMPARE(o.text, s.w.grid->headerText(c));
                const QRect label = style.subElementRect(QStyle::SE_HeaderLabel, &o, s.view.horizontalHeader());
                const int need = int(std::ceil(QFontMetricsF(s.view.horizontalHeader()->font()).horizontalAdvance(o.text)));
                QVERIFY2(need <= label.width(),
                         qPrintable(QStringLiteral("\"%1\" needs %2, has %3").arg(o.text).arg(need).arg(label.width())));
            }
        };
        headersWhole();
        if (QTest::currentTestFailed())
            return;
        style.headers.clear();
        // The longer "Auction Ends" header text is checked after switching to end times and
        // painting again.
        s.w.grid->setShowEndTime(1);
        s.view.grab();
        QCOMPARE(s.w.grid->headerText(TimeColumn), QStringLiteral("Auction Ends"));
        headersWhole();
    }

    void highBidderLabel()
    {
        Screen s;
        // In the feedback link built from this name, the "&" is percent-encoded and the space
        // becomes "+".
        s.rec(1).HighBidder = QStringLiteral("a&b c");
        s.click(Qt::LeftButton, 1, TitleColumn);
        s.w.interaction->HighBidderLab_Click();
        QCOMPARE(s.w.host.browser, QStringList{"https://feedback.ebay.com/ws1/eBayISAPI.dll?ViewFeedback&userid=a%26b+c"});
        // With the alternate browser turned on and its start made to fail, the host records the
        // browser path and the link, and the status reports the error.
        s.w.settings.setValue("Options", "AltBrowser", "1");
        s.w.settings.setValue("Options", "AltBrowserPath", "/usr/bin/browser");
        s.w.host.altBrowserStarts = false;
        s.w.interaction->HighBidderLab_Click();
        QCOMPARE(s.w.host.altBrowser,
                 (QStringList{"/usr/bin/browser", "https://cgi2.ebay.com/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=a%26b+c"}));
        QCOMPARE(s.w.ui.status(), QStringLiteral("Error! Can't Run Alternate Browser..."));
    }
};

QTEST_MAIN(TestItemGridView)
#include "tst_itemgridview.moc"

#pragma once
#include "core/ListChangeGuard.h"
#include "itemlist/GridHost.h"
#include "itemlist/ItemGridData.h"

#include <QString>
#include <QVector>

#include <optional>

struct AppState;
class Categories;
class ItemList;
class RemainingTimeText;

// What the item grid does with the user's presses, clicks and double-clicks, and the grid rebuild
// that ends with a click on the restored row. The view reports the cell under the pointer and the
// button; this class decides. A press that shows a window, a box or the popup ends the gesture: the
// caller must then not deliver the click that would follow (ItemGrid_MouseDown returns true).
//
// It also follows the engine's work, which reaches it only by signals (wired by the program): a record
// changed in place redraws that item's rows, and a refresh moves the cursor over the rows it reads and
// shows the restored row's details when it ends.
class GridInteraction
{
public:
    GridInteraction(AppState &state, ItemList &items, ItemGridData &grid, Categories &categories,
                    const RemainingTimeText &times, GridHost &host);

    // Redraws the grid from the list for the current category, makes GridRestoreRow (or row 1) current
    // and shows its details as a click on its title would; an empty grid empties the details instead.
    void Load_ItemGrid();

    // The cell under the pointer (row 0 is the header row).
    void setMouseCell(int row, int col)
    {
        m_mouseRow = row;
        m_mouseCol = col;
    }
    int MouseRow() const { return m_mouseRow; }
    int MouseCol() const { return m_mouseCol; }

    // Shift: the ItemGridData::ShiftKeys bits held.
    // True when the press showed a window, a box or a menu: no click follows it.
    bool ItemGrid_MouseDown(ItemGridData::MouseButton Button, int Shift);
    void ItemGrid_Click();
    void ItemGrid_DblClick();
    void ItemNumBox_DblClick();
    void HighBidderLab_Click();

    // Brings item Item of category CatName into view for its alarm: switches to the category, makes
    // the item's title cell current, shows its number and high bidder and prepares the row flash (the
    // caller's tick then sets FlashOn). False when refused (busy) or the item has no row.
    bool SelectItem(const QString &CatName, int Item);

    // The popup entries as the last press or click left them.
    const ItemPopup &popup() const { return m_popup; }
    // The items of the rows the popup was shown for (its commands work on these).
    const QVector<ItemKey> &popupItems() const { return m_popupItems; }
    // The items of the selected rows, read afresh (Get_GridSelection), for a command that works on
    // them; nullopt when the grid shows no items.
    std::optional<QVector<ItemKey>> readSelection();

    // Makes row's title cell current and shows its item's details as a left click on the title does,
    // without putting the item's comment on the status line; like the click, it only stops a running
    // row flash, and it is refused with the busy text while a download or a refresh runs.
    void showRowDetails(int row);

    // ---- The engine's work ----
    // The record of the item (number and member) changed in place (ItemList::itemChanged): its rows
    // are drawn again, the cursor stays, and when the details show this item they show its new values.
    void itemChanged(const QString &itemNumber, const QString &member);
    // A refresh (ItemRefresh's signals; run: the refresh run, else the selected items' refresh).
    void refreshStarted(bool run);
    void refreshReading(const QString &itemNumber, const QString &member, bool run);
    void refreshRead(const QString &itemNumber, const QString &member, bool run);
    void refreshEnded(bool run, bool showAgain);

    // True when an alarm word holds an alarm (any of its low eight bits set).
    static bool alarmWordSet(const QString &word);

private:
    // Makes (row, col) current and clicks it as a left press there would: the press is kept as a
    // left one (GridMouseButton) for a click that follows without a new press.
    void selectCell(int row, int col);
    // The click on the current cell for a press of button: ends a flash, refuses while busy, reads
    // the selection, then acts by column.
    void clickCurrentCell(ItemGridData::MouseButton button);
    // A row's alarm marks go: the alarm picture and the bid-count and high-bid change colours.
    void clearAlarmMarks(int r);
    void showDetails(int index, bool withComment);
    void alarmClick();
    void showPopup(int firstRow, int lastRow);
    bool savedBidAnswerExists() const;
    void save();

    AppState &m_state;
    ItemList &m_items;
    ItemGridData &m_grid;
    Categories &m_categories;
    const RemainingTimeText &m_times;
    GridHost &m_host;

    int m_mouseRow = 0;
    int m_mouseCol = 0;
    bool m_modalShown = false;
    ItemPopup m_popup;
    QVector<ItemKey> m_popupItems;
    // The item the detail labels show, and whether they show its seller and connection picture too.
    ItemKey m_detailsItem;
    bool m_detailsFull = false;
    // GridRestoreRow as it was when each kind of refresh started (the refresh run's, the selected
    // items').
    int m_refreshRestoreRow[2] = {0, 0};
};

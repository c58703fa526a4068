/*
 * Turns the view's presses, clicks and double-clicks on the item grid into actions. A press
 * (ItemGrid_MouseDown) acts at once or records a button in GridMouseButton, and the click that
 * follows reads it in clickCurrentCell, which acts by the current column. m_modalShown tells the
 * caller whether a window, box or menu was shown, so it can skip that click. Every shown window
 * runs the event loop, so items are found again by ItemKey afterwards rather than by a kept index.
 * The engine's signals redraw changed records and move the cursor during a refresh, which keeps
 * GridRestoreRow for each kind of refresh. Every edit is written at once through save.
 */
#include "itemlist/GridInteraction.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/UrlEncode.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/SavedItemPage.h"
#include "itemlist/Categories.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "net/SiteHosts.h"

#include <QFile>

#include <cmath>

namespace {
using Grid = ItemGridData;
} // namespace

// The collaborators are held by reference, so each must outlive this object.
GridInteraction::GridInteraction(AppState &state, ItemList &items, ItemGridData &grid, Categories &categories,
                                 const RemainingTimeText &times, GridHost &host)
    : m_state(state)
    , m_items(items)
    , m_grid(grid)
    , m_categories(categories)
    , m_times(times)
    , m_host(host)
{
}

bool GridInteraction::alarmWordSet(const QString &word)
{
    // The word is a 16-bit number; a fraction rounds to the nearest whole number (a half to the even one).
    bool ok = false;
    // Surrounding blanks are ignored; text that is not a number, or infinity or NaN, holds no
    // alarm.
    const double v = word.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    // "3" gives 3, which has low bits set, so true; "-1" gives 255 in the low byte, so true; "256"
    // gives 0 in the low byte, so false.
    const double r = std::nearbyint(v);
    // Outside the 16-bit range there is no alarm word: "40000" is false.
    if (r < -32768 || r > 32767)
        return false;
    return (int(r) & 0xFF) != 0;
}

void GridInteraction::save()
{
    m_items.Save_Auction_Items(false);
}

std::optional<QVector<ItemKey>> GridInteraction::readSelection()
{
    // Checked before reading the selection, so an empty grid gives nullopt rather than a selection
    // read from no rows.
    if (m_grid.GridRowCount() == 0)
        return std::nullopt;
    m_grid.Get_GridSelection();
    return m_grid.selectedItems();
}

// ---- Rebuild ----

void GridInteraction::Load_ItemGrid()
{
    // Only the items of the current category get rows.
    m_grid.rebuild(m_categories.currentName());
    const int count = m_grid.GridRowCount();
    // With no rows the cursor goes to the header's alarm cell. The number box and labels are
    // emptied, and the details item is forgotten so that itemChanged no longer updates the labels.
    if (count < 1) {
        m_grid.setCurrentCell(0, Grid::AlarmColumn);
        m_host.setItemNumBox({});
        m_host.setSellerLab(QStringLiteral("Seller:"));
        m_host.setHighBidderLab(QStringLiteral("High Bidder:"));
        m_detailsItem = {};
    } else {
        // A restore row past the items (they may have become fewer) selects the last one.
        const int r = qMin(m_grid.GridRestoreRow < 1 ? 1 : m_grid.GridRestoreRow, count);
        // Clicks the row as a left press would, so its details and comment show.
        selectCell(r, Grid::TitleColumn);
    }
    // The row count may have changed, and the grid fills its height with empty rows.
    m_host.ResizeWindow();
}

// ---- Details ----

void GridInteraction::showDetails(int index, bool withComment)
{
    // index is a position in the item list, counted from 1; anything else shows nothing.
    if (index < 1 || index > m_items.ItemCount())
        return;
    const AuctionItem &item = m_items[index];
    const ItemKey key = itemKeyAt(m_items, index);
    // The seller is only written with the comment. A call without it keeps the full state only
    // while the same item stays shown, because the seller label then still belongs to it.
    m_detailsFull = withComment || (m_detailsFull && key == m_detailsItem);
    m_detailsItem = key;
    m_host.setHighBidderLab(QStringLiteral("High Bidder: ") + item.HighBidder);
    m_host.setItemNumBox(item.ItemNumber);
    if (withComment) {
        m_host.setSellerLab(QStringLiteral("Seller: ") + item.Seller);
        m_host.setPhoneVisible(item.AutoDialFlag != 0);
    }
}

void GridInteraction::showRowDetails(int row)
{
    // clickCurrentCell then skips the comment on the status line and clears this flag again.
    m_grid.NoCommentMsg = true;
    selectCell(row, Grid::TitleColumn);
}

// ---- The engine's work ----

void GridInteraction::itemChanged(const QString &itemNumber, const QString &member)
{
    const ItemKey key{itemNumber, member};
    // findItem gives 0 when no record has this number and member.
    const int i = findItem(m_items, key);
    if (i == 0)
        return;
    m_grid.redrawItem(i);
    // The labels change only when they show this item.
    if (key != m_detailsItem)
        return;
    // The labels show what the record holds now; the number box is left alone, the user may be
    // typing into it.
    const AuctionItem &item = m_items[i];
    m_host.setHighBidderLab(QStringLiteral("High Bidder: ") + item.HighBidder);
    if (m_detailsFull) {
        m_host.setSellerLab(QStringLiteral("Seller: ") + item.Seller);
        m_host.setPhoneVisible(item.AutoDialFlag != 0);
    }
}

void GridInteraction::refreshStarted(bool run)
{
    // Slot 0 is for the refresh run and slot 1 for the selected items' refresh, so the two can
    // overlap without losing each other's row.
    m_refreshRestoreRow[run ? 0 : 1] = m_grid.GridRestoreRow;
}

void GridInteraction::refreshReading(const QString &itemNumber, const QString &member, bool run)
{
    // A row below 1 means the item has no row in the grid shown, for example because it is in
    // another category.
    const int row = m_grid.rowOf(findItem(m_items, {itemNumber, member}));
    if (row < 1)
        return;
    m_grid.setCurrentCell(row, Grid::ItemNumberColumn);
    if (run) {
        // The refresh run picks each row it reads as a left click on it would: a row flash and a
        // sound sequence end, and the row is the selection.
        m_grid.stopFlash();
        m_host.stopSound();
        m_grid.Get_GridSelection();
    }
    // The selection spans the row from the current cell to the shipping column, so the whole row
    // shows as the one being read.
    m_grid.SelectedRow = row;
    m_grid.setSelectionEnd(row, Grid::ShippingColumn);
}

void GridInteraction::refreshRead(const QString &itemNumber, const QString &member, bool run)
{
    const int i = findItem(m_items, {itemNumber, member});
    const int row = m_grid.rowOf(i);
    if (row < 1)
        return;
    // The refresh writes the end time even for an ended item, where the redraw keeps the closed
    // text: it stays until the next rebuild.
    if (m_grid.ShowEndTime() != 0)
        m_grid.setCellText(row, Grid::TimeColumn, m_items[i].EndTime);
    // The selected items' refresh leaves the cursor on the title cell of each row it has read.
    if (!run)
        m_grid.setCurrentCell(row, Grid::TitleColumn);
}

void GridInteraction::refreshEnded(bool run, bool showAgain)
{
    // The refresh moved the cursor over its rows. The restore row saved when this kind of refresh
    // started becomes the restore row again.
    const int kept = m_refreshRestoreRow[run ? 0 : 1];
    if (!run)
        m_grid.repaint();
    m_grid.GridRestoreRow = kept;
    // Showing the details again goes through showRowDetails, so the item's comment does not reach
    // the status line.
    if (showAgain && kept > 0)
        showRowDetails(kept);
}

// ---- Press ----

bool GridInteraction::ItemGrid_MouseDown(ItemGridData::MouseButton Button, int Shift)
{
    // Set by any path below that shows a window, including the clicks run through selectCell. The
    // paths return it so the caller can skip the click.
    m_modalShown = false;
    const int row = m_mouseRow;
    const int col = m_mouseCol;
    // A right press on the header only records the button; ItemGrid_Click decides what it does.
    if (Button == Grid::RightButton && row == 0) {
        m_grid.GridMouseButton = Grid::RightButton;
        return false;
    }
    if (Button == Grid::RightButton && col == Grid::TitleColumn) {
        m_popup = ItemPopup();
        if (m_grid.Row() == m_grid.RowSel()) {
            // The row under the pointer is selected first; the click that follows shows its popup.
            selectCell(row, Grid::TitleColumn);
            m_grid.GridMouseButton = Grid::RightButton;
            return m_modalShown;
        }
        // The bounds of the selection; the last row is clipped to the rows that hold items.
        const int first = qMin(m_grid.Row(), m_grid.RowSel());
        const int last = qMin(qMax(m_grid.Row(), m_grid.RowSel()), m_grid.GridRowCount());
        // A right press inside a selection of several rows, made in the title column only, shows
        // the plural popup for the whole selection. For example, rows 3 to 6 are selected and the
        // press is on row 4. The entries that need a single item are disabled.
        if (m_grid.Col() == Grid::TitleColumn && m_grid.ColSel() == Grid::TitleColumn && row >= first && row <= last) {
            m_grid.GridMouseButton = Grid::NoButton;
            m_popup.several = true;
            m_popup.commentEnabled = m_popup.bidResultsEnabled = m_popup.bidHistoryEnabled = m_popup.logEnabled =
                false;
            showPopup(first, last);
            m_grid.GridMouseButton = Grid::RightButton;
            return true;
        }
        // A press outside that selection selects the pressed row now; the click that follows, as a
        // right one, shows the popup for it.
        selectCell(row, Grid::TitleColumn);
        m_grid.GridMouseButton = Grid::RightButton;
        return m_modalShown;
    }
    if (Button == Grid::RightButton && col == Grid::AlarmColumn) {
        // The alarm window edits the pressed row's alarm; no click follows it.
        m_grid.setCurrentCell(row, Grid::AlarmColumn);
        m_modalShown = true;
        m_host.showAlarmWindow();
        m_grid.GridMouseButton = Grid::RightButton;
        return true;
    }
    if (Button == Grid::RightButton && col == Grid::TimeColumn) {
        // Shift must be exactly the Shift key, not Shift together with other keys.
        if (Shift == Grid::ShiftKey) {
            // Only the end-time change mark of this row goes.
            m_grid.setCurrentCell(row, Grid::TimeColumn);
            if (const int i = m_grid.itemAt(row)) {
                // ChangeFlags is kept as decimal text; only the low bits are kept, with the
                // end-time bit removed.
                const int kept = flagWord(m_items[i].ChangeFlags) & ChangeBits::LowBits & ~ChangeBits::EndTime;
                m_items[i].ChangeFlags = QString::number(kept);
                // The cell returns to the row's own colour, read from its title cell.
                m_grid.setCellBackground(row, Grid::TimeColumn, m_grid.cellBackground(row, Grid::TitleColumn));
                save();
            }
            return false;
        }
        // The pressed time cell becomes current, so the click that follows finds the time column and
        // does nothing more (not a click on whatever cell was current before).
        m_grid.setCurrentCell(row, Grid::TimeColumn);
        // Toggles the time column: 0 (remaining time) becomes 1 (end time), and any other value
        // becomes 0. The setting is saved and the grid redrawn.
        const int on = m_grid.ShowEndTime() == 0 ? 1 : 0;
        Keys::Options::AEType.set(m_state.settings, on);
        m_grid.setShowEndTime(on);
        m_grid.GridMouseButton = Grid::RightButton;
        return false;
    }
    if (Button == Grid::RightButton && col == Grid::ShippingColumn) {
        m_grid.setCurrentCell(row, Grid::ShippingColumn);
        const int i = m_grid.itemAt(row);
        // A row without an item does nothing.
        if (!i)
            return false;
        // The key is taken before the box opens, because the list may change while it is shown.
        const ItemKey key = itemKeyAt(m_items, i);
        m_modalShown = true;
        const QString answer =
            m_host.inputBox(QStringLiteral("Edit shipping costs."), QStringLiteral("Shipping Costs"), m_items[i].ShipCost);
        // An empty answer, whether cancelled or cleared, leaves the cost unchanged; the box was
        // still shown, so no click follows.
        if (answer.isEmpty())
            return true;
        // The box ran the event loop: the item is found again by number.
        if (const int now = findItem(m_items, key)) {
            m_items[now].ShipCost = answer;
            // When the item has no row now, only its record is changed.
            if (const int r = m_grid.rowOf(now))
                m_grid.setCellText(r, Grid::ShippingColumn, answer);
            save();
        }
        m_grid.GridMouseButton = Grid::RightButton;
        return true;
    }
    if (Button == Grid::RightButton
        && (col == Grid::ItemNumberColumn || col == Grid::BidsColumn || col == Grid::MyBidColumn
            || col == Grid::HighBidColumn)) {
        // A right press here is a left click on the cell, and stays one for the click that follows.
        selectCell(row, col);
        return m_modalShown;
    }
    // Any other press only records its button for the click that follows.
    m_grid.GridMouseButton = Button;
    return false;
}

// ---- Click ----

void GridInteraction::selectCell(int row, int col)
{
    m_grid.setCurrentCell(row, col);
    // Recorded as a left press, so a click arriving without a new press is treated as a left one.
    m_grid.GridMouseButton = Grid::LeftButton;
    clickCurrentCell(Grid::LeftButton);
}

void GridInteraction::ItemGrid_Click()
{
    // A right press on the header's alarm cell followed by its click clears the alarms of the
    // items shown in this category only.
    if (m_grid.GridMouseButton == Grid::RightButton && m_mouseRow == 0 && m_mouseCol == Grid::AlarmColumn) {
        // Clear the alarms of every item shown.
        for (int r = 1; r <= m_grid.GridRowCount(); ++r) {
            const int i = m_grid.itemAt(r);
            if (i < 1 || i > m_items.ItemCount())
                continue;
            m_items[i].AlarmWord.clear();
            // Of the change flags only the end-time mark is kept.
            m_items[i].ChangeFlags = QString::number(flagWord(m_items[i].ChangeFlags) & ChangeBits::EndTime);
            clearAlarmMarks(r);
        }
        save();
        m_grid.GridMouseButton = Grid::NoButton;
        // The cursor returns to row 1 in the same column.
        if (m_grid.GridRowCount() >= 1)
            m_grid.setCurrentCell(1, m_grid.Col());
        m_grid.repaint();
        return;
    }
    // A right click on any other header cell does nothing and clears the recorded button.
    if (m_grid.GridMouseButton == Grid::RightButton && m_mouseRow == 0) {
        m_grid.GridMouseButton = Grid::NoButton;
        return;
    }
    clickCurrentCell(m_grid.GridMouseButton);
}

void GridInteraction::clearAlarmMarks(int r)
{
    // The row's own colour is read from its title cell.
    const quint32 own = m_grid.cellBackground(r, Grid::TitleColumn);
    m_grid.setCellBackground(r, Grid::BidsColumn, own);
    m_grid.setCellBackground(r, Grid::HighBidColumn, own);
    m_grid.setCellPicture(r, Grid::AlarmColumn, Grid::NoPicture);
}

void GridInteraction::clickCurrentCell(ItemGridData::MouseButton button)
{
    // While a row flashes, a click only ends the flash and moves the cursor to the flashing row.
    if (m_grid.FlashOn) {
        m_grid.stopFlash();
        m_grid.setCurrentCell(m_grid.FlashRow, Grid::ItemNumberColumn);
        return;
    }
    m_host.stopSound();
    // When refuseWhileBusy refuses, the click ends here, after the sound has been stopped.
    if (refuseWhileBusy(m_state))
        return;
    m_grid.Get_GridSelection();
    // SelKind 0: nothing is selected, so nothing is done.
    if (m_grid.SelKind == 0)
        return;
    m_grid.SelectedRow = m_grid.SelFirstRow;
    const int col = m_grid.Col();

    if (col == Grid::AlarmColumn) {
        alarmClick();
        return;
    }
    // A left click on a title shows the details and the comment, unless showRowDetails asked to
    // skip the comment, and makes this row the restore row.
    if (col == Grid::TitleColumn && button == Grid::LeftButton) {
        m_grid.GridMouseButton = Grid::NoButton;
        const int i = m_grid.itemAt(m_grid.SelectedRow);
        showDetails(i, true);
        if (!m_grid.NoCommentMsg) {
            if (i >= 1 && i <= m_items.ItemCount())
                m_state.status(m_items[i].UserComment);
        } else {
            m_grid.NoCommentMsg = false;
        }
        m_grid.GridRestoreRow = m_grid.Row();
    }
    // The right click that follows a right press on a title shows the popup for the selected rows.
    if (col == Grid::TitleColumn && m_mouseCol == Grid::TitleColumn && button == Grid::RightButton) {
        m_grid.GridMouseButton = Grid::NoButton;
        // The bid-results entry needs the saved answer page of the item in the number box.
        if (!savedBidAnswerExists())
            m_popup.bidResultsEnabled = false;
        // The bid count is compared as text, so only exactly "0" disables the bid history entry.
        if (const int i = m_grid.itemAt(m_grid.SelectedRow); i && m_items[i].NumBids == QLatin1String("0"))
            m_popup.bidHistoryEnabled = false;
        showPopup(m_grid.SelFirstRow, m_grid.SelLastRow);
        return;
    }
    if (col == Grid::MyBidColumn) {
        // Setting up a bid needs a user; without one only the status line is changed.
        if (m_state.UserID.isEmpty()) {
            m_state.status(QStringLiteral("No User! Can't Setup Bid..."));
            return;
        }
        // The selected row becomes the restore row before the bid form opens; the form is modal.
        m_grid.GridRestoreRow = m_grid.SelFirstRow;
        showDetails(m_grid.itemAt(m_grid.SelectedRow), false);
        m_modalShown = true;
        m_host.showBidForm();
    }
}

void GridInteraction::alarmClick()
{
    // A new alarm takes the default alarm value from the settings.
    const QString v = Keys::Options::AlarmValues.text(m_state.settings);
    const bool isAlarm = alarmWordSet(v);
    // An item whose remaining seconds are unknown counts as ended.
    auto running = [&](int i) { return m_times.secs(i).value_or(0) > 0; };
    // SelKind 1 toggles the row's alarm; any other kind only sets alarms on the selected rows and
    // never clears one.
    if (m_grid.SelKind == 1) {
        const int r = m_grid.SelectedRow;
        const int i = m_grid.itemAt(r);
        if (i >= 1 && i <= m_items.ItemCount()) {
            AuctionItem &item = m_items[i];
            if (item.AlarmWord.isEmpty()) {
                // An ended item never gets an alarm, nor does a default without any alert.
                if (running(i) && isAlarm) {
                    item.AlarmWord = v;
                    m_grid.setCellPicture(r, Grid::AlarmColumn, Grid::AlarmPicture);
                }
            } else {
                item.AlarmWord.clear();
                item.ChangeFlags = QString::number(flagWord(item.ChangeFlags) & ChangeBits::EndTime);
                clearAlarmMarks(r);
            }
        }
    } else {
        for (int r = m_grid.SelFirstRow; r <= m_grid.SelLastRow; ++r) {
            const int i = m_grid.itemAt(r);
            if (i >= 1 && i <= m_items.ItemCount() && running(i) && isAlarm) {
                m_items[i].AlarmWord = v;
                m_grid.setCellPicture(r, Grid::AlarmColumn, Grid::AlarmPicture);
            }
        }
    }
    // The item file is saved even when no alarm changed.
    save();
}

bool GridInteraction::savedBidAnswerExists() const
{
    // The box's text names a file: only a plain item number may.
    const QString number = m_host.itemNumBox();
    // savedPagePath gives an empty path when the box's text is not a plain item number.
    const QString path = savedPagePath(m_state, number, QStringLiteral("BR"));
    // The page exists when the file can be opened for reading.
    return !path.isEmpty() && QFile(path).open(QIODevice::ReadOnly);
}

void GridInteraction::showPopup(int firstRow, int lastRow)
{
    // The keys are collected before the menu shows, because the menu runs the event loop; starting
    // at row 1 leaves out the header.
    m_popupItems.clear();
    for (int r = qMax(1, firstRow); r <= lastRow; ++r)
        if (const int i = m_grid.itemAt(r))
            m_popupItems.append(itemKeyAt(m_items, i));
    m_modalShown = true;
    m_host.showItemPopup(m_popup);
}

// ---- Double click ----

void GridInteraction::ItemGrid_DblClick()
{
    // A double-click on the header does nothing.
    if (m_mouseRow == 0)
        return;
    const int r = m_grid.Row();
    if (r < 1 || r > m_grid.GridRowCount())
        return;
    // A row without an item in the list does nothing.
    const int i = m_grid.itemAt(r);
    if (i < 1 || i > m_items.ItemCount())
        return;
    if (m_grid.Col() == Grid::TitleColumn) {
        m_grid.SelectedRow = r;
        // The details are shown without the seller; the comment goes to the status line and the
        // item page opens.
        showDetails(i, false);
        m_state.status(m_items[i].UserComment);
        m_host.viewItemPage();
    } else if (m_grid.Col() == Grid::TimeColumn) {
        // An ended item shows its end time until the next tick or rebuild.
        if (RemainingTimeText::isClosedText(m_times.Get_Remaining_Time(i)))
            m_grid.setCellText(r, Grid::TimeColumn, m_items[i].EndTime);
    }
}

void GridInteraction::ItemNumBox_DblClick()
{
    // A double-click empties the number box; the details item itself is kept.
    m_host.setItemNumBox({});
}

void GridInteraction::HighBidderLab_Click()
{
    // With no item for the selected row, the user id in the address is empty.
    const int i = m_grid.itemAt(m_grid.SelectedRow);
    const QString hb = URL_Encode(i >= 1 && i <= m_items.ItemCount() ? m_items[i].HighBidder : QString());
    const SiteHosts hosts(&m_state.settings);
    const bool alt = Keys::Options::AltBrowser.get(m_state.settings);
    // The alternate browser is started as an external program with the feedback address; when it
    // can't be started, only the status line says so.
    if (alt) {
        const QString url =
            hosts.address(SiteHosts::FeedbackAlt) + QStringLiteral("/aw-cgi/eBayISAPI.dll?ViewFeedback&userid=") + hb;
        const QString program = Keys::Options::AltBrowserPath.get(m_state.settings);
        if (!m_host.openAltBrowser(program, url))
            m_state.status(QStringLiteral("Error! Can't Run Alternate Browser..."));
        return;
    }
    m_host.openBrowserWindow(hosts.address(SiteHosts::Feedback) + QStringLiteral("/ws1/eBayISAPI.dll?ViewFeedback&userid=")
                              + hb);
}

bool GridInteraction::SelectItem(const QString &CatName, int Item)
{
    // While busy nothing changes, not even the category.
    if (refuseWhileBusy(m_state))
        return false;
    // An unknown category name leaves the current category as it is.
    const int entry = m_categories.captions().indexOf(CatName);
    if (entry >= 0)
        m_categories.MnuSubSelectAucCat_Click(entry);
    // Item is a list index; an item with no row in the category now shown gives false.
    const int r = m_grid.rowOf(Item);
    if (r < 1)
        return false;
    m_grid.SelectedRow = r;
    if (Item >= 1 && Item <= m_items.ItemCount()) {
        const ItemKey key = itemKeyAt(m_items, Item);
        // The seller is not written here, so the full details state is kept only for the same
        // item.
        m_detailsFull = m_detailsFull && key == m_detailsItem;
        m_detailsItem = key;
        m_host.setHighBidderLab(QStringLiteral("High Bidder: ") + m_items[Item].HighBidder);
        m_host.setItemNumBox(m_items[Item].ItemNumber);
    }
    m_grid.setCurrentCell(r, Grid::TitleColumn);
    // The flash only starts when the caller's tick sets FlashOn.
    m_grid.prepareFlash(r);
    return true;
}

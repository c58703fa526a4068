/*
 * Keeps the grid's cells in one row-major vector for rows 1..Rows()-1, and a map from grid rows to
 * item indexes. rebuild fills both from the list for one category. Later calls change single cells
 * or rows in place and report each change through cellsChanged. Remaining-time texts are cached
 * per row under a display key, so the tick rewrites only cells whose text changed and reports
 * neighbouring changed rows as one range. The same object keeps the cursor and selection end,
 * derives SelFirstRow/SelLastRow/SelKind from them, and runs the alarm row flash.
 */
#include "itemlist/ItemGridData.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/PageReaders.h"
#include "itemlist/BidStanding.h"
#include "itemlist/RemainingTimeText.h"

namespace {
// Indexed by Column; while end times are shown, the time column's header is replaced by
// kEndsHeader.
const QString kHeaders[ItemGridData::Columns] = {
    QStringLiteral("A"),    QStringLiteral("Item #"), QStringLiteral("Item Name"), QStringLiteral("Time Remaining"),
    QStringLiteral("Bids"), QStringLiteral("My Bid"), QStringLiteral("High Bid"),  QStringLiteral("Shipping"),
};
const QString kEndsHeader = QStringLiteral("Auction Ends");

// Every digit becomes '0', e.g. "12:59" gives "00:00", so a view can measure the text with its
// widest digit.
QString digitsAsZero(QString text)
{
    for (QChar &c : text)
        if (c.isDigit())
            c = QLatin1Char('0');
    return text;
}
} // namespace

ItemGridData::ItemGridData(AppState &state, ItemList &items, const RemainingTimeText &times, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_times(times)
{
    // Row 0, the header, has no stored cells, so m_rows-1 rows of Columns cells are kept; the
    // starting m_rows of 2 gives one empty row.
    m_cells.resize((m_rows - 1) * Columns);
    colors.load(&state.settings);
    // The word the grid shows, and so the one its widest cells are measured in.
    m_dayWord = m_times.dayWord();
    // Any stored value other than 1 means remaining times.
    m_showEndTime = Keys::Options::AEType.get(state.settings) == 1 ? 1 : 0;
}

// ---- Cells ----

ItemGridData::Cell *ItemGridData::at(int r, int c)
{
    // Row 0 and out-of-range cells give nullptr, so writers check the pointer. The index is
    // (r-1)*Columns+c, e.g. row 2, column 3 gives 11.
    if (r < 1 || r >= m_rows || c < 0 || c >= Columns)
        return nullptr;
    return &m_cells[(r - 1) * Columns + c];
}

const ItemGridData::Cell &ItemGridData::cell(int r, int c) const
{
    // Out-of-range reads all share one default cell: empty text, no picture, the grid background.
    static const Cell none;
    if (r < 1 || r >= m_rows || c < 0 || c >= Columns)
        return none;
    return m_cells[(r - 1) * Columns + c];
}

QString ItemGridData::headerText(int c) const
{
    if (c < 0 || c >= Columns)
        return {};
    return c == TimeColumn && m_showEndTime == 1 ? kEndsHeader : kHeaders[c];
}

QList<ItemGridData::WidestCell> ItemGridData::widestCells(int column) const
{
    switch (column) {
    case ItemNumberColumn: return {{QStringLiteral("000000000000")}};
    case TimeColumn: {
        // Days (two digits) and hours, hours and minutes, minutes, minutes and seconds, each at its
        // longest, and the closed texts.
        QList<WidestCell> cells;
        // The seconds are 903600 (10 days 23 hours), 86340, 3540 and 179.
        for (const qint64 s : {10 * 86400 + 23 * 3600, 23 * 3600 + 59 * 60, 59 * 60, 2 * 60 + 59})
            cells.append({digitsAsZero(RemainingTimeText::format(s, QString(), m_dayWord))});
        cells.append({RemainingTimeText::Closed});
        cells.append({RemainingTimeText::FinalClosing});
        return cells;
    }
    case BidsColumn: return {{PictureGap + QStringLiteral("000"), MailPicture}};
    case MyBidColumn: return {{PictureGap + ConvertLocale(QStringLiteral("000,000.00"), m_state), ShutdownPicture}};
    case HighBidColumn: return {{QStringLiteral("US $0,000.00")}};
    case ShippingColumn:
        return {{QStringLiteral("See Listing")},
                {m_state.HomeCurrency + QLatin1Char(' ') + ConvertLocale(QStringLiteral("000.00"), m_state)}};
    default: return {};
    }
}

void ItemGridData::setCellText(int r, int c, const QString &text)
{
    // Signals only when the value really changes, so rewriting the same value causes no repaint;
    // the two setters below work the same way.
    if (Cell *x = at(r, c); x && x->text != text) {
        x->text = text;
        emit cellsChanged(r, c, r, c);
    }
}

void ItemGridData::setCellPicture(int r, int c, qint16 picture)
{
    if (Cell *x = at(r, c); x && x->picture != picture) {
        x->picture = picture;
        emit cellsChanged(r, c, r, c);
    }
}

void ItemGridData::setCellBackground(int r, int c, quint32 color)
{
    if (Cell *x = at(r, c); x && x->background != color) {
        x->background = color;
        emit cellsChanged(r, c, r, c);
    }
}

void ItemGridData::setRowBackground(int r, quint32 color)
{
    if (r < 1 || r >= m_rows)
        return;
    // Starts at ItemNumberColumn so the alarm cell keeps its background. Unlike the single-cell
    // setters, it signals even when nothing changed.
    for (int c = ItemNumberColumn; c < Columns; ++c)
        at(r, c)->background = color;
    emit cellsChanged(r, ItemNumberColumn, r, Columns - 1);
}

quint32 ItemGridData::cellBackground(int r, int c) const
{
    const quint32 own = cell(r, c).background;
    // GridBackground is a marker, not a colour: it resolves to the current ColorGrid, so a new
    // grid colour reaches every unpainted cell.
    return own == GridBackground ? colors.ColorGrid : own;
}

void ItemGridData::repaint()
{
    emit repaintRequested();
}

int ItemGridData::rowOf(int index) const
{
    // A linear search of the row map that stops at the first match.
    for (int r = 1; r < m_map.size(); ++r)
        if (m_map[r] == index)
            return r;
    return 0;
}

ItemKey ItemGridData::keyOfRow(int r) const
{
    return itemKeyAt(m_items, itemAt(r));
}

QVector<ItemKey> ItemGridData::selectedItems() const
{
    QVector<ItemKey> keys;
    // qMax keeps the header out. With SelFirstRow and SelLastRow both 0, the loop does not run and
    // the result is empty.
    for (int r = qMax(1, SelFirstRow); r <= SelLastRow; ++r)
        if (const int i = itemAt(r))
            keys.append(itemKeyAt(m_items, i));
    return keys;
}

// ---- Layout ----

void ItemGridData::setRows(int rows)
{
    // The header row always remains.
    rows = qMax(rows, 1);
    if (rows == m_rows)
        return;
    const int old = m_rows;
    emit rowsAboutToChange(old, rows);
    m_rows = rows;
    // Shrinking drops the cells of the removed rows; growing adds default cells.
    m_cells.resize((rows - 1) * Columns);
    // Time slots past the new row count are dropped; this line never adds slots.
    m_timeSlots.resize(qMax(0, qMin<int>(m_timeSlots.size(), rows)));
    // Clamped before rowsChanged, so listeners never see the cursor past the last row.
    clampCursor();
    emit rowsChanged(old, rows);
}

void ItemGridData::fitRows(int visibleRows)
{
    // Only grows: all item rows are kept even when the window shows fewer.
    if (visibleRows > GridRowCount())
        setRows(visibleRows);
}

// ---- Cursor ----

void ItemGridData::clampCursor()
{
    m_row = qBound(0, m_row, m_rows - 1);
    m_rowSel = qBound(0, m_rowSel, m_rows - 1);
}

void ItemGridData::setCurrentCell(int r, int c)
{
    r = qBound(0, r, m_rows - 1);
    c = qBound(0, c, Columns - 1);
    // No signal when neither the cell nor the selection end moves.
    if (r == m_row && c == m_col && r == m_rowSel && c == m_colSel)
        return;
    m_row = m_rowSel = r;
    m_col = m_colSel = c;
    emit cursorChanged();
}

void ItemGridData::setSelectionEnd(int rowSel, int colSel)
{
    rowSel = qBound(0, rowSel, m_rows - 1);
    colSel = qBound(0, colSel, Columns - 1);
    if (rowSel == m_rowSel && colSel == m_colSel)
        return;
    m_rowSel = rowSel;
    m_colSel = colSel;
    emit cursorChanged();
}

void ItemGridData::Get_GridSelection()
{
    SelFirstRow = SelLastRow = SelKind = 0;
    // A selection across columns is first narrowed to the current cell's column.
    if (m_colSel != m_col)
        setSelectionEnd(m_rowSel, m_col);
    const int count = GridRowCount();
    if (m_row != m_rowSel) {
        SelFirstRow = qMin(m_row, m_rowSel);
        SelLastRow = qMax(m_row, m_rowSel);
        // The header row holds no item: a selection that reaches it starts at row 1.
        if (SelFirstRow < 1)
            SelFirstRow = 1;
        // E.g. 5 item rows, cursor on row 7 and selection end on 9: 7 > 5, so nothing is selected.
        if (SelFirstRow > count) {
            SelFirstRow = SelLastRow = 0;
            SelKind = 0;
        } else if (SelLastRow > count) {
            SelLastRow = count;
            const int col = m_col;
            m_row = SelFirstRow;
            m_col = m_colSel = col;
            m_rowSel = SelLastRow;
            emit cursorChanged();
            SelKind = SelFirstRow != SelLastRow ? 2 : 1;
        } else {
            SelKind = SelFirstRow != SelLastRow ? 2 : 1;
        }
        return;
    }
    // A single cell on the header or an empty row selects nothing, and SelKind stays 0.
    if (m_row < 1 || m_row > count)
        return;
    SelFirstRow = SelLastRow = m_row;
    SelKind = 1;
}

// ---- Rebuild ----

QString ItemGridData::timeText(int r, int index)
{
    // The cache grows to cover row r when needed.
    if (m_timeSlots.size() <= r)
        m_timeSlots.resize(r + 1);
    TimeSlot &slot = m_timeSlots[r];
    const auto s = m_times.secs(index);
    const QString &finalFlag = m_items[index].FinalFlag;
    const qint64 key = RemainingTimeText::displayKey(s, finalFlag);
    // The text is remade only when the row's display key changed, or when the slot was never
    // filled (null text).
    if (key != slot.key || slot.text.isNull()) {
        slot.key = key;
        slot.text = RemainingTimeText::format(s, finalFlag, m_dayWord);
    }
    return slot.text;
}

void ItemGridData::fillRow(int r, int i)
{
    const AuctionItem &item = m_items[i];
    Cell *row = at(r, 0);
    // Any non-empty alarm word shows the picture, whether or not its alarm bit is still set.
    row[AlarmColumn].picture = item.AlarmWord.isEmpty() ? NoPicture : AlarmPicture;
    row[ItemNumberColumn].text = item.ItemNumber;
    // A reserve flag below 1 means no reserve picture, and the title then goes without the gap.
    if (item.ReserveFlag < 1) {
        row[TitleColumn].picture = NoPicture;
        row[TitleColumn].text = item.Title;
    } else {
        row[TitleColumn].picture = ReservePicture;
        row[TitleColumn].text = PictureGap + item.Title;
    }
    const QString s = timeText(r, i);
    row[TimeColumn].text = RemainingTimeText::isClosedText(s) || m_showEndTime == 0 ? s : item.EndTime;
    // Bits of the notify word choose the pictures of the Bids and My Bid cells.
    const int notify = flagWord(item.NotifyFlags);
    if (!(notify & NotifyBits::MailResult)) {
        row[BidsColumn].picture = NoPicture;
        row[BidsColumn].text = item.NumBids;
    } else {
        row[BidsColumn].picture = MailPicture;
        row[BidsColumn].text = PictureGap + item.NumBids;
    }
    const QString myBid = ConvertLocale(item.MyBid, m_state);
    if (!(notify & NotifyBits::ShutdownAfter)) {
        row[MyBidColumn].picture = NoPicture;
        row[MyBidColumn].text = myBid;
    } else {
        row[MyBidColumn].picture = ShutdownPicture;
        row[MyBidColumn].text = PictureGap + myBid;
    }
    row[HighBidColumn].text = item.CurBid;
    row[ShippingColumn].text = item.ShipCost;
}

int ItemGridData::redrawItem(int index)
{
    if (index < 1 || index > m_items.ItemCount())
        return 0;
    // Synced first, so cached times are remade in the site's current word for days.
    syncDayWord();
    int first = 0;
    // Every row showing the item is redrawn, not only the first.
    for (int r = 1; r < m_map.size() && r < m_rows; ++r) {
        if (m_map[r] != index)
            continue;
        if (!first)
            first = r;
        fillRow(r, index);
        emit cellsChanged(r, 0, r, Columns - 1);
        // paintBidStanding signals the row again, since no rebuild is running.
        paintBidStanding(index, r);
    }
    return first;
}

int ItemGridData::redrawItem(const ItemKey &key)
{
    return redrawItem(findItem(m_items, key));
}

void ItemGridData::rebuild(const QString &categoryName)
{
    emit aboutToRebuild();
    // The window's load reads the site's word for days after the view has measured the grid in the
    // default one.
    const bool newDayWord = m_dayWord != m_times.dayWord();
    m_dayWord = m_times.dayWord();
    // The cached texts belonged to the old rows.
    m_timeSlots.clear();
    // Element 0 stays as the header's placeholder; the category's items follow in list order.
    m_map.resize(1);
    const int count = m_items.ItemCount();
    for (int i = 1; i <= count; ++i)
        if (m_items[i].Category == categoryName)
            m_map.append(i);
    // Header plus one empty row below the items, e.g. 3 items give m_rows 5: rows 1-3 filled, row
    // 4 empty.
    m_rows = GridRowCount() + 2;
    // Clearing before resizing gives every cell default values, so no text or colour of the old
    // category survives.
    m_cells.clear();
    m_cells.resize((m_rows - 1) * Columns);
    m_timeSlots.resize(m_rows);
    // This flag keeps paintBidStanding from signalling each row; rebuilt() covers them all.
    m_rebuilding = true;
    for (int r = 1; r < m_map.size(); ++r) {
        fillRow(r, m_map[r]);
        paintBidStanding(m_map[r], r);
    }
    m_rebuilding = false;
    clampCursor();
    emit rebuilt();
    if (newDayWord)
        emit widestCellsChanged();
    emit scrolledToTop();
}

void ItemGridData::paintValidated(int index)
{
    // Goes through setRowBackground, so each matching row signals on its own.
    for (int r = 1; r <= GridRowCount(); ++r)
        if (itemAt(r) == index)
            setRowBackground(r, colors.ColorVal);
}

QString ItemGridData::rowStandingText(int r) const
{
    const int index = itemAt(r);
    if (index < 1 || index > m_items.ItemCount())
        return {};
    // std::as_const selects the list's const operator[].
    const AuctionItem &item = std::as_const(m_items)[index];
    if (item.MyBid.isEmpty())
        return {};
    // A completed snipe is judged by the final high bidder; otherwise the standing is read from
    // the prices using the user's separators.
    if (item.BidStatus == SnipeStatus::Completed)
        return memberIsHighBidder(item) ? QStringLiteral("Bid Won") : QStringLiteral("Bid Lost");
    switch (bidStanding(item, m_state.DecimalSep, m_state.ThousandsSep)) {
    case BidStanding::HighBidder: return QStringLiteral("High Bidder");
    case BidStanding::OutBid: return QStringLiteral("Outbid");
    default: return {};
    }
}

void ItemGridData::paintBidStanding(int index, int r)
{
    if (index < 1 || index > m_items.ItemCount() || r < 1 || r >= m_rows)
        return;
    const AuctionItem &item = m_items[index];
    Cell *row = at(r, 0);
    // A standing without a colour leaves the row's backgrounds as they were.
    if (const auto color = standingColor(bidStanding(item, m_state.DecimalSep, m_state.ThousandsSep), item, colors))
        for (int c = ItemNumberColumn; c < Columns; ++c)
            row[c].background = *color;
    const int changes = flagWord(item.ChangeFlags);
    // A changed end time only matters while the auction runs.
    if ((changes & ChangeBits::EndTime) && m_times.secs(index).value_or(0) > 0)
        row[TimeColumn].background = GridColors::ChangedCell;
    if (changes & ChangeBits::BidCount)
        row[BidsColumn].background = GridColors::ChangedCell;
    if (changes & ChangeBits::HighBid)
        row[HighBidColumn].background = GridColors::ChangedCell;
    // During a rebuild, rebuilt() stands in for this signal.
    if (!m_rebuilding)
        emit cellsChanged(r, ItemNumberColumn, r, Columns - 1);
}

// ---- Time column ----

int ItemGridData::writeTimeColumn()
{
    int written = 0;
    int runStart = 0, runEnd = 0;
    // Reports the pending run of adjacent changed rows as one range and clears it. runStart 0
    // means no run, which works because rows start at 1.
    auto flush = [&] {
        if (runStart)
            emit cellsChanged(runStart, TimeColumn, runEnd, TimeColumn);
        runStart = 0;
    };
    for (int r = 1; r < m_map.size(); ++r) {
        const int i = m_map[r];
        if (i < 1 || i > m_items.ItemCount())
            continue;
        const QString s = timeText(r, i);
        QString want = s;
        if (m_showEndTime == 1 && !RemainingTimeText::isClosedText(s))
            want = m_items[i].EndTime;
        Cell &x = m_cells[(r - 1) * Columns + TimeColumn];
        // The same text object as last time needs no compare.
        if (x.text.constData() == want.constData() && x.text.size() == want.size())
            continue;
        // Equal text in another object: sharing want's data lets the pointer check match next
        // time, and it is not counted as written.
        if (x.text == want) {
            x.text = want; // share the text, so the next pass needs no compare
            continue;
        }
        x.text = want;
        ++written;
        // E.g. changes on rows 2, 3, 4 and 6 give one signal for 2..4, then one for 6 at the final
        // flush.
        if (runStart && runEnd == r - 1) {
            runEnd = r;
        } else {
            flush();
            runStart = runEnd = r;
        }
    }
    flush();
    return written;
}

int ItemGridData::tickRemainingTimes()
{
    // End times do not change with the tick, and with no item rows there is nothing to write.
    if (GridRowCount() < 1 || m_showEndTime != 0)
        return 0;
    syncDayWord();
    return writeTimeColumn();
}

void ItemGridData::syncDayWord()
{
    if (m_dayWord != m_times.dayWord()) {
        m_dayWord = m_times.dayWord();
        m_timeSlots.clear();
        // Clearing the cache forces every text to be remade in the new word, and views measure the
        // columns again.
        emit widestCellsChanged();
    }
}

void ItemGridData::setShowEndTime(int on)
{
    // Any value other than 1 means remaining times.
    on = on == 1 ? 1 : 0;
    if (on == m_showEndTime)
        return;
    m_showEndTime = on;
    emit headerChanged();
    writeTimeColumn();
}

// ---- Flash ----

void ItemGridData::prepareFlash(int r)
{
    FlashRow = r;
    FlashPhase = 0;
    FlashCount = 0;
    // The colour the row shows now is kept for restoring; FlashOn is left to the caller.
    FlashRowColor = cellBackground(r, TitleColumn);
}

bool ItemGridData::flashStep()
{
    if (!FlashOn)
        return false;
    bool alarm = false;
    // Phase 0, as prepareFlash leaves it, makes the first step paint the alarm colour.
    if (FlashPhase == 1) {
        FlashPhase = 0;
        setRowBackground(FlashRow, FlashRowColor);
    } else {
        FlashPhase = 1;
        setRowBackground(FlashRow, colors.ColorOutBid);
        alarm = true;
    }
    // After prepareFlash the 20 steps alternate, 10 in the alarm colour and 10 in the row's
    // colour, so the last step restores the row.
    if (++FlashCount >= 20)
        FlashOn = false;
    repaint();
    return alarm;
}

bool ItemGridData::stopFlash()
{
    if (!FlashOn)
        return false;
    FlashOn = false;
    // The row gets back the colour stored by prepareFlash, whatever phase the flash had reached.
    setRowBackground(FlashRow, FlashRowColor);
    repaint();
    return true;
}

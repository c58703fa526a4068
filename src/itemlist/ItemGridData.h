#pragma once
#include "core/ListChangeGuard.h"
#include "itemlist/GridColors.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct AppState;
class ItemList;
class RemainingTimeText;

// The contents of the item grid as the rest of the program sees it: eight columns, a header row 0,
// rows 1..GridRowCount() showing the items of the current category in list order, and empty rows
// below them. Each cell has a text, a picture and a background that other parts may change in place
// until the next rebuild; GridRowMap() tells which item a row shows. The grid's current cell and
// selection end (Row/Col and RowSel/ColSel) live here too, so code without widgets can work the grid.
// A view shows it through the signals.
class ItemGridData : public QObject
{
    Q_OBJECT
public:
    // The columns, left to right.
    enum Column : int {
        AlarmColumn = 0,  // the alarm picture
        ItemNumberColumn, // ItemNumber
        TitleColumn,      // Title, after the reserve picture
        TimeColumn,       // remaining time, or EndTime while end times are shown
        BidsColumn,       // NumBids, after the mail picture
        MyBidColumn,      // MyBid, after the shutdown picture
        HighBidColumn,    // CurBid
        ShippingColumn,   // ShipCost
    };
    static constexpr int Columns = ShippingColumn + 1;
    // A grid press's button, as the view reports it and GridMouseButton keeps it.
    enum MouseButton : int {
        NoButton = 0, // no press, or its click has used it
        LeftButton = 1,
        RightButton = 2,
        MiddleButton = 4,
    };
    // The keys held during a press (bits).
    enum ShiftKeys : int {
        ShiftKey = 1,
        CtrlKey = 2,
        AltKey = 4,
    };
    // Pictures of the cells, by their number in the window's image list.
    enum Picture : qint16 {
        NoPicture = 0,
        AlarmPicture = 11,
        ReservePicture = 21,
        ShutdownPicture = 22, // shut down after the result mail
        MailPicture = 23,     // mail the result
    };
    // A cell background that is the grid's own (ColorGrid).
    static constexpr quint32 GridBackground = 0xFFFFFFFFu;
    // A cell's text when it carries a picture: room for the picture, then the value.
    static inline const QString PictureGap = QStringLiteral("   ");

    struct Cell
    {
        QString text;
        qint16 picture = NoPicture;
        quint32 background = GridBackground;
    };

    ItemGridData(AppState &state, ItemList &items, const RemainingTimeText &times, QObject *parent = nullptr);

    // ---- Layout ----
    // All rows including the header row 0.
    int Rows() const { return m_rows; }
    // The window fits visibleRows rows (header included); when that is more than GridRowCount() the
    // grid gets that many, the rows below the items staying empty.
    void fitRows(int visibleRows);

    // ---- The widest cells ----
    // A cell a column must show whole: its text, with every digit written "0" (a view puts its font's
    // widest digit there), and the picture it may carry.
    struct WidestCell
    {
        QString text;
        qint16 picture = NoPicture;
    };
    // The widest cells a column can show in the program's current settings: a twelve-digit item number;
    // each form of the remaining time at its longest, in the word for days the grid shows; a count in the
    // hundreds; a maximum bid under a million in the user's separators (the bid set-up takes more, but a
    // column for ten digits leaves the title none at the window's least size); a price in the thousands;
    // "See Listing" and a shipping amount in the hundreds with the home currency. None for the alarm and
    // title columns. widestCellsChanged() tells when they have changed.
    QList<WidestCell> widestCells(int column) const;

    // ---- Cells (rows 1..Rows()-1, columns AlarmColumn..ShippingColumn; anything else is passed over) ----
    const Cell &cell(int r, int c) const;
    QString headerText(int c) const;
    void setCellText(int r, int c, const QString &text);
    void setCellPicture(int r, int c, qint16 picture);
    void setCellBackground(int r, int c, quint32 color);
    // Every column of a row but the alarm column, which keeps its own.
    void setRowBackground(int r, quint32 color);
    // The colour the cell shows (its own or the grid's).
    quint32 cellBackground(int r, int c) const;
    // Asks the view to show the changes now.
    void repaint();

    // ---- Rows and items ----
    int GridRowCount() const { return int(m_map.size()) - 1; }
    // Element r is the item index of row r; element 0 holds nothing.
    const QVector<int> &GridRowMap() const { return m_map; }
    // The item index shown on row r, 0 for the header and empty rows.
    int itemAt(int r) const { return r >= 1 && r < m_map.size() ? m_map[r] : 0; }
    // The row's standing in words, for those who can't tell its colours apart: "Bid Won" or "Bid Lost"
    // once the final result is read, "High Bidder" or "Outbid" while the auction runs; empty otherwise.
    QString rowStandingText(int r) const;
    // The first row showing item index, 0 when none.
    int rowOf(int index) const;
    // The item shown on row r by number and member; an empty key for the header and empty rows.
    ItemKey keyOfRow(int r) const;
    // The items of the rows SelFirstRow to SelLastRow, in row order.
    QVector<ItemKey> selectedItems() const;

    // ---- The grid's current cell and selection end ----
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    int RowSel() const { return m_rowSel; }
    int ColSel() const { return m_colSel; }
    // Makes a cell current; the selection shrinks to it.
    void setCurrentCell(int r, int c);
    // Moves the selection end, keeping the current cell.
    void setSelectionEnd(int rowSel, int colSel);

    // ---- Shared grid values ----
    int GridRestoreRow = 0; // the row to make current after the next rebuild (below 1: row 1)
    int SelFirstRow = 0;
    int SelLastRow = 0;
    int SelKind = 0;         // 0 no item row selected, 1 one row, 2 several
    int SelectedRow = 0;     // the row whose item the details show
    MouseButton GridMouseButton = NoButton; // button of the last press; NoButton once a click used it
    bool NoCommentMsg = false;

    // The end-of-auction row flash.
    bool FlashOn = false;
    int FlashRow = 0;
    quint32 FlashRowColor = 0;
    int FlashPhase = 0;
    int FlashCount = 0;

    GridColors colors;

    // 1 while the time column shows end times instead of remaining times.
    int ShowEndTime() const { return m_showEndTime; }
    // Switches the time column and rewrites it: end times (the closed texts stay) or remaining times.
    void setShowEndTime(int on);

    // ---- Procedures ----
    // Fills the grid with the items of a category (all cells recomputed from the records, rows coloured
    // by bid standing) and scrolls it to the top. The current cell is left to the caller.
    void rebuild(const QString &categoryName);
    // The row colours of item index on row r: by bid standing, and the cells whose values changed
    // at the last refresh. Row 0 colours nothing.
    void paintBidStanding(int index, int r);
    // Every row of item index takes the validated colour (setRowBackground): a colour of the moment,
    // not one drawn from the record.
    void paintValidated(int index);
    // Redraws every row that shows item index from its record, as the rebuild draws it: the texts
    // and pictures of all columns, then the colours by bid standing (paintBidStanding). Backgrounds
    // that the standing does not set (a validated row, a cleared change mark) stay as they are.
    // Returns the first row redrawn, 0 when the item has none.
    int redrawItem(int index);
    // The same for the item with this number and member (its record changed in place); the cursor
    // and the selection stay where they are.
    int redrawItem(const ItemKey &key);
    // The time column: writes each row's remaining time where the cell differs. Nothing while end
    // times are shown. Returns the number of cells written.
    int tickRemainingTimes();
    // Sets SelFirstRow, SelLastRow and SelKind from the current cell and selection end, keeping the
    // selection one column wide and within the item rows.
    void Get_GridSelection();

    // Prepares the flash of row r (the tick then sets FlashOn).
    void prepareFlash(int r);
    // One flash step of the one-second tick; true when it painted the alarm colour (time for the
    // alarm sound).
    bool flashStep();
    // Ends a running flash and gives the row its own colour back; false when none ran.
    bool stopFlash();

signals:
    void aboutToRebuild();
    void rebuilt();
    void rowsAboutToChange(int oldRows, int newRows);
    void rowsChanged(int oldRows, int newRows);
    void cellsChanged(int firstRow, int firstCol, int lastRow, int lastCol);
    void headerChanged();
    void widestCellsChanged();
    void cursorChanged();
    void scrolledToTop();
    void repaintRequested();

private:
    Cell *at(int r, int c);
    void fillRow(int r, int index);
    void syncDayWord();
    QString timeText(int r, int index);
    int writeTimeColumn();
    void setRows(int rows);
    void clampCursor();

    struct TimeSlot
    {
        qint64 key = -1;
        QString text;
    };

    AppState &m_state;
    ItemList &m_items;
    const RemainingTimeText &m_times;
    int m_rows = 2;
    QVector<Cell> m_cells; // rows 1..m_rows-1, row-major
    QVector<int> m_map{0};
    QVector<TimeSlot> m_timeSlots; // per row: the last remaining-time text made
    QString m_dayWord;
    int m_row = 0, m_col = 0, m_rowSel = 0, m_colSel = 0;
    int m_showEndTime = 0;
    bool m_rebuilding = false;
};

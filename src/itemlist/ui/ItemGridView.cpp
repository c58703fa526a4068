/*
 * Shows ItemGridData as a Qt table view and feeds the user's mouse and keys back to it and to
 * GridInteraction. The view keeps no cursor of its own: presses, drags and keys call
 * setCurrentCell or setSelectionEnd, the data signals cursorChanged, and syncCursor copies Row/Col
 * and RowSel/ColSel into the selection model. Mouse events pass through a small press-click
 * machine (m_gesture, m_pressButton, m_inPress), so a handler that runs its own event loop does
 * not turn the later release into a click. Column widths start from fixed twips and widen to fit
 * the widest cells and headers, and the number of rows ItemGridData keeps follows the viewport's
 * height.
 */
#include "itemlist/ui/ItemGridView.h"

#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ui/ItemGridModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

namespace {
// Widths of the columns in twips; the title column's is computed.
constexpr int kTwips[ItemGridData::Columns] = {250, 1250, 0, 1825, 450, 750, 1175, 900};

// The widths above were measured for a narrow system font. A column is never narrower than the widest
// cell it can show (ItemGridData::widestCells) and its header, in the font used here; where the font needs
// no more, the width above stays.
QChar widestDigit(const QFont &font)
{
    // Measures each digit in this font and keeps the one with the largest advance; on a tie the
    // lower digit stays.
    const QFontMetricsF fm(font);
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(d);
    return widest;
}
} // namespace

ItemGridView::ItemGridView(ItemGridData &data, GridInteraction &interaction, QWidget *parent)
    : QTableView(parent)
    , m_data(data)
    , m_interaction(interaction)
    , m_model(new ItemGridModel(data, this))
{
    // The view never selects or edits by itself: the selection and the current cell come only from
    // syncCursor.
    setModel(m_model);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Auto-scroll is off; mouseMoveEvent and keyPressEvent scroll to the moved cell themselves.
    setAutoScroll(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    // Right and middle presses on the header reach eventFilter, which turns them into row-0
    // presses.
    horizontalHeader()->viewport()->installEventFilter(this);
    applyFontMeasures();

    connect(&data, &ItemGridData::cursorChanged, this, &ItemGridView::syncCursor);
    // After a rebuild the model has just been reset, so the cursor is laid on again and the row
    // count is fitted again.
    connect(&data, &ItemGridData::rebuilt, this, [this] {
        syncCursor();
        fitRows();
    });
    connect(&data, &ItemGridData::scrolledToTop, this, [this] { verticalScrollBar()->setValue(0); });
    connect(&data, &ItemGridData::repaintRequested, this, [this] { viewport()->update(); });
    // Another header text (end times shown) or day word may need more room than the load measured.
    connect(&data, &ItemGridData::headerChanged, this, &ItemGridView::widenToFit);
    connect(&data, &ItemGridData::widestCellsChanged, this, &ItemGridView::widenToFit);
}

void ItemGridView::Load_ItemGrid()
{
    m_interaction.Load_ItemGrid();
}

void ItemGridView::applyColumnLayout()
{
    // 1440 twips make an inch, so the 1250-twip column is 83 px at 96 dpi and 125 px at 144 dpi. A
    // DPI reading of zero or less falls back to 96.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    QHeaderView *h = horizontalHeader();
    for (int c = 0; c < ItemGridData::Columns; ++c) {
        if (c == ItemGridData::TitleColumn) {
            // The title column takes whatever width the others leave. The others can be dragged by
            // the user.
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Interactive);
            h->resizeSection(c, qMax(qRound(kTwips[c] * dpi / 1440.0), textWidth(c)));
        }
    }
}

int ItemGridView::textWidth(int column) const
{
    // The title column stretches, so it has no width of its own to ask for.
    if (column < 0 || column >= ItemGridData::Columns || column == ItemGridData::TitleColumn)
        return 0;
    // One pixel more for the grid line when the grid is drawn.
    const int gridLine = showGrid() ? 1 : 0;
    int need = 0;
    // Each cell measured as the view lays it out (its margins, the picture and the gap after it), so
    // that nothing of the text is elided.
    for (const ItemGridData::WidestCell &cell : m_data.widestCells(column)) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features = QStyleOptionViewItem::HasDisplay;
        // Each '0' in a sample is measured as the font's widest digit, so a number of that length
        // fits whatever its digits.
        option.text = QString(cell.text).replace(QLatin1Char('0'), widestDigit(option.font));
        option.displayAlignment = ItemGridModel::columnAlignment(column);
        if (cell.picture) {
            option.features |= QStyleOptionViewItem::HasDecoration;
            option.icon = m_model->pictureIcon(cell.picture);
            // actualSize keeps the icon within the style's decoration size.
            option.decorationSize = option.icon.actualSize(option.decorationSize);
        }
        need = qMax(need, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() + gridLine);
    }
    // The header, as the header lays its section out.
    const QHeaderView *header = horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = m_data.headerText(column);
    option.textAlignment = Qt::AlignCenter;
    // The result is the wider of the widest cell and the header text.
    return qMax(need, header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width());
}

void ItemGridView::widenToFit()
{
    QHeaderView *h = horizontalHeader();
    // This only widens: a column never shrinks here, so a width the user dragged wider stays.
    for (int c = 0; c < ItemGridData::Columns; ++c)
        if (const int need = textWidth(c); need > h->sectionSize(c))
            h->resizeSection(c, need);
}

void ItemGridView::applyFontMeasures()
{
    // Each row gets four pixels above the font's line height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    applyColumnLayout();
}

void ItemGridView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The desktop's font or style may come after the load (a theme, a style sheet): rows and columns
    // are measured again in it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        applyFontMeasures();
        fitRows();
    }
}

void ItemGridView::fitRows()
{
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    // Partly visible rows count: a 200 px viewport with 18 px rows shows (200 + 17) / 18 = 12
    // rows. The qMax above keeps the division away from zero.
    const int visible = (viewport()->height() + rowHeight - 1) / rowHeight;
    m_data.fitRows(visible + 1); // the header row counts
}

int ItemGridView::tickRemainingTimes()
{
    return m_data.tickRemainingTimes();
}

void ItemGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitRows();
}

QPair<int, int> ItemGridView::cellAt(const QPoint &pos) const
{
    int row = rowAt(pos.y());
    // Outside the cells a point clamps to the first or last model row, and to the first or last
    // column below. The returned row is the grid's, one more than the model's, so with no model
    // rows a point below the cells gives grid row 0.
    if (row < 0)
        row = pos.y() < 0 ? 0 : m_model->rowCount() - 1;
    int col = columnAt(pos.x());
    if (col < 0)
        col = pos.x() < 0 ? 0 : ItemGridData::Columns - 1;
    return {row + 1, col};
}

ItemGridData::MouseButton ItemGridView::buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return ItemGridData::LeftButton;
    case Qt::RightButton: return ItemGridData::RightButton;
    case Qt::MiddleButton: return ItemGridData::MiddleButton;
    default: return ItemGridData::NoButton;
    }
}

int ItemGridView::shiftCode(Qt::KeyboardModifiers mods)
{
    // Each held modifier adds its ItemGridData bit: Shift with Ctrl gives ShiftKey | CtrlKey.
    return (mods & Qt::ShiftModifier ? ItemGridData::ShiftKey : 0) | (mods & Qt::ControlModifier ? ItemGridData::CtrlKey : 0)
           | (mods & Qt::AltModifier ? ItemGridData::AltKey : 0);
}

void ItemGridView::syncCursor()
{
    QItemSelectionModel *sm = selectionModel();
    const int row = m_data.Row(), col = m_data.Col();
    // The header row 0 has no model index, so it then has no current cell.
    const QModelIndex current = row >= 1 ? m_model->index(row - 1, col) : QModelIndex();
    sm->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    QItemSelection selection;
    // A range is selected only when the selection end differs from the cursor. top is kept at 1 so
    // the range never reaches into the header. Row 5, RowSel 2, Col 3 and ColSel 1 select model
    // rows 1 to 4, columns 1 to 3.
    if (row != m_data.RowSel() || col != m_data.ColSel()) {
        const int top = qMax(1, qMin(row, m_data.RowSel()));
        const int bottom = qMax(row, m_data.RowSel());
        if (bottom >= 1)
            selection.select(m_model->index(top - 1, qMin(col, m_data.ColSel())),
                             m_model->index(bottom - 1, qMax(col, m_data.ColSel())));
    }
    sm->select(selection, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

// ---- The press-click machine ----

void ItemGridView::press(int row, int col, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    // Header presses (row 0) and other buttons move nothing. Only a left press on a body row
    // places the cursor and starts a drag.
    if (row >= 1 && button == Qt::LeftButton) {
        // The grid's own response to a left press comes before the handler sees it.
        if (mods & Qt::ShiftModifier)
            m_data.setSelectionEnd(row, col);
        else
            m_data.setCurrentCell(row, col);
        m_dragging = true;
    }
    m_pressButton = button;
    m_gesture = Gesture::Pressed;
    m_interaction.setMouseCell(row, col);
    // The handler may run a nested event loop (a window, a box, the popup); what it shows ends the
    // gesture, and a release that arrives meanwhile is no click either.
    m_inPress = true;
    // ItemGrid_MouseDown returns true when what it did ends the gesture; the release that follows
    // is then swallowed.
    const bool ended = m_interaction.ItemGrid_MouseDown(buttonCode(button), shiftCode(mods));
    m_inPress = false;
    if (ended)
        m_gesture = Gesture::Swallowed;
}

void ItemGridView::release(int row, int col, Qt::MouseButton button)
{
    // A release of a button other than the one pressed belongs to no gesture here.
    if (button != m_pressButton)
        return;
    m_dragging = false;
    // Still inside press, so the handler's nested loop delivered this release. It is no click, and
    // press then leaves the gesture swallowed.
    if (m_inPress) {
        m_gesture = Gesture::Swallowed;
        return;
    }
    const bool click = m_gesture == Gesture::Pressed;
    m_gesture = Gesture::Idle;
    m_pressButton = Qt::NoButton;
    if (!click)
        return;
    // The click is reported at the release's cell, which after a drag can differ from the pressed
    // one.
    m_interaction.setMouseCell(row, col);
    m_interaction.ItemGrid_Click();
}

void ItemGridView::mousePressEvent(QMouseEvent *event)
{
    // Focus comes first, so arrows and Home/End reach keyPressEvent after any click.
    setFocus(Qt::MouseFocusReason);
    const auto [row, col] = cellAt(event->position().toPoint());
    press(row, col, event->button(), event->modifiers());
    event->accept();
}

void ItemGridView::mouseMoveEvent(QMouseEvent *event)
{
    // Only a left drag still in the Pressed state extends the range; once the gesture is
    // swallowed, movement changes nothing.
    if (m_dragging && (event->buttons() & Qt::LeftButton) && m_gesture == Gesture::Pressed) {
        const auto [row, col] = cellAt(event->position().toPoint());
        if (row >= 1) {
            m_data.setSelectionEnd(row, col);
            scrollTo(m_model->index(row - 1, col));
        }
    }
    event->accept();
}

void ItemGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const auto [row, col] = cellAt(event->position().toPoint());
    release(row, col, event->button());
    event->accept();
}

void ItemGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Only the left button double-clicks; a second right press is a press.
        mousePressEvent(event);
        return;
    }
    const auto [row, col] = cellAt(event->position().toPoint());
    // Qt sends this event in place of the second press. The following release must match this
    // button, so m_pressButton is set here.
    m_pressButton = Qt::LeftButton;
    m_gesture = Gesture::Swallowed; // the release that follows is no click
    m_interaction.setMouseCell(row, col);
    m_interaction.ItemGrid_DblClick();
    event->accept();
}

bool ItemGridView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the header's viewport is watched; other objects go to the table view's own handling.
    if (watched != horizontalHeader()->viewport())
        return QTableView::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick)
        return QTableView::eventFilter(watched, event);
    auto *me = static_cast<QMouseEvent *>(event);
    // Left presses on the header resize columns and select nothing.
    if (me->button() == Qt::LeftButton)
        return QTableView::eventFilter(watched, event);
    // A point beyond the last section counts as the last column.
    int col = horizontalHeader()->logicalIndexAt(me->position().toPoint());
    if (col < 0)
        col = ItemGridData::Columns - 1;
    // A release ends the gesture. A press or a double-click of the right or middle button both
    // start one at row 0.
    if (t == QEvent::MouseButtonRelease)
        release(0, col, me->button());
    else
        press(0, col, me->button(), me->modifiers());
    // Returning true keeps the header from acting on right and middle buttons.
    return true;
}

void ItemGridView::keyPressEvent(QKeyEvent *event)
{
    // Movement starts from the selection end, so Shift with the arrows moves the end of the range
    // and leaves the cursor where it is.
    int row = m_data.RowSel(), col = m_data.ColSel();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const int last = m_data.Rows() - 1;
    // A page is the viewport's full rows less one, never below one: 400 px of 18 px rows gives 22
    // - 1 = 21.
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    switch (event->key()) {
    case Qt::Key_Up: row = qMax(1, row - 1); break;
    case Qt::Key_Down: row = qMin(last, row + 1); break;
    case Qt::Key_Left: col = qMax(int(ItemGridData::AlarmColumn), col - 1); break;
    case Qt::Key_Right: col = qMin(ItemGridData::Columns - 1, col + 1); break;
    case Qt::Key_PageUp: row = qMax(1, row - page); break;
    case Qt::Key_PageDown: row = qMin(last, row + page); break;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            row = 1;
        col = ItemGridData::AlarmColumn;
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            row = last;
        col = ItemGridData::Columns - 1;
        break;
    default:
        // Everything else (Delete, the function keys) is the main window's.
        event->ignore();
        return;
    }
    // When the selection end is on the header or the grid has no item rows, the key is taken but
    // nothing moves.
    if (row < 1 || last < 1) {
        event->accept();
        return;
    }
    if (extend)
        m_data.setSelectionEnd(row, col);
    else
        m_data.setCurrentCell(row, col);
    // Auto-scroll is off, so the view follows the moved end itself.
    scrollTo(m_model->index(row - 1, col));
    event->accept();
}

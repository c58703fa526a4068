#pragma once
#include "itemlist/ItemGridData.h"

#include <QTableView>

class GridInteraction;
class ItemGridModel;

// The item grid on screen. It keeps the selection as the rest of the program sees it (one current
// cell and a selection end, in ItemGridData) and hands each gesture to GridInteraction in the order
// the handlers expect: the press first, then the click on release, which a press that opened a
// window, a box or a menu swallows; a double click goes to its own handler. A left press makes its
// cell current (Shift extends the selection, a drag too); a right press leaves the selection to the
// handlers. Presses on the header count as row 0.
class ItemGridView : public QTableView
{
    Q_OBJECT
public:
    ItemGridView(ItemGridData &data, GridInteraction &interaction, QWidget *parent = nullptr);

    ItemGridModel *gridModel() const { return m_model; }

    // Redraws the grid from the list (see GridInteraction::Load_ItemGrid).
    void Load_ItemGrid();

    // The column widths of the main window's load (twips, at this screen's resolution, widened where
    // the font needs it for a column's widest cell or its header); the title column takes what the
    // others leave.
    void applyColumnLayout();
    // The width a column needs to show its widest cell (with the picture the cell may carry) and its
    // header whole, in the view's font (0 for the title column, which takes what is left).
    int textWidth(int column) const;
    // Gives the grid as many rows as fit its height (empty ones below the items).
    void fitRows();
    // One pass of the time column: writes each row's remaining time where the cell differs; returns
    // how many cells changed.
    int tickRemainingTimes();

    // The grid row and column under a point of the viewport (rows below the last count as the last).
    QPair<int, int> cellAt(const QPoint &viewportPos) const;

    // Where the press-click machine stands, for tests.
    enum class Gesture { Idle, Pressed, Swallowed };
    Gesture gesture() const { return m_gesture; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The row height and the column widths from the view's font.
    void applyFontMeasures();
    // Widens the columns that are narrower than their widest cell or header now need.
    void widenToFit();
    void press(int row, int col, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void release(int row, int col, Qt::MouseButton button);
    void syncCursor();
    static ItemGridData::MouseButton buttonCode(Qt::MouseButton button);
    static int shiftCode(Qt::KeyboardModifiers mods);

    ItemGridData &m_data;
    GridInteraction &m_interaction;
    ItemGridModel *m_model;
    Gesture m_gesture = Gesture::Idle;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_dragging = false;
    bool m_inPress = false; // a press handler runs (maybe a nested event loop)
};

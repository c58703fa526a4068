#pragma once
#include <QDialog>

class Feedback;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The feedback window "Feedback": the member's transactions that wait for feedback in a grid (mark
// column "C", "Buy/Sell", "User ID", "Item Number", "Item Name"), the comment type and category, the
// stored comments with "Add" and "Delete", and the buttons that fetch, send, cancel a fetch and close.
// The work and the table are Feedback's and outlive the window; the grid starts empty at each opening.
class FeedbackWindow : public QDialog
{
    Q_OBJECT
public:
    enum Column { MarkColumn = 0, BuySellColumn, UserColumn, ItemColumn, NameColumn };
    // Where a row's mark type is kept in its mark cell.
    static constexpr int TypeRole = Qt::UserRole + 1;

    explicit FeedbackWindow(Feedback &feedback, const QString &UserID, quint32 gridColour, QWidget *parent = nullptr);
    ~FeedbackWindow() override;

    // The status label (FBMsgLab).
    void setFeedbackStatus(const QString &text);

    // A click in the grid as the mouse gives it: the column and row pressed, the row the press ended on
    // (rows from 1), and Shift held at the press.
    void FBItems_Click(int col, int row, int rowSel, bool shift);
    // Fills the grid from the table.
    void Load_Transactions();

    QTableWidget *grid() const { return m_grid; }
    QListWidget *commentList() const { return m_comments; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *leaveButton() const { return m_leave; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *exitButton() const { return m_exit; }
    QRadioButton *typeButton(int index) const;
    QRadioButton *categoryButton(int index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void clearGrid();
    void showRow(int row);
    void showComments();
    void setRunning(bool running);

    Feedback &m_feedback;
    QTableWidget *m_grid = nullptr;
    QListWidget *m_comments = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_leave = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_exit = nullptr;
    QRadioButton *m_types[3] = {};
    QRadioButton *m_categories[2] = {};
    int m_pressRow = 0;
    int m_pressCol = -1;
    bool m_pressShift = false;
    bool m_showingComments = false;
};

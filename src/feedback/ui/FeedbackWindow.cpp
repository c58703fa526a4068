/*
 * Builds the feedback dialog and relays its controls to Feedback, which owns the transaction table
 * and the comment store. Buttons, radio buttons and the comment list call Feedback or its
 * FeedbackComments directly. Feedback answers with signals that refill or clear the grid, set the
 * count label, switch the buttons for a running fetch and redraw the comment list. Presses and
 * releases on the grid's viewport are caught by the event filter and become one FBItems_Click with
 * 1-based rows. The rows Feedback returns are then redrawn with their mark icon and buy or sell
 * side.
 */
#include "feedback/ui/FeedbackWindow.h"

#include "common/ui/FocusReturn.h"
#include "common/ui/WindowHelpers.h"
#include "feedback/Feedback.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The grid's rows when the window opens, its header row included.
constexpr int OpeningRows = 20;
// Twips to pixels at the usual 96 dots per inch.
int px(int twips)
{
    // Integer division rounds down: px(9000) is 600 and px(250) is 16.
    return twips * 96 / 1440;
}
} // namespace

FeedbackWindow::FeedbackWindow(Feedback &feedback, const QString &UserID, quint32 gridColour, QWidget *parent)
    : QDialog(parent)
    , m_feedback(feedback)
{
    setObjectName(QStringLiteral("Feedback"));
    setWindowTitle(QStringLiteral("Quillon II Feedback") + QStringLiteral(" For ") + UserID);
    // gridColour holds red in its low byte, then green, then blue: 0x00FF8040 gives red 0x40,
    // green 0x80, blue 0xFF.
    const QColor background(int(gridColour & 0xFF), int((gridColour >> 8) & 0xFF), int((gridColour >> 16) & 0xFF));

    auto *column = new QVBoxLayout(this);
    // Nineteen data rows, since OpeningRows counts the header row and the table's header is not a
    // row here.
    m_grid = new QTableWidget(OpeningRows - 1, 5, this);
    m_grid->setObjectName(QStringLiteral("FBItems"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("C"), QStringLiteral("Buy/Sell"), QStringLiteral("User ID"),
                                       QStringLiteral("Item Number"), QStringLiteral("Item Name")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->verticalHeader()->hide();
    const int width = px(9000);
    m_grid->setColumnWidth(MarkColumn, px(250));
    m_grid->setColumnWidth(BuySellColumn, px(800));
    m_grid->setColumnWidth(UserColumn, px(1800));
    m_grid->setColumnWidth(ItemColumn, px(1200));
    // 4050 twips is the four other columns together (250 + 800 + 1800 + 1200); the name column
    // gets the rest less 330 twips, 600 - 270 - 22 = 308 pixels.
    m_grid->setColumnWidth(NameColumn, width - px(4050) - px(330));
    m_grid->setMinimumWidth(width);
    // QTableWidget receives mouse presses on its viewport, so that is where eventFilter must
    // watch.
    m_grid->viewport()->installEventFilter(this);
    column->addWidget(m_grid, 1);

    auto *lower = new QHBoxLayout;
    auto *typeBox = new QGroupBox(QStringLiteral("Comment Type"), this);
    auto *typeColumn = new QVBoxLayout(typeBox);
    auto *types = new QButtonGroup(this);
    const QStringList typeNames = {QStringLiteral("Positive"), QStringLiteral("Negative"), QStringLiteral("Neutral")};
    // Ids 0, 1 and 2 are Positive, Negative and Neutral, the index FBType_Click receives.
    for (int i = 0; i < 3; ++i) {
        m_types[i] = new QRadioButton(typeNames[i], typeBox);
        types->addButton(m_types[i], i);
        typeColumn->addWidget(m_types[i]);
    }
    connect(types, &QButtonGroup::idClicked, this, [this](int id) { m_feedback.FBType_Click(id); });
    auto *categoryBox = new QGroupBox(QStringLiteral("Comment Category"), this);
    auto *categoryColumn = new QVBoxLayout(categoryBox);
    auto *categories = new QButtonGroup(this);
    const QStringList categoryNames = {QStringLiteral("Buyer"), QStringLiteral("Seller")};
    // Ids 0 and 1 are Buyer and Seller, the index BuySell_Click and storedCategory use.
    for (int i = 0; i < 2; ++i) {
        m_categories[i] = new QRadioButton(categoryNames[i], categoryBox);
        categories->addButton(m_categories[i], i);
        categoryColumn->addWidget(m_categories[i]);
    }
    connect(categories, &QButtonGroup::idClicked, this, [this](int id) { m_feedback.comments().BuySell_Click(id); });
    lower->addWidget(typeBox);
    lower->addWidget(categoryBox);

    auto *commentColumn = new QVBoxLayout;
    commentColumn->addWidget(new QLabel(QStringLiteral("Select Comment to Leave"), this));
    m_comments = new QListWidget(this);
    m_comments->setObjectName(QStringLiteral("FBComments"));
    setUserBase(m_comments, background);
    // currentRowChanged also fires while showComments refills the list; the flag lets those
    // changes pass without FBComments_Click.
    connect(m_comments, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_showingComments)
            m_feedback.comments().FBComments_Click(row);
    });
    commentColumn->addWidget(m_comments);
    auto *commentButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("AddFBCom"));
    auto *remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("DelFBCom"));
    connect(add, &QPushButton::clicked, this, [this] { m_feedback.comments().AddFBCom_Click(); });
    connect(remove, &QPushButton::clicked, this, [this] { m_feedback.comments().DelFBCom_Click(); });
    commentButtons->addWidget(add);
    commentButtons->addWidget(remove);
    commentColumn->addLayout(commentButtons);
    lower->addLayout(commentColumn, 1);

    auto *buttons = new QVBoxLayout;
    m_find = new QPushButton(QStringLiteral("Find All Transactions"), this);
    m_find->setObjectName(QStringLiteral("GetTrans"));
    m_leave = new QPushButton(QStringLiteral("Leave Feedback"), this);
    m_leave->setObjectName(QStringLiteral("LeaveCom"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelFetch"));
    m_cancel->setEnabled(false);
    m_exit = new QPushButton(QStringLiteral("Exit"), this);
    m_exit->setObjectName(QStringLiteral("Exit"));
    for (QPushButton *b : {m_find, m_leave, m_cancel, m_exit}) {
        // Dialog push buttons are auto-default, so Enter would press whichever one has focus;
        // turned off, Enter starts no fetch or send.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lower->addLayout(buttons);
    column->addLayout(lower);

    auto *statusRow = new QHBoxLayout;
    m_status = new QLabel(QStringLiteral("Quillon Feedback"), this);
    m_status->setObjectName(QStringLiteral("FBMsgLab"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_count = new QLabel(QStringLiteral("Comments to Leave = 0 "), this);
    m_count->setObjectName(QStringLiteral("TTLab"));
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_count);
    column->addLayout(statusRow);

    connect(m_find, &QPushButton::clicked, this, [this] { m_feedback.GetTrans_Click(); });
    connect(m_leave, &QPushButton::clicked, this, [this] { m_feedback.LeaveCom_Click(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_feedback.cancelFetch(); });
    // close() after Exit_Click also runs closeEvent, which cancels a running fetch.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        m_feedback.Exit_Click();
        close();
    });
    // From here on Feedback drives the window: a load refills the grid, a clear empties it, the
    // count text goes straight to its label and the running state switches the buttons.
    connect(&m_feedback, &Feedback::transactionsLoaded, this, &FeedbackWindow::Load_Transactions);
    connect(&m_feedback, &Feedback::gridCleared, this, &FeedbackWindow::clearGrid);
    connect(&m_feedback, &Feedback::ttLabChanged, m_count, &QLabel::setText);
    connect(&m_feedback, &Feedback::runningChanged, this, &FeedbackWindow::setRunning);
    connect(&m_feedback.comments(), &FeedbackComments::listChanged, this, &FeedbackWindow::showComments);

    // The stored category with its stored line; the type starts at "Positive".
    const int category = m_feedback.comments().storedCategory();
    // setChecked emits no idClicked, so the category and type are passed to Feedback by hand;
    // BuySell_Click runs before showComments fills the list.
    m_categories[category]->setChecked(true);
    m_feedback.comments().BuySell_Click(category);
    showComments();
    m_types[0]->setChecked(true);
    m_feedback.FBType_Click(0);
    // A window opened during a running fetch starts with its buttons already switched.
    setRunning(m_feedback.running());
}

FeedbackWindow::~FeedbackWindow()
{
    // However the window went (Esc hides it without a close event), its fetch goes with it.
    m_feedback.cancelFetch();
}

QRadioButton *FeedbackWindow::typeButton(int index) const
{
    // nullptr for any index outside the three types.
    return index >= 0 && index < 3 ? m_types[index] : nullptr;
}

QRadioButton *FeedbackWindow::categoryButton(int index) const
{
    return index >= 0 && index < 2 ? m_categories[index] : nullptr;
}

void FeedbackWindow::setFeedbackStatus(const QString &text)
{
    m_status->setText(text);
}

void FeedbackWindow::setRunning(bool running)
{
    // A fetch started from the keyboard leaves the focus, once it is over, where it was (on Find All
    // Transactions or Leave Feedback), not on whatever control it was handed on to meanwhile.
    if (running) {
        setEnabledKeepingFocus({m_find, m_leave}, false);
        m_cancel->setEnabled(true);
    } else {
        m_cancel->setEnabled(false);
        setEnabledKeepingFocus({m_find, m_leave}, true);
    }
}

void FeedbackWindow::showComments()
{
    // Filling the list must not count as the user's choice of a line.
    m_showingComments = true;
    m_comments->clear();
    m_comments->addItems(m_feedback.comments().lines());
    m_comments->setCurrentRow(m_feedback.comments().selected());
    m_showingComments = false;
}

void FeedbackWindow::clearGrid()
{
    // clearContents keeps the row count and the header labels.
    m_grid->clearContents();
}

void FeedbackWindow::Load_Transactions()
{
    clearGrid();
    const int count = m_feedback.count();
    // Feedback::gridRows counts the header row, as OpeningRows does, hence the + 1 going in and
    // the - 1 coming out.
    m_grid->setRowCount(Feedback::gridRows(count, m_grid->rowCount() + 1) - 1);
    for (int r = 1; r <= count; ++r) {
        const FeedbackTransaction &t = m_feedback.FBTrans()[r - 1];
        // Every loaded row starts as NONE with its mark cell empty.
        m_grid->setItem(r - 1, BuySellColumn, new QTableWidgetItem(QStringLiteral("NONE")));
        m_grid->setItem(r - 1, UserColumn, new QTableWidgetItem(t.otherUser));
        m_grid->setItem(r - 1, ItemColumn, new QTableWidgetItem(t.itemNumber));
        m_grid->setItem(r - 1, NameColumn, new QTableWidgetItem(t.itemName));
        // Centres the side, user and item number cells; the mark cell is null here and skipped,
        // and the name keeps its alignment.
        for (int c = MarkColumn; c < NameColumn; ++c)
            if (QTableWidgetItem *cell = m_grid->item(r - 1, c))
                cell->setTextAlignment(Qt::AlignCenter);
    }
}

void FeedbackWindow::showRow(int row)
{
    // row is 1-based like Feedback's table; a row beyond the table or the grid is ignored.
    if (row < 1 || row > m_feedback.count() || row > m_grid->rowCount())
        return;
    const FeedbackTransaction &t = m_feedback.FBTrans()[row - 1];
    // A fresh mark cell replaces the old one, so an unmarked row loses its icon.
    auto *mark = new QTableWidgetItem;
    QString side = QStringLiteral("NONE");
    if (t.marked()) {
        const QStyle::StandardPixmap picture = t.type == QLatin1String("negative") ? QStyle::SP_DialogNoButton
                                               : t.type == QLatin1String("neutral") ? QStyle::SP_MessageBoxInformation
                                                                                    : QStyle::SP_DialogYesButton;
        mark->setIcon(style()->standardIcon(picture));
        mark->setData(TypeRole, t.type);
        // The side comes from the comment category chosen now, not from the transaction.
        side = m_feedback.comments().category() == FeedbackComments::Buyer ? QStringLiteral("BUY") : QStringLiteral("SELL");
    }
    m_grid->setItem(row - 1, MarkColumn, mark);
    auto *sideCell = new QTableWidgetItem(side);
    sideCell->setTextAlignment(Qt::AlignCenter);
    m_grid->setItem(row - 1, BuySellColumn, sideCell);
}

void FeedbackWindow::FBItems_Click(int col, int row, int rowSel, bool shift)
{
    // Feedback returns the 1-based rows whose marks changed, and each one is redrawn.
    for (int r : m_feedback.FBItems_Click(col, row, rowSel, shift))
        showRow(r);
}

bool FeedbackWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            const QModelIndex at = m_grid->indexAt(e->position().toPoint());
            // The press row is 1-based and 0 off any cell; a release counts only after a press on
            // a cell.
            m_pressRow = at.isValid() ? at.row() + 1 : 0;
            m_pressCol = at.isValid() ? at.column() : -1;
            m_pressShift = e->modifiers().testFlag(Qt::ShiftModifier);
        } else if (event->type() == QEvent::MouseButtonRelease && m_pressRow > 0) {
            auto *e = static_cast<QMouseEvent *>(event);
            const QPoint pos = e->position().toPoint();
            const QModelIndex at = m_grid->indexAt(pos);
            // Released below the last row: the drag reached the last row.
            const int end = at.isValid() ? at.row() + 1 : (pos.y() < 0 ? 1 : m_grid->rowCount());
            const int row = m_pressRow;
            // Cleared before the call, so a later release with no press on a cell does nothing.
            m_pressRow = 0;
            FBItems_Click(m_pressCol, row, end, m_pressShift);
        }
    }
    // No event is consumed here, so the table still makes its own selection.
    return QDialog::eventFilter(watched, event);
}

void FeedbackWindow::closeEvent(QCloseEvent *event)
{
    // A fetch for a window that is gone is of no use; a send is left to finish.
    m_feedback.cancelFetch();
    QDialog::closeEvent(event);
}

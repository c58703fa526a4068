#include "shell/ui/CommentWindow.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/WindowPlacement.h"
#include "common/ui/WindowHelpers.h"
#include "core/ItemList.h"
#include "shell/AppCore.h"
#include "shell/WindowGeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

const QString CommentWindow::DeletedText = QStringLiteral("Comment Deleted....");

namespace {
const QString DesignCaption = QStringLiteral("Quillon II - Item Comment");
}

CommentWindow::CommentWindow(AppCore &core, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint), m_core(core)
{
    setModal(false);
    setWindowTitle(DesignCaption);
    auto *grid = new QGridLayout(this);
    m_itemName = new QLabel(QStringLiteral("Item Name"), this);
    m_itemName->setWordWrap(true);
    grid->addWidget(m_itemName, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Comment"), this), 1, 0, 1, 3);
    m_text = new QPlainTextEdit(this);
    grid->addWidget(m_text, 2, 0, 1, 3);
    auto *tip = new QLabel(QStringLiteral("TIP"), this);
    tip->setToolTip(QStringLiteral("You can hightlight and paste (Ctrl-C) text from the auction page"));
    grid->addWidget(tip, 3, 0);
    m_autoComment = new QCheckBox(QStringLiteral("Always Display When Adding Items"), this);
    grid->addWidget(m_autoComment, 3, 1, 1, 2);
    const char *captions[] = {"Add", "Delete", "Exit"};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QPushButton(QString::fromLatin1(captions[i]), this);
        m_buttons[i]->setAutoDefault(false);
        grid->addWidget(m_buttons[i], 4, i);
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { Cmd_Click(i); });
    }
    connect(m_autoComment, &QCheckBox::clicked, this, [this](bool on) {
        Keys::Options::AutoComment.set(m_core.settings(), on);
    });
    setFixedSize(sizeHint().expandedTo(QSize(360, 240)));
    // The window sees Enter before whichever of its controls has the focus.
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);
}

void CommentWindow::Add_Comment(const QString &itemNumBox)
{
    // An open window keeps the item it shows: its note is written where its caption says, never on an
    // item asked for later, whose own note the window has not shown.
    if (isVisible())
        return;
    const QString n = itemNumBox.trimmed();
    m_itemNumber = m_core.items().indexOf(n) > 0 ? n : QString();
    Form_Load();
    show();
    raise();
    activateWindow();
}

void CommentWindow::Form_Load()
{
    const int i = m_itemNumber.isEmpty() ? 0 : m_core.items().indexOf(m_itemNumber);
    const bool given = i > 0;
    m_buttons[AddButton]->setEnabled(given);
    m_buttons[DeleteButton]->setEnabled(given);
    if (given) {
        const AuctionItem &item = m_core.items()[i];
        setWindowTitle(QStringLiteral("Quillon II Item Comment - ") + item.ItemNumber);
        m_text->setPlainText(item.UserComment);
        m_itemName->setText(item.Title);
    } else {
        setWindowTitle(DesignCaption);
        m_itemName->setText(QStringLiteral("None Selected"));
        m_text->clear();
    }
    m_autoComment->setChecked(Keys::Options::AutoCommentInCommentWindow.get(m_core.settings()));
    m_core.shell().AutoAddOn = false;
    m_open = true;
    // Nothing copied before the window opened goes into the note.
    QApplication::clipboard()->clear(QClipboard::Clipboard);
    moveToStoredPlace();
}

void CommentWindow::moveToStoredPlace()
{
    const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QRect whole = screen->geometry();
    const double dpiX = screen->logicalDotsPerInchX();
    const double dpiY = screen->logicalDotsPerInchY();
    IniFile &s = m_core.settings();
    // Never placed before (or a place that doesn't read): centred on the screen's free area, with the
    // frame as far as it is known yet.
    const auto stored = [&s](const Setting<qint64> &key) {
        return key.isStored(s) ? key.read(s) : std::nullopt;
    };
    const auto left = stored(Keys::Options::CommentPosLeft);
    const auto top = stored(Keys::Options::CommentPosTop);
    const QRect centred = WindowPlacement::centredFrame(size().grownBy(frameMargins(this)), screen->availableGeometry());
    // The stored place is the frame's corner, as the window stores it. A place stored on a larger screen,
    // or one that would put the frame under a panel, is pulled back so the whole window, frame and
    // buttons included, shows.
    const QPoint corner(left ? whole.left() + WindowGeometry::toPixels(*left, dpiX) : centred.left(),
                        top ? whole.top() + WindowGeometry::toPixels(*top, dpiY) : centred.top());
    placeOnScreen(this, corner, size());
}

void CommentWindow::appendCaptured(const QString &text)
{
    m_text->setPlainText(m_text->toPlainText() + text);
    m_text->moveCursor(QTextCursor::End);
}

void CommentWindow::Cmd_Click(int Index)
{
    QApplication::clipboard()->clear(QClipboard::Clipboard);
    IniFile &s = m_core.settings();
    if (Keys::Options::AutoAdd.get(s)) {
        m_core.shell().AutoAddOn = true;
        emit autoAddRestored();
    }
    m_open = false;
    const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    const QPoint at = pos() - screen->geometry().topLeft();
    Keys::Options::CommentPosLeft.set(s, WindowGeometry::toTwips(at.x(), screen->logicalDotsPerInchX()));
    Keys::Options::CommentPosTop.set(s, WindowGeometry::toTwips(at.y(), screen->logicalDotsPerInchY()));

    if (Index == AddButton) {
        storeComment(m_text->toPlainText());
        m_core.state().status(m_text->toPlainText());
    } else if (Index == DeleteButton) {
        storeComment(QString());
        m_core.state().status(DeletedText);
    }
    hide();
}

void CommentWindow::storeComment(const QString &text)
{
    // The list may have changed while the window was open: the item is found again by its number.
    ItemList &items = m_core.items();
    const int i = m_itemNumber.isEmpty() ? 0 : items.indexOf(m_itemNumber);
    if (i < 1)
        return;
    items[i].UserComment = text;
    items.Save_Auction_Items(false);
}

bool CommentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && !m_text->toPlainText().isEmpty() && m_buttons[AddButton]->isEnabled()) {
            Cmd_Click(AddButton);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CommentWindow::reject()
{
    if (m_open)
        Cmd_Click(ExitButton);
    else
        hide();
}

void CommentWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window's frame counts as Exit: the clipboard's adding comes back.
    if (m_open)
        Cmd_Click(ExitButton);
    event->accept();
}

// The main window's Feedback menu: the feedback window and the site's feedback pages of members.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "core/ItemList.h"
#include "feedback/Feedback.h"
#include "feedback/FeedbackMenu.h"
#include "feedback/ui/FeedbackWindow.h"
#include "itemlist/ItemGridData.h"
#include "shell/AppCore.h"
#include "shell/ui/StatusLine.h"

#include <QMenu>
#include <QMenuBar>

namespace {
// The item of the selected grid row, or null.
const AuctionItem *selectedItem(AppCore &core)
{
    // The grid turns the selected row into an item index, and only an index from 1 to ItemCount is
    // taken as an item. Anything else, such as 0 or -1, gives null, so the callers below act only
    // when a real item is selected.
    const int i = core.grid().itemAt(core.grid().SelectedRow);
    const ItemList &items = core.items();
    return i >= 1 && i <= items.ItemCount() ? &items[i] : nullptr;
}
} // namespace

// Each entry gets an object name as well as a caption, so other code can find the action by that
// name.
void MainWindow::buildFeedbackMenu()
{
    m_feedbackMenu = menuBar()->addMenu(QStringLiteral("Feedbac&k"));
    m_feedbackMenu->setObjectName(QStringLiteral("MnuTitleFeedback"));
    // Adds one action, gives it its object name and connects its click to the given member slot of
    // this window.
    const auto entry = [this](const QString &text, const char *name, void (MainWindow::*slot)()) {
        QAction *a = m_feedbackMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    entry(QStringLiteral("Leave Feedback"), "MnuTitleGetTransactions", &MainWindow::MnuTitleGetTransactions_Click);
    m_feedbackMenu->addSeparator();
    entry(QStringLiteral("High Bidders Feedback"), "MnuTitleHiBiddersFB", &MainWindow::MnuTitleHiBiddersFB_Click);
    entry(QStringLiteral("Sellers Feedback"), "MnuTitleSellersFB", &MainWindow::MnuTitleSellersFB_Click);
    entry(QStringLiteral("My Feedback"), "MnuTitleMyFeedback", &MainWindow::MnuTitleMyFeedback_Click);
    // Clicking the seller label does the same as the Sellers Feedback entry, but only when
    // m_labSeller really is a ClickLabel.
    if (auto *seller = qobject_cast<ClickLabel *>(m_labSeller))
        connect(seller, &ClickLabel::clicked, this, &MainWindow::MnuTitleSellersFB_Click);
}

FeedbackWindow *MainWindow::feedbackWindow() const
{
    // Points at the window that MnuTitleGetTransactions_Click runs, for as long as it is running.
    return m_feedbackWindow;
}

QWidget *MainWindow::promptOwner()
{
    // While the feedback window is shown and kept on top, a prompt parented to the main window
    // would appear behind it. Otherwise the prompt goes to the main window when that is visible,
    // and has no owner (null) when it is not.
    if (m_feedbackWindow && m_feedbackWindow->isVisible())
        return m_feedbackWindow;
    return isVisible() ? this : nullptr;
}

void MainWindow::setFeedbackStatus(const QString &text)
{
    // With no feedback window open, the text is dropped.
    if (m_feedbackWindow)
        m_feedbackWindow->setFeedbackStatus(text);
}

void MainWindow::MnuTitleGetTransactions_Click()
{
    // Only one feedback window at a time: a click while one is pointed to does nothing. The core's
    // handler can also refuse by returning false, and then no window is made.
    if (m_feedbackWindow || !m_core.feedbackMenu().MnuTitleGetTransactions_Click())
        return;
    // The grid colour setting is passed on so that the window's grid uses the same colour as the
    // main one.
    const quint32 colour = Keys::Options::ColorGrid.get(m_core.settings()).value;
    FeedbackWindow window(m_core.feedback(), m_core.state().UserID, colour, this);
    // Above every other window while it is open (a flag changed while it runs would hide it, and
    // hiding a modal window ends it).
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Set before exec so that feedbackWindow, promptOwner and setFeedbackStatus can reach the
    // window while it runs modally.
    m_feedbackWindow = &window;
    // Blocks in the dialog's own event loop until it closes; the window lives on this stack frame
    // only for that time.
    window.exec();
}

void MainWindow::MnuTitleHiBiddersFB_Click()
{
    // Opens the high bidder's feedback for the selected item; with no item selected, nothing
    // happens.
    if (const AuctionItem *item = selectedItem(m_core))
        m_core.feedbackMenu().MnuTitleHiBiddersFB_Click(item->HighBidder);
}

void MainWindow::MnuTitleSellersFB_Click()
{
    if (const AuctionItem *item = selectedItem(m_core))
        m_core.feedbackMenu().MnuTitleSellersFB_Click(item->Seller);
}

void MainWindow::MnuTitleMyFeedback_Click()
{
    // Needs no selected item, unlike the two entries above.
    m_core.feedbackMenu().MnuTitleMyFeedback_Click();
}

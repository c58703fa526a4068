// The main window's Feedback menu: the feedback window and the site's feedback pages of members.
#include "shell/ui/FeedbackCommands.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "core/ItemList.h"
#include "feedback/Feedback.h"
#include "feedback/FeedbackMenu.h"
#include "feedback/ui/FeedbackWindow.h"
#include "itemlist/ItemGridData.h"
#include "shell/AppCore.h"
#include "shell/ui/MenuHost.h"
#include "shell/ui/StatusLine.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {
// The item of the selected grid row, or null.
const AuctionItem *selectedItem(AppCore &core)
{
    // The grid maps its selected row to an item index, and items run from 1 to ItemCount, so 0, a
    // negative index or one past the end (no row selected, a row left over from a shorter list)
    // gives null rather than an item.
    const int i = core.grid().itemAt(core.grid().SelectedRow);
    const ItemList &items = core.items();
    return i >= 1 && i <= items.ItemCount() ? &items[i] : nullptr;
}
} // namespace

// Parented to the main window's frame, so the commands live as long as it does; the menu is
// appended to the frame's menu bar, so when this object is built decides where "Feedback" sits
// among the other menus.
FeedbackCommands::FeedbackCommands(MenuHost &window, AppCore &core, QLabel *sellerLabel)
    : QObject(&window.frame())
    , m_window(window)
    , m_core(core)
{
    m_menu = window.frame().menuBar()->addMenu(QStringLiteral("Feedbac&k"));
    m_menu->setObjectName(QStringLiteral("MnuTitleFeedback"));
    // Each entry takes the object name of its handler so it can be found by name, and its
    // triggered signal runs that handler on this object.
    const auto entry = [this](const QString &text, const char *name, void (FeedbackCommands::*slot)()) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
    };
    entry(QStringLiteral("Leave Feedback"), "MnuTitleGetTransactions", &FeedbackCommands::MnuTitleGetTransactions_Click);
    m_menu->addSeparator();
    entry(QStringLiteral("High Bidders Feedback"), "MnuTitleHiBiddersFB", &FeedbackCommands::MnuTitleHiBiddersFB_Click);
    entry(QStringLiteral("Sellers Feedback"), "MnuTitleSellersFB", &FeedbackCommands::MnuTitleSellersFB_Click);
    entry(QStringLiteral("My Feedback"), "MnuTitleMyFeedback", &FeedbackCommands::MnuTitleMyFeedback_Click);
    // Only a ClickLabel has the clicked signal; any other label, or null, leaves the seller label
    // without the shortcut to "Sellers Feedback".
    if (auto *seller = qobject_cast<ClickLabel *>(sellerLabel))
        connect(seller, &ClickLabel::clicked, this, &FeedbackCommands::MnuTitleSellersFB_Click);
}

void FeedbackCommands::MnuTitleGetTransactions_Click()
{
    // A second choice while the window is open does nothing, and the feedback menu's own check can
    // refuse as well. m_open is a QPointer, so it clears itself when the window is destroyed as
    // this method returns.
    if (m_open || !m_core.feedbackMenu().MnuTitleGetTransactions_Click())
        return;
    const quint32 colour = Keys::Options::ColorGrid.get(m_core.settings()).value;
    // A local window: exec blocks until the user closes it, and the window is destroyed as the
    // method returns.
    FeedbackWindow window(m_core.feedback(), m_core.state().UserID, colour, &m_window.frame());
    // Above every other window while it is open (a flag changed while it runs would hide it, and
    // hiding a modal window ends it).
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_open = &window;
    window.exec();
}

void FeedbackCommands::MnuTitleHiBiddersFB_Click()
{
    // With no selected item the command does nothing, not even a status line.
    if (const AuctionItem *item = selectedItem(m_core))
        m_core.feedbackMenu().MnuTitleHiBiddersFB_Click(item->HighBidder);
}

void FeedbackCommands::MnuTitleSellersFB_Click()
{
    if (const AuctionItem *item = selectedItem(m_core))
        m_core.feedbackMenu().MnuTitleSellersFB_Click(item->Seller);
}

void FeedbackCommands::MnuTitleMyFeedback_Click()
{
    m_core.feedbackMenu().MnuTitleMyFeedback_Click();
}

// The main window's side of the item grid: what the grid asks of the window (details, boxes, the item
// popup menu), the category menus, and the grid's part of the tick.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/ui/WindowHelpers.h"
#include "core/ItemList.h"
#include "core/ListChangeGuard.h"
#include "engine/ItemRefresh.h"
#include "engine/ui/BidForm.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemDelete.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "itemlist/ui/ItemGridView.h"
#include "shell/AppCore.h"
#include "shell/Sounds.h"
#include "shell/ui/ListFileMenus.h"
#include "shell/ui/MainMenus.h"
#include "shell/ui/Tray.h"

#include <QActionGroup>
#include <QCursor>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

namespace {
// Empties a menu that is made again, with its submenus and action groups.
void clearMenu(QMenu *menu)
{
    // clear() removes the actions. The submenu widgets and action groups are children of the menu
    // that it leaves behind, so without the next two lines every rebuild would add another set of
    // them.
    menu->clear();
    qDeleteAll(menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    qDeleteAll(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
}
} // namespace

// ---- GridHost and the questions of the port ----

bool MainWindow::askYesNo(const QString &text, const QString &title)
{
    // No is the default, so pressing Enter on the warning answers No. The owner comes from
    // promptOwner, so the box sits over the feedback window when that is up.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, promptOwner());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool MainWindow::askOkCancel(const QString &text, const QString &title, OkCancelIcon icon)
{
    // Only the icon varies. Ok is the default button, and the result is true only when Ok is
    // pressed.
    QMessageBox box(icon == OkCancelIcon::Question ? QMessageBox::Question : QMessageBox::Information, title, text,
                    QMessageBox::Ok | QMessageBox::Cancel, promptOwner());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString MainWindow::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    bool ok = false;
    // Cancel gives a null QString. An accepted empty field gives an empty but non-null one, so
    // callers can tell the two apart with isNull.
    const QString text = QInputDialog::getText(promptOwner(), title, prompt, QLineEdit::Normal, preset,
                                               &ok);
    return ok ? text : QString();
}

void MainWindow::setTopmost(bool onTop)
{
    // A hidden window is left as it is.
    if (isVisible())
        Set_Topmost(this, onTop);
}

void MainWindow::setHighBidderLab(const QString &text)
{
    m_highBidderLab->setText(text);
}

void MainWindow::setSellerLab(const QString &text)
{
    m_labSeller->setText(text);
}

QString MainWindow::itemNumBox() const
{
    return m_itemNumBox->text();
}

void MainWindow::setPhoneVisible(bool visible)
{
    m_phone->setVisible(visible);
}

void MainWindow::showAlarmWindow()
{
    if (m_hooks.alarmWindow)
        m_hooks.alarmWindow();
}

void MainWindow::showBidForm()
{
    openBidForm();
}

bool MainWindow::openAltBrowser(const QString &program, const QString &url)
{
    // An empty program name fails without trying to start anything. startDetached returns false
    // when the process cannot be started.
    if (!program.isEmpty() && QProcess::startDetached(program, {url}))
        return true;
    // The callers say it in the status line; the log keeps which program it was.
    m_profile.state.log(QStringLiteral("Error! Can't Run Alternate Browser - ") + program);
    return false;
}

bool MainWindow::viewItemPage()
{
    // Always reports success; whatever ViewEbayItem does, it is not checked here.
    ViewEbayItem();
    return true;
}

void MainWindow::stopSound()
{
    m_services.sounds.stopRepeats();
}

// Only when the grid view exists; it may be called before that.
void MainWindow::ResizeWindow()
{
    // The layouts place the controls and the log box covers the grid; the grid fills its height
    // with empty rows below the items.
    if (m_gridView)
        m_gridView->fitRows();
}

void MainWindow::reloadGrid()
{
    // The tray tip is refreshed after each reload, so its counts follow the grid.
    m_gridView->Load_ItemGrid();
    refreshTrayTip();
}

// ---- The item popup menu ----

void MainWindow::showItemPopup(const ItemPopup &popup)
{
    // The menu is rebuilt on every showing, so its captions and enabled states follow this popup.
    // exec blocks at the cursor until an entry is chosen or the menu is dismissed.
    buildItemPopup(popup);
    m_itemPopup->exec(QCursor::pos());
}

void MainWindow::buildItemPopup(const ItemPopup &popup)
{
    // Made once and then reused; clearMenu empties it each time.
    if (!m_itemPopup) {
        m_itemPopup = new QMenu(QStringLiteral("ItemPopup"), this);
        m_itemPopup->setObjectName(QStringLiteral("MnuTitleItemPopup"));
    }
    clearMenu(m_itemPopup);
    // The slot is generic so the entries can take lambdas. The action is returned in case a caller
    // needs it.
    const auto entry = [this](const QString &name, const QString &caption, bool enabled, auto slot) {
        QAction *a = m_itemPopup->addAction(caption);
        a->setObjectName(name);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Enabled only when the popup allows it and a comment hook is set, so the lambda never calls
    // an empty hook. The hook gets the text of the item number box.
    entry(QStringLiteral("MnuSubPopupComment"), QStringLiteral("Comment"), popup.commentEnabled && m_hooks.comment,
          [this] { m_hooks.comment(m_itemNumBox->text()); });
    entry(QStringLiteral("MnuSubPopupDelete"), popup.deleteCaption(), true, [this] { deletePopupItems(); });
    QMenu *moveTo = m_itemPopup->addMenu(popup.moveToCaption());
    moveTo->setObjectName(QStringLiteral("MnuSubPopupMoveto"));
    // Entry i moves the popup's items to the category at position i of captions(), counted from 0.
    const QStringList cats = m_list.categories.captions();
    for (int i = 0; i < cats.size(); ++i) {
        QAction *a = moveTo->addAction(cats[i]);
        a->setObjectName(QStringLiteral("MnuSubPopupCats"));
        // i is captured by value, so each entry keeps its own index after the loop ends.
        connect(a, &QAction::triggered, this, [this, i] { moveItemsTo(i); });
    }
    entry(QStringLiteral("MnuSubPopupSetupBid"), popup.setupBidCaption(), true, [this] { bidSetup(false); });
    entry(QStringLiteral("MnuSubPopupUpdate"), popup.updateCaption(), true,
          [this] { updateSelectedItems(); });
    m_itemPopup->addSeparator();
    entry(QStringLiteral("MnuSubPopupBidResults"), QStringLiteral("Display Bid Results"),
          popup.bidResultsEnabled, [this] { m_listFiles->MnuSubPopupBidResults_Click(); });
    entry(QStringLiteral("MnuSubPopupItemBids"), QStringLiteral("Display Bid History"),
          popup.bidHistoryEnabled, [this] { m_menus->MnuSubPopupItemBids_Click(); });
    entry(QStringLiteral("MnuSubPopupLog"), QStringLiteral("Display Log Entries"), popup.logEnabled,
          [this] { m_menus->MnuSubPopupLog_Click(); });
}

void MainWindow::deletePopupItems()
{
    ItemGridData &grid = m_list.grid;
    // Unless the deletion reports Deleted (for example when it was refused or answered No), the
    // grid and labels are left alone.
    if (m_list.deletion.deleteItems(m_list.interaction.popupItems(), *this) != ItemDelete::Outcome::Deleted)
        return;
    reloadGrid();
    // When no item or no grid row is left, the item box and labels fall back to their bare
    // captions instead of showing a deleted item.
    if (m_list.items.ItemCount() == 0 || grid.GridRowCount() == 0) {
        setItemNumBox({});
        setSellerLab(QStringLiteral("Seller:"));
        setHighBidderLab(QStringLiteral("High Bidder:"));
    }
    // The selection goes back to the first row whatever was deleted.
    grid.SelectedRow = 1;
    setStatus(ItemDelete::Done);
}

void MainWindow::moveItemsTo(int index)
{
    // When refuseWhileBusy answers true for the current state, the move is dropped.
    if (refuseWhileBusy(m_profile.state))
        return;
    m_list.categories.moveItemsTo(m_list.interaction.popupItems(), index);
}

// ---- Category menus ----

void MainWindow::categoriesChanged()
{
    const Categories &cats = m_list.categories;
    // With no categories at all, the title is just the product name.
    setWindowTitle(cats.captions().isEmpty() ? QStringLiteral("Quillon II") : cats.windowCaption());
    refreshTrayTip();
    // The entries are made again once the command that changed them has returned: an entry is
    // never deleted while its own click is being handled.
    QTimer::singleShot(0, this, &MainWindow::rebuildCategoryMenus);
}

void MainWindow::rebuildCategoryMenus()
{
    Categories &cats = m_list.categories;
    // Everything under Categories is made again from the current captions, including the Delete
    // submenu and the action group.
    clearMenu(m_categoriesMenu);
    QAction *add = m_categoriesMenu->addAction(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("MnuSubAddAucCat"));
    connect(add, &QAction::triggered, &cats, &Categories::MnuSubAddAucCat_Click);
    QMenu *del = m_categoriesMenu->addMenu(QStringLiteral("Delete"));
    del->setObjectName(QStringLiteral("MnuTitleDeleteAucCat"));
    m_categoriesMenu->addSeparator();
    const QStringList names = cats.captions();
    // The group makes the select entries exclusive. It is a child of the menu, so the next
    // clearMenu deletes it.
    auto *choice = new QActionGroup(m_categoriesMenu);
    for (int i = 0; i < names.size(); ++i) {
        QAction *d = del->addAction(names[i]);
        d->setObjectName(QStringLiteral("MnuSubDeleteAucCat"));
        connect(d, &QAction::triggered, &cats, [&cats, i] { cats.MnuSubDeleteAucCat_Click(i); });
        QAction *s = m_categoriesMenu->addAction(names[i]);
        s->setObjectName(QStringLiteral("MnuSubSelectAucCat"));
        s->setCheckable(true);
        // Categories are counted from 0, the same as captions(). For example, CategoryIndex 2
        // checks the third name.
        s->setChecked(i == cats.CategoryIndex());
        choice->addAction(s);
        // The Categories object is captured by reference, so the entry acts on the live list, not
        // on a copy.
        connect(s, &QAction::triggered, this, [this, &cats, i] {
            cats.MnuSubSelectAucCat_Click(i);
            // The check mark follows the current category, also when the choice was refused.
            QTimer::singleShot(0, this, &MainWindow::rebuildCategoryMenus);
        });
    }
}

void MainWindow::changeCategory()
{
    m_list.categories.Change_Category_Click();
}

// ---- The grid's part of the tick ----

void MainWindow::tickGrid()
{
    // Every tick updates the remaining times shown in the grid.
    m_gridView->tickRemainingTimes();
    // Only while the state says the bid form is open and the form object exists.
    if (m_profile.state.BidFormOpen && m_bidForm) {
        // The dialog's own item, found by its number: the grid's selected row may hold another item
        // by now (a re-sort, a refresh).
        m_bidForm->setTimeRemaining(QStringLiteral("Time Remaining: ")
                                    + m_list.remainingText.Get_Remaining_Time(m_bidForm->setup().currentIndex()));
    }
}

void MainWindow::refreshTrayTip()
{
    // For example, 12 items in the list, current category "Watch" and 5 grid rows give "Total
    // Items=12, Category Watch=5". The first count is the whole list; the second is the grid's row
    // count.
    m_tray->Tray_Show_Balloon(QStringLiteral("Total Items=") + QString::number(m_list.items.ItemCount())
                                  + QStringLiteral(", Category ") + m_list.categories.currentName() + QLatin1Char('=')
                                  + QString::number(m_list.grid.GridRowCount()),
                              QString(), 0, Tray::TipFlag);
}

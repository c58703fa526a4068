// The toolbar's buttons, the item popup menu and the File menu's small entries.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/ItemNumber.h"
#include "common/SettingKeys.h"
#include "common/ui/WindowHelpers.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/BidSetup.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "engine/ItemRefresh.h"
#include "engine/ui/BidForm.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemDelete.h"
#include "itemlist/ItemGridData.h"
#include "mail/RemoteControl.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ui/MainMenus.h"

#include <QApplication>
#include <QLineEdit>

namespace {
const QString Busy = QStringLiteral("Busy, Download In Progress....");
} // namespace

void MainWindow::Toolbar1_ButtonClick(const QString &Key)
{
    AppState &state = m_profile.state;
    const bool updateAll = Key == QLatin1String("UpdateAll");
    if (updateAll || Key == QLatin1String("UpdateItem")) {
        // While a refresh or a bulk add runs both buttons stop it.
        if (state.AddingItems || state.UpdatingItems || state.UpdatingSelected) {
            state.CancelDownload = true;
            return;
        }
        if (updateAll) {
            if (m_list.items.ItemCount() > 0) {
                state.ManualUpdate = true;
                state.UpdateRequested = true;
            }
        } else {
            updateSelectedItems();
        }
        return;
    }

    if (state.Downloading || state.UpdatingItems) {
        setStatus(Busy);
        return;
    }

    if (Key == QLatin1String("BidSetup")) {
        bidSetup(true);
    } else if (Key == QLatin1String("ViewItem")) {
        ViewEbayItem();
    } else if (Key == QLatin1String("Home")) {
        openPage(Keys::Locale::HomeSite.getOr(m_profile.settings, SiteTable::row(0, &m_profile.settings).value(0)));
    } else if (Key == QLatin1String("Search")) {
        m_menus->MnuSubeBaySearch_Click();
    } else if (Key == QLatin1String("Add")) {
        // The number typed takes its turn in the queue, whatever waits there now: while adds are held back
        // (a snipe imminent, a results reading under way) numbers handed over after it join the queue too,
        // and each add puts the number it takes in the box, which would overwrite this one before its add.
        // An empty box asks for the add of what the box holds when it comes.
        const QString typed = m_itemNumBox->text().trimmed();
        if (!typed.isEmpty() && !state.AddQueue.contains(typed))
            state.AddQueue.append(typed);
        state.AddRequested = true;
    } else if (Key == QLatin1String("DeleteItem")) {
        m_list.deletion.Delete_Item(m_list.grid, *this);
    } else if (Key == QLatin1String("SetClock")) {
        m_services.clockSync.SetSysClock();
    } else if (Key == QLatin1String("Setup")) {
        if (m_hooks.setupDialog && !(m_setupDialog && m_setupDialog->isVisible())) {
            QApplication::restoreOverrideCursor();
            m_setupDialog = m_hooks.setupDialog();
        }
    }
}

void MainWindow::bidSetup(bool fromToolbar)
{
    const ItemGridData &grid = m_list.grid;
    if (grid.GridRowCount() == 0)
        return;
    if (m_profile.state.UserID.isEmpty()) {
        setStatus(QStringLiteral("No User! Can't Setup Bid..."));
        return;
    }
    // From the toolbar only with the selection on the title or the bid column.
    if (fromToolbar && ((grid.Col() != ItemGridData::TitleColumn && grid.Col() != ItemGridData::MyBidColumn) || grid.SelKind == 0))
        return;
    openBidForm();
}

void MainWindow::openBidForm()
{
    if (m_bidForm)
        return;
    AppCore &c = m_core;
    // The e-mail box can be ticked while the mail account is complete, as the settings hold it now.
    const BidForm::Context context{c.state(), c.items(), &c.validation(), &c.placement(),
                                   c.remoteControl().RemoteAcctOK(), c.grid().colors.ColorGrid};
    const ItemGridData &grid = c.grid();
    BidForm form(context,
                 BidSetup::Selection::of(grid.selectedItems(), grid.keyOfRow(grid.SelectedRow), grid.SelKind == 2),
                 this);
    m_bidForm = &form;
    form.exec();
}

void MainWindow::updateSelectedItems()
{
    if (const auto selected = m_list.interaction.readSelection())
        m_list.refresh.Update_Selected_Item(*selected);
}

void MainWindow::setBidFormLabels(const QString &minBid, const QString &highBid)
{
    if (m_bidForm)
        m_bidForm->setBidFormLabels(minBid, highBid);
}

void MainWindow::ViewEbayItem()
{
    const QString number = m_itemNumBox->text().trimmed();
    if (!isItemNumber(number))
        return;
    const QString cgi = Keys::Locale::CGI.getOr(m_profile.settings, SiteTable::row(0, &m_profile.settings).value(5));
    openPage(cgi + QStringLiteral("ws/eBayISAPI.dll?ViewItem&item=") + number);
}

void MainWindow::openPage(const QString &url)
{
    IniFile &s = m_profile.settings;
    if (Keys::Options::AltBrowser.get(s)) {
        if (!openAltBrowser(Keys::Options::AltBrowserPath.get(s), url))
            setStatus(QStringLiteral("Error! Can't Run Alternate Browser..."));
        return;
    }
    openBrowserWindow(url);
}

void MainWindow::MnuTitleKOT_Click()
{
    Set_Topmost(this, true);
}

BidForm *MainWindow::bidForm() const
{
    return m_bidForm;
}

// The File menu's commands that move the item list and its history in and out of the program.
#include "shell/ui/ListFileMenus.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "core/ItemList.h"
#include "itemlist/Categories.h"
#include "itemlist/GridHost.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ListTransfer.h"
#include "itemlist/MyEbayImport.h"
#include "itemlist/PageExport.h"
#include "core/SavedItemPage.h"
#include "shell/AppCore.h"
#include "shell/ui/ItemPrint.h"
#include "shell/ui/MenuHost.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QMenu>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrinter>

namespace {
// The application's name, used as the start of the suggested file names for the list and history
// exports.
const QString Title = QStringLiteral("Quillon II");

// Menu entries take their handler's name as object name, so they can be found by name.
QAction *entry(QMenu *menu, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}
} // namespace

ListFileMenus::ListFileMenus(MenuHost &window, AppCore &core)
    : QObject(&window.frame())
    , m_window(window)
    , m_core(core)
{
}

// The entries are appended to whatever fileMenu already holds, in the order written here, and end
// with a separator for the entries added after them.
void ListFileMenus::addFileEntries(QMenu *fileMenu)
{
    QMenu *exportAs = fileMenu->addMenu(QStringLiteral("Export Item List as"));
    connect(entry(exportAs, QStringLiteral("Tab Delimited File (Excel)"), "MnuSubExportTabTextfile"),
            &QAction::triggered, this, &ListFileMenus::MnuSubExportTabTextfile_Click);
    connect(entry(exportAs, QStringLiteral("Text File"), "MnuSubExportTextfile"), &QAction::triggered, this,
            &ListFileMenus::MnuSubExportTextfile_Click);
    connect(entry(fileMenu, QStringLiteral("Export History Log"), "MnuTitleExportHistory"), &QAction::triggered,
            this, &ListFileMenus::MnuTitleExportHistory_Click);
    connect(entry(fileMenu, QStringLiteral("Save Auction Items"), "MnuTitleSaveImport"), &QAction::triggered, this,
            &ListFileMenus::MnuTitleSaveImport_Click);
    connect(entry(fileMenu, QStringLiteral("Import Auction Items"), "MnuTitleImportItems"), &QAction::triggered,
            this, &ListFileMenus::MnuTitleImportItems_Click);
    QMenu *exportItem = fileMenu->addMenu(QStringLiteral("Export Item as"));
    exportItem->setObjectName(QStringLiteral("MnuTitleExport"));
    const QString exportCaptions[] = {QStringLiteral("Web Page Text Only"), QStringLiteral("Web Page Text and Images")};
    for (int i = 0; i < 2; ++i) {
        QAction *a = exportItem->addAction(exportCaptions[i]);
        a->setObjectName(QStringLiteral("MnuSubExport_%1").arg(i));
        // i is captured by value, so each action passes its own index: 0 for text only, 1 for text
        // and images.
        connect(a, &QAction::triggered, this, [this, i] { MnuSubExport_Click(i); });
    }
    QMenu *print = fileMenu->addMenu(QStringLiteral("Print"));
    connect(entry(print, QStringLiteral("All Items"), "MnuSubPrintAll"), &QAction::triggered, this,
            &ListFileMenus::MnuSubPrintAll_Click);
    connect(entry(print, QStringLiteral("Category Items"), "MnuSubPrintCat"), &QAction::triggered, this,
            &ListFileMenus::MnuSubPrintCat_Click);
    connect(entry(print, QStringLiteral("Selected Item"), "MnuSubPrintSel"), &QAction::triggered, this,
            &ListFileMenus::MnuSubPrintSel_Click);
    fileMenu->addSeparator();
}

void ListFileMenus::MnuSubExportTabTextfile_Click()
{
    exportList(int(ListTransfer::Kind::Tab));
}

void ListFileMenus::MnuSubExportTextfile_Click()
{
    exportList(int(ListTransfer::Kind::Text));
}

// kind travels as an int and is cast back to ListTransfer::Kind; only Tab and Text come in.
void ListFileMenus::exportList(int kind)
{
    ListTransfer &t = m_core.listTransfer();
    // When the transfer refuses, this returns without a status line of its own.
    if (!t.canExportList())
        return;
    m_window.port().setStatus(QStringLiteral("Exporting Auction Item List ") + m_window.port().itemNumBox());
    const bool tab = kind == int(ListTransfer::Kind::Tab);
    // The suggested name is "Quillon II Item List.xls" for a tab-delimited export and "Quillon II
    // Item List.txt" otherwise, with a filter of the same kind.
    const QString path = QFileDialog::getSaveFileName(
        &m_window.frame(), QStringLiteral("Export Auction Item"), Title + QStringLiteral(" Item List") + (tab ? ".xls" : ".txt"),
        tab ? QStringLiteral("Excel File (*.xls)") : QStringLiteral("Text File (*.txt)"));
    if (path.isEmpty()) {
        m_window.port().setStatus(QStringLiteral("List Export Failed....Cancelled"));
        return;
    }
    t.exportList(ListTransfer::Kind(kind), path);
}

void ListFileMenus::MnuTitleExportHistory_Click()
{
    ListTransfer &t = m_core.listTransfer();
    // Busy: said before anything is asked (and checked again once the file is chosen).
    if (t.busy())
        return;
    // The history is read before the dialog, so with no log found the user is told at once and
    // never asked for a file name.
    QByteArray history;
    if (!t.historyText(history)) {
        m_window.port().message(QStringLiteral("Export Cancelled, No History Log Found...."));
        return;
    }
    m_window.port().setStatus(QStringLiteral("Export History Log"));
    const QString path = QFileDialog::getSaveFileName(&m_window.frame(), QStringLiteral("Export History Log"),
                                                      Title + QStringLiteral(" History Log.txt"),
                                                      QStringLiteral("Text File (*.txt)"));
    if (path.isEmpty()) {
        m_window.port().setStatus(QStringLiteral("Export Cancelled....Cancelled"));
        return;
    }
    t.exportHistory(path);
}

void ListFileMenus::MnuTitleSaveImport_Click()
{
    ListTransfer &t = m_core.listTransfer();
    if (t.busy())
        return;
    // The backup folder is prepared first so the dialog can open inside it with the default copy
    // name.
    makePrivateFolder(t.backupFolder());
    const QString path = QFileDialog::getSaveFileName(&m_window.frame(), QStringLiteral("Save Auction Items"),
                                                      t.backupFolder() + QLatin1Char('/') + t.defaultCopyName(),
                                                      QStringLiteral("Data File (*.dat)"));
    if (path.isEmpty()) {
        m_window.port().setStatus(QStringLiteral("Cancelled"));
        return;
    }
    t.saveCopy(path);
}

void ListFileMenus::MnuTitleImportItems_Click()
{
    ListTransfer &t = m_core.listTransfer();
    if (t.busy())
        return;
    // The open dialog starts in the same backup folder the save command writes to.
    const QString path = QFileDialog::getOpenFileName(&m_window.frame(), QStringLiteral("Import Auction Items"), t.backupFolder(),
                                                      QStringLiteral("Data File (*.dat)"));
    if (path.isEmpty()) {
        m_window.port().setStatus(QStringLiteral("Cancelled"));
        return;
    }
    const ListTransfer::ImportResult r = t.importItems(path);
    // An empty message means the import has nothing to report; anything else goes to the user.
    if (!r.message.isEmpty())
        m_window.port().message(r.message);
}

void ListFileMenus::MnuSubPrintAll_Click()
{
    const ItemList &items = m_core.items();
    // With no items there is nothing to print and nothing is said.
    if (items.ItemCount() == 0)
        return;
    QList<AuctionItem> chosen;
    // The item list is indexed from 1 to ItemCount; each item is copied into the list to print.
    for (int i = 1; i <= items.ItemCount(); ++i)
        chosen.append(items[i]);
    printList(chosen, QStringLiteral("Print All Items"));
}

void ListFileMenus::MnuSubPrintCat_Click()
{
    const ItemList &items = m_core.items();
    // The guard is on the grid's rows; the items are then matched by exact equality of Category
    // with the current category's name, and when none match, chosen stays empty and still goes to
    // printList.
    if (m_core.grid().GridRowCount() == 0)
        return;
    const QString category = m_core.categories().currentName();
    QList<AuctionItem> chosen;
    for (int i = 1; i <= items.ItemCount(); ++i)
        if (items[i].Category == category)
            chosen.append(items[i]);
    printList(chosen, QStringLiteral("Print Category Items"));
}

void ListFileMenus::MnuSubPrintSel_Click()
{
    const ItemGridData &grid = m_core.grid();
    if (grid.GridRowCount() == 0)
        return;
    // The selected row's item index must lie within 1..ItemCount, or nothing is printed.
    const int i = grid.itemAt(grid.SelectedRow);
    if (i < 1 || i > m_core.items().ItemCount())
        return;
    printList({m_core.items()[i]}, QStringLiteral("Print Selected Item"));
}

void ListFileMenus::printList(const QList<AuctionItem> &items, const QString &title)
{
    const AppState &state = m_core.state();
    // Printing waits while a download or an item refresh runs; the busy text goes to the status
    // line.
    if (state.Downloading || state.UpdatingItems) {
        m_window.port().setStatus(ListTransfer::BusyText);
        return;
    }
    // Without a printer of the system's the print would go nowhere, silently: said instead, and the
    // user is not asked to ready one.
    QPrinter printer;
    if (printer.outputFormat() != QPrinter::NativeFormat) {
        m_window.port().setStatus(ItemPrint::NoPrinterText);
        return;
    }
    if (QMessageBox::question(&m_window.frame(), title, QStringLiteral("Ready Printer, Press OK when ready"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    // The items were copied before the question: the list may change while it is open.
    printer.setDocName(title);
    // printItems returns 0 only when the painter could not start on the printer; the status line
    // then names the printer.
    if (ItemPrint::printItems(printer, items) == 0)
        m_window.port().setStatus(ItemPrint::NotStartedText + printer.printerName());
}

void ListFileMenus::addPageEntries(QMenu *view, QMenu *myEbay)
{
    view->addSeparator();
    connect(entry(view, QStringLiteral("Archived Item Page"), "MnuTitleShowItem"), &QAction::triggered, this,
            &ListFileMenus::MnuTitleShowItem_Click);
    connect(entry(view, QStringLiteral("Archived Items"), "MnuTitleShowArchived"), &QAction::triggered, this,
            &ListFileMenus::MnuTitleShowArchived_Click);

    QMenu *add = myEbay->addMenu(QStringLiteral("Add My eBay Items"));
    add->setObjectName(QStringLiteral("MnuSubMEAI"));
    // Four entries, one per MyEbayImport::Lists row in order; each lambda holds its own index.
    for (int i = 0; i < 4; ++i) {
        QAction *a = add->addAction(MyEbayImport::Lists[i].name);
        a->setObjectName(QStringLiteral("MnuSubAMEI_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { MnuSubAMEI_Click(i); });
    }
}

void ListFileMenus::MnuSubAMEI_Click(int Index)
{
    m_core.myEbayImport().MnuSubAMEI_Click(Index);
}

void ListFileMenus::MnuSubExport_Click(int Index)
{
    const AppState &state = m_core.state();
    if (state.Downloading || state.UpdatingItems) {
        m_window.port().setStatus(ListTransfer::BusyText);
        return;
    }
    // The item number is the trimmed text of the number box; with an empty box or an empty grid
    // the command stops silently.
    const QString n = m_window.port().itemNumBox().trimmed();
    if (m_core.grid().GridRowCount() == 0 || n.isEmpty())
        return;
    m_window.port().setStatus(QStringLiteral("Exporting Auction Item ") + n);
    // The chosen name becomes the export's folder, and the page inside it takes the same name.
    const QString chosen = QFileDialog::getSaveFileName(&m_window.frame(), QStringLiteral("Export Auction Item"), n,
                                                        QStringLiteral("All Files (*.*);;Web Page (*.html)"));
    if (chosen.isEmpty()) {
        m_window.port().setStatus(QStringLiteral("Export Failed....Cancelled"));
        return;
    }
    // The full chosen path and its last part are both handed on: "/home/u/Item 5" gives the name
    // "Item 5".
    m_core.pageExport().MnuSubExport_Click(Index, n, chosen, QFileInfo(chosen).fileName());
}

void ListFileMenus::MnuSubPopupBidResults_Click()
{
    // The suffix "BR" picks the saved bid answer; the empty suffix in MnuTitleShowItem_Click picks
    // the saved item page.
    showArchived(QStringLiteral("BR"), QStringLiteral("No Bid Results Found...."));
}

void ListFileMenus::MnuTitleShowItem_Click()
{
    showArchived(QString(), QStringLiteral("No Item Found...."));
}

void ListFileMenus::showArchived(const QString &suffix, const QString &missingText)
{
    const AppState &state = m_core.state();
    if (state.Downloading || state.UpdatingItems) {
        m_window.port().setStatus(ListTransfer::BusyText);
        return;
    }
    const QString n = m_window.port().itemNumBox().trimmed();
    if (n.isEmpty())
        return;
    // Only a number names a file: anything else in the box finds no page.
    const QString path = savedPagePath(state, n, suffix);
    QFile file(path);
    // An empty path means the number named no file. The open is a test that the page exists and
    // can be read, and the file is closed again before its URL is handed on.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_window.port().setStatus(missingText);
        return;
    }
    file.close();
    m_window.openPage(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void ListFileMenus::MnuTitleShowArchived_Click()
{
    const AppState &state = m_core.state();
    if (state.Downloading || state.UpdatingItems) {
        m_window.port().setStatus(ListTransfer::BusyText);
        return;
    }
    // Both filters are offered, and passing filter preselects the web-page one.
    QString filter = QStringLiteral("Web Page (*.html)");
    const QString path = QFileDialog::getOpenFileName(&m_window.frame(), QString(), QString(),
                                                      QStringLiteral("All Files (*.*);;Web Page (*.html)"), &filter);
    if (path.isEmpty())
        return;
    // Any file picked goes straight to the browser window; cancelling the dialog leaves the status
    // line as it was.
    m_window.port().openBrowserWindow(QUrl::fromLocalFile(path).toString());
}

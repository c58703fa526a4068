#pragma once
#include "core/AuctionItem.h"

#include <QList>
#include <QObject>

class AppCore;
class MenuHost;
class QMenu;

// The File menu's commands that move the item list and its history in and out of the program (exports,
// backup copy, import, printing, an item's page exported), the View menu's archived pages and My eBay's
// "Add My eBay Items". Every entry's handler is public, named after the entry, so tests drive them as a
// click would.
class ListFileMenus : public QObject
{
    Q_OBJECT
public:
    ListFileMenus(MenuHost &window, AppCore &core);

    // The File menu's entries, where the window's File menu is being built.
    void addFileEntries(QMenu *fileMenu);
    // The archived pages into the View menu and "Add My eBay Items" into My eBay.
    void addPageEntries(QMenu *view, QMenu *myEbay);

    // The item list's files: exports, history export, backup copy and import.
    void MnuSubExportTabTextfile_Click();
    void MnuSubExportTextfile_Click();
    void MnuTitleExportHistory_Click();
    void MnuTitleSaveImport_Click();
    void MnuTitleImportItems_Click();
    // Printing item blocks: every item, the current category's, the selected row's.
    void MnuSubPrintAll_Click();
    void MnuSubPrintCat_Click();
    void MnuSubPrintSel_Click();
    // "Add My eBay Items": 0 bidding, 1 selling, 2 sold, 3 watching.
    void MnuSubAMEI_Click(int Index);
    // "Export Item as": 0 the archived page alone, 1 with its images.
    void MnuSubExport_Click(int Index);
    // The archived pages of the item in the number box: its last bid answer, its last item page; any
    // saved page the user picks. Shown in the program's browser window (or the alternate browser).
    void MnuSubPopupBidResults_Click();
    void MnuTitleShowItem_Click();
    void MnuTitleShowArchived_Click();

private:
    void showArchived(const QString &suffix, const QString &missingText);
    void exportList(int kind);
    void printList(const QList<AuctionItem> &items, const QString &title);

    MenuHost &m_window;
    AppCore &m_core;
};

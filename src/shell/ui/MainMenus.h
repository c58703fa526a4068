#pragma once
#include "shell/AutoRun.h"
#include "shell/ContactAddress.h"
#include "shell/LinkLists.h"
#include "shell/LogViewer.h"

#include <QCoro/QCoroTask>
#include <QObject>

class AppCore;
class MenuHost;
class QAction;
class QMenu;
class QUrl;

// The main window's menus beyond File's basics and the categories: Auto Run in the File menu, the View
// menu (browser window size, the log viewers), My eBay, Links, Searches, Help (pages, contact, support
// reports, uninstall, About) and the hidden Debug menu, plus "Auto Add" in the notification-area menu.
// Every entry's handler is public, named after the entry, so tests drive them as a click would.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    MainMenus(MenuHost &window, AppCore &core);

    // The check marks the load takes from the settings (auto add, auto run, full-screen browser) and
    // the Debug menu when the run starts in debug mode.
    void Form_Load();

    QMenu *viewMenu() const { return m_view; }
    QMenu *myEbayMenu() const { return m_myEbay; }
    QMenu *linksMenu() const { return m_links; }
    QMenu *searchesMenu() const { return m_searches; }
    QMenu *helpMenu() const { return m_help; }
    QMenu *debugMenu() const { return m_debug; }
    QAction *autoAddEntry() const { return m_autoAdd; }
    QAction *autoRunEntry(int index) const { return m_autoRun[index]; }
    QAction *fullScreenEntry() const { return m_fullScreen; }
    // A debug switch by its setting's key ("HTTP", "IFN" ...) or an entry by its caption.
    QAction *debugEntry(const QString &caption) const;
    AutoRun &autoRun() { return m_autoRunFile; }
    ContactAddress &contact() { return m_contact; }

    // ---- Pages (the configured browser) ----
    void MnuSubDME_Click();              // "Go to My eBay"
    void MnuSubPopupItemBids_Click();    // the selected item's bid history
    void MnuSubGS_Click();               // "Getting Started"
    void MnuTitleHelp_Click();           // "Help Manual"
    void mnuToggleIEFS_Click();          // "IE Full Screen"
    QCoro::Task<> MnuTitleContact_Click(); // "Contact Us": a new mail to the maker
    // A page shipped with the program; the alternate browser gets a file address with "%20" for blanks.
    void openLocalPage(const QString &path);
    static QString altBrowserFileAddress(const QString &path);

    // ---- Links and searches ----
    void Load_Links_Menu();
    void Load_Search_Menu();
    void MnuSubAddLink_Click();
    void MnuSubAddSearch_Click();
    void openEntry(LinkLists::Kind kind, const QString &name);
    void removeEntry(LinkLists::Kind kind, const QString &name);
    void MnuSubDefaultSearch_Click(const QString &name);
    void MnuSubeBaySearch_Click(); // the toolbar's search button

    // ---- Log viewers: the log box over the grid ----
    void showLog(LogViewer::Log log);
    void clearLog(LogViewer::Log log);
    void MnuSubPopupLog_Click();
    void showLogBox(const QString &text);
    void OpLog_DblClick();
    bool logBoxShown() const;

    // ---- Switches ----
    void MnuTitleAutoAdd_Click();
    void MnuAutoRunOpt_Click(int index);

    // ---- Support ----
    QCoro::Task<> MnuSubSystemInfo_Click();
    QCoro::Task<> MnuTitleReportProblem_Click();
    // The report's text in the failing sign-in test's form, with the address fetched so far.
    QCoro::Task<QString> signInTestReport();
    void MnuTitleUninstall_Click();
    void MnuSubAbout_Click();

    // ---- Debug ----
    void showDebugMenu(bool on);
    void MnuDBSetEndingDate_Click();
    void MnuDBClearLogs_Click();
    void MnuDBSuspend_Click();
    void MnuDBExit_Click();

signals:
    // The About box is shown (tests close it).
    void aboutShown(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // How "Report a Problem" ends: the report opened in the desktop's program, or put on the clipboard.
    static inline const QString ReportOpenedStatus = QStringLiteral("Problem Report Opened....");
    static inline const QString ReportCopiedStatus = QStringLiteral("Problem Report Copied to the Clipboard....");

private:
    static inline const QString LogCloseStatus = QStringLiteral("DOUBLE-CLICK LOG TO CLOSE");
    static QAction *addEntry(QMenu *menu, const QString &caption, const char *name);
    // Opens a document with the desktop's program for it; one that can't be opened is said.
    QCoro::Task<bool> openDocument(QUrl url);
    void buildFileEntries();
    void buildView();
    void buildPages();
    void buildLinkMenus();
    void buildHelp();
    void buildDebug();
    QCoro::Task<QString> problemReport(bool signInTest);
    QCoro::Task<bool> connectedNow() const;
    QString selectedItemNumber() const;

    MenuHost &m_window;
    AppCore &m_core;
    LinkLists m_lists;
    AutoRun m_autoRunFile;
    ContactAddress m_contact;
    QMenu *m_view = nullptr;
    QMenu *m_myEbay = nullptr;
    QMenu *m_links = nullptr;
    QMenu *m_searches = nullptr;
    QMenu *m_removeLink = nullptr;
    QMenu *m_defaultSearch = nullptr;
    QMenu *m_removeSearch = nullptr;
    QAction *m_linksEnd = nullptr;    // the separator above the links
    QAction *m_searchesEnd = nullptr; // the separator above the searches
    QMenu *m_help = nullptr;
    QMenu *m_debug = nullptr;
    QAction *m_autoAdd = nullptr;
    QAction *m_autoRun[2] = {nullptr, nullptr};
    QAction *m_fullScreen = nullptr;
    QAction *m_suspend = nullptr;
};

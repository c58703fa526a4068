#pragma once
#include "core/AuctionItem.h"
#include "engine/AutoDial.h"
#include "itemlist/GridHost.h"
#include "shell/AppCore.h"
#include "shell/WindowGeometry.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class BidForm;
class BrowserWindow;
class FeedbackWindow;
class ItemGridView;
class MainMenus;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class SoundPlayer;
class StatusLine;
class Toolbar;
class Tray;

// The main window "Main": toolbar, item-number row, item grid and status bar; the load that brings the
// program up in its fixed order, the one-second tick, the notification-area icon, the keys, and the
// end of the run. It is the core's way to the screen: the window port (GridHost is the port with the
// grid's own labels and windows), attached to the core once, while the window lives.
class MainWindow : public QMainWindow, public GridHost
{
    Q_OBJECT
public:
    // Windows and steps that other parts of the program provide. An unset hook leaves its step out
    // (and its toolbar button or menu entry disabled).
    struct Hooks
    {
        std::function<bool()> loginDialog;    // the login dialog, modal; false: Exit, the run ends
        std::function<void()> firstRunWizard; // the first-run wizard, modal; it restarts both timers
        std::function<void()> setupDialog;    // the Setup dialog, modeless
        std::function<bool()> setupVisible;   // the Setup dialog is open
        std::function<QCoro::Task<bool>()> connected; // the computer is online (unset: assumed online)
        std::function<QCoro::Task<bool>()> versionCheck; // the start-up version check; true when an update now ends the run
        std::function<void()> clipboardIntake; // the clipboard watch's tick (it reads on changes, not here)
        std::function<void()> alarms;          // item alarms and the row flash
        std::function<void()> shutdownCountdown;  // the shutdown count-down after the result mails
        std::function<void()> searchPage;    // the site's search page
        std::function<void()> alarmWindow;    // the alarm window of the selected item, modal
        std::function<void(const QString &)> comment;    // the comment window of an item
        std::function<void()> bidResults;     // the saved bid answer of the item in the number box
        std::function<void()> bidHistory;     // the bid history page of the selected item
        std::function<void()> logEntries;     // the selected item's lines of the operation log
        std::function<void()> removeBrowserRegistrations; // the uninstall: the browser extension's entries go
        std::function<void(bool direct)> serviceUpdate;   // "Check for Updates" from the service prompt
    };

    explicit MainWindow(AppCore &core, QWidget *parent = nullptr);
    ~MainWindow() override;

    Hooks &hooks() { return m_hooks; }
    AppCore &core() { return m_core; }

    // ---- The load, the tick and the end of the run ----
    // False when the run ends before it began (Exit in the login dialog): nothing was loaded.
    bool Form_Load();
    // The files the run can't write, in the status line and the log, and in a message once the
    // window is up.
    void reportUnwritableFiles();
    void reportSettingsProblems();
    void DisplayTime_Timer();
    // True when the window may go (the pending-bids question answered Yes, or not asked).
    bool Form_QueryUnload();
    void Form_Unload();
    bool isUnloaded() const { return m_unloaded; }
    void ResizeWindow() override;

    // ---- Window state and the notification-area icon ----
    void trayLeftClick();
    void trayMenuRequested();
    // Another start asked to see the window: shown in its normal state and brought to the front.
    void showFromOtherStart();
    // The notification area's tooltip: the item counts.
    void refreshTrayTip();
    // The window is hidden when minimised (no taskbar button wanted and a notification area to
    // bring it back from).
    bool hidesWhenMinimised() const;

    // ---- Commands ----
    void Toolbar1_ButtonClick(const QString &Key);
    void Toggle_Sound();
    void MnuSubToggleUpdate_Click();
    void MnuTitleKOT_Click();
    void MnuExit_Click();
    void ViewEbayItem();
    // The Feedback menu (MainFeedback.cpp); a click on the "Seller:" label is "Sellers Feedback".
    void MnuTitleGetTransactions_Click();
    void MnuTitleHiBiddersFB_Click();
    void MnuTitleSellersFB_Click();
    void MnuTitleMyFeedback_Click();
    // Opens a site page in the alternate browser (Options\AltBrowser "1") or a new window of the
    // program's own browser.
    void openPage(const QString &url);
    // The browser window opened last (the one the group add reads); null when none is open.
    BrowserWindow *browserWindow() const;
    // Sizes, shows and raises the browser window opened last.
    void SetIESize();
    // "Group Add": the boxes ticked on the page of the program's browser window, added once the menu
    // has closed.
    void MnuGrpAdd_Click();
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

    // ---- Parts of the window ----
    Toolbar *toolbar() const { return m_toolbar; }
    StatusLine *statusLine() const { return m_statusLine; }
    QLineEdit *itemNumBoxWidget() const { return m_itemNumBox; }
    QLabel *phone() const { return m_phone; }
    QPlainTextEdit *opLogBox() const { return m_opLogBox; }
    Tray *tray() const { return m_tray; }
    QTimer &displayTime() { return m_displayTime; }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *categoriesMenu() const { return m_categoriesMenu; }
    QMenu *feedbackMenu() const { return m_feedbackMenu; }
    // The feedback window while it is open.
    FeedbackWindow *feedbackWindow() const;
    // View, My eBay, Links, Searches, Help and Debug, Auto Run and the tray's Auto Add.
    MainMenus *menus() const { return m_menus; }
    ItemGridView *gridView() const { return m_gridView; }
    // The bid set-up dialog while it is open.
    BidForm *bidForm() const;
    QLabel *highBidderLab() const { return m_highBidderLab; }
    QLabel *sellerLab() const { return m_labSeller; }
    // The item popup menu as the last right click on a title built it.
    QMenu *itemPopup() const { return m_itemPopup; }
    // The normal place and size in twips, as the end of the run stores them.
    TwipsRect normalGeometryTwips() const;
    // 0 normal, 1 minimised (also hidden after a minimise), 2 maximised.
    int windowStateCode() const;

    // ---- What the window shows of the parts' state (connected to their signals) ----
    // The grid drawn again from the item list.
    void reloadGrid();
    void setMainEnabled(bool on);
    // The grid's and the item-number box's background take the grid colour (Options\ColorGrid).
    void applyGridColours();
    void setDisplayTimeEnabled(bool on);
    // The connection picture (its image number is kept as the label's "image" property).
    void showPhone(AutoDial::Phone image);
    // While the bid set-up dialog is open: its minimum bid and high bid labels.
    void setBidFormLabels(const QString &minBid, const QString &highBid);

    // ---- The window port: notices ----
    bool hasWindow() const override { return true; }
    void setStatus(const QString &text) override;
    void showBalloon(const QString &text, const QString &title, int icon) override;
    void playSound(const QString &name, int loops) override;
    void message(const QString &text) override;
    void setFeedbackStatus(const QString &text) override;
    void setItemNumBox(const QString &text) override;
    void setClipboardText(const QString &text) override;
    void stopSound() override;

    // ---- The window port: the item-number box ----
    QString itemNumBox() const override;

    // ---- The window port: browsers ----
    bool viewItemPage() override;
    bool openAltBrowser(const QString &program, const QString &url) override;
    bool openBrowserWindow(const QString &url) override;

    // ---- The window port: questions ----
    bool askYesNo(const QString &text, const QString &title) override;
    bool askOkCancel(const QString &text, const QString &title, OkCancelIcon icon) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    void setTopmost(bool onTop) override;
    std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize,
                                             bool FontFlag) override;
    void addComment(const QString &itemNumber) override;
    int keyShift() const override;
    QCoro::Task<QString> problemReport() override;
    bool mainWindowVisible() const override;
    void setMainWindowVisible(bool on) override;

    // ---- GridHost ----
    void setHighBidderLab(const QString &text) override;
    void setSellerLab(const QString &text) override;
    void setPhoneVisible(bool visible) override;
    void showAlarmWindow() override;
    void showBidForm() override;
    void showItemPopup(const ItemPopup &popup) override;

signals:
    // The end of the run is done; the process may end.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildWidgets();
    void buildMenus();
    void buildFeedbackMenu();
    // The window a prompt of the port belongs to: the feedback window while it is open (it stays on top
    // and is modal, so a box under it could never be answered), else this window when shown.
    QWidget *promptOwner();
    void applyGeometry();
    void applyWindowState();
    QCoro::Task<> startupDuties();
    bool m_updateStarting = false; // an update started at start-up ends the run
    void tickGrid();
    void showUpdateNotes();
    void hideToTray();
    void Form_KeyDown(int key, Qt::KeyboardModifiers mods, bool inTextEntry);
    void customRefreshTime(int shift);
    void changeCategory();
    void bidSetup(bool fromToolbar);
    // The selected items' refresh over the grid's selection.
    void updateSelectedItems();
    void openBidForm();
    void categoriesChanged();
    void rebuildCategoryMenus();
    void buildItemPopup(const ItemPopup &popup);
    void deletePopupItems();
    void moveItemsTo(int index);
    void updateCommandStates();
    double dpiX() const;
    double dpiY() const;

    AppCore &m_core;
    Hooks m_hooks;

    Toolbar *m_toolbar = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_itemNumLab = nullptr;
    QLineEdit *m_itemNumBox = nullptr;
    QLabel *m_highBidderLab = nullptr;
    QLabel *m_labSeller = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    ItemGridView *m_gridView = nullptr;
    QPlainTextEdit *m_opLogBox = nullptr;
    StatusLine *m_statusLine = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_categoriesMenu = nullptr;
    QMenu *m_feedbackMenu = nullptr;
    QPointer<FeedbackWindow> m_feedbackWindow; // while it is open
    MainMenus *m_menus = nullptr;
    QMenu *m_itemPopup = nullptr;
    Tray *m_tray = nullptr;
    SoundPlayer *m_player = nullptr;

    QPointer<BidForm> m_bidForm; // the bid set-up dialog while it is open
    // The browser windows in the order they were opened (the last is the group add's), closed with the
    // program.
    QList<QPointer<BrowserWindow>> m_browsers;
    QCoro::Task<> groupAddRun();
    void addListFileCommands(QMenu *fileMenu);
    void addMyEbayMenu();
    void showArchived(const QString &suffix, const QString &missingText);
    void exportList(int kind);
    void printList(const QList<AuctionItem> &items, const QString &title);
    QTimer m_displayTime;
    int m_prevWindowState = 0; // the state before the icon minimised the window
    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_inTick = false;
    // Last, so it is destroyed first: the core stops reporting here before any part of the window goes.
    std::unique_ptr<AppCore::WindowAttachment> m_attachment;
};

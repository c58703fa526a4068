#pragma once
#include "core/AuctionItem.h"
#include "engine/AutoDial.h"
#include "itemlist/GridHost.h"
#include "shell/AppCore.h"
#include "shell/WindowGeometry.h"
#include "shell/ui/MenuHost.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class BidForm;
class BrowserWindow;
class FeedbackCommands;
class FeedbackWindow;
class ItemGridView;
class ListFileMenus;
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
class MainWindow : public QMainWindow, public GridHost, public MenuHost
{
    Q_OBJECT
public:
    using Hooks = WindowHooks;

    explicit MainWindow(AppCore &core, QWidget *parent = nullptr);
    ~MainWindow() override;

    Hooks &hooks() override { return m_hooks; }
    QMainWindow &frame() override { return *this; }
    GridHost &port() override { return *this; }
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
    // The status the run ends with: 0, or ExitCheck::UnsavedExitStatus when it went without changes
    // that could not be saved or work it had taken (ExitCheck::DroppedWorkExitStatus).
    int exitStatus() const { return m_exitStatus; }
    // The end File > Exit takes, without its question (the desktop or the user asked by a signal).
    // Before the load is done, whatever it waits in (the login dialog) ends, and so does the load.
    // Every end first lets the work the program has taken finish (TakenWork), within the exit's
    // deadline; the window goes once it has.
    void endWithoutQuestion();
    // The main loop has ended without the window's exit: nothing can be waited for any more, so the work
    // still under way is logged as dropped and the run ends.
    void endAsTheLoopEnds();
    // The end waits for work the program has taken.
    bool isEnding() const { return m_waitingForTakenWork; }
    void ResizeWindow() override;

    // ---- Window state and the notification-area icon ----
    void trayLeftClick();
    void trayMenuRequested();
    // Another start asked to see the window: shown in its normal state and brought to the front; once
    // the load has finished, when asked during it.
    void showFromOtherStart();
    // An item's alarm fired: a window in the notification area (hidden, or about to be) comes back in
    // its normal state, in front; a minimised window on the taskbar stays as it is.
    void showForAlarm();
    // The notification area's tooltip: the item counts.
    void refreshTrayTip();
    // The window is hidden when minimised (no taskbar button wanted and a notification area to
    // bring it back from).
    bool hidesWhenMinimised() const;
    // Options\Taskbar's choice, as the load and Setup's "Show in Taskbar" apply it: the window keeps a
    // taskbar button where no notification area holds its icon, so that it can always be brought back.
    void showTaskbarButton(bool wanted);

    // ---- Commands ----
    void Toolbar1_ButtonClick(const QString &Key);
    void Toggle_Sound();
    void MnuSubToggleUpdate_Click();
    void MnuTitleKOT_Click();
    void MnuExit_Click() override;
    void ViewEbayItem();
    // Opens a site page in the alternate browser (Options\AltBrowser "1") or a new window of the
    // program's own browser.
    void openPage(const QString &url) override;
    // The browser window opened last (the one the group add reads); null when none is open.
    BrowserWindow *browserWindow() const;
    // Sizes, shows and raises the browser window opened last.
    void SetIESize();
    // "Group Add": the boxes ticked on the page of the program's browser window, added once the menu
    // has closed.
    void MnuGrpAdd_Click();

    // ---- Parts of the window ----
    Toolbar *toolbar() const { return m_toolbar; }
    StatusLine *statusLine() const { return m_statusLine; }
    QLineEdit *itemNumBoxWidget() const { return m_itemNumBox; }
    QLabel *phone() const { return m_phone; }
    QPlainTextEdit *opLogBox() const override { return m_opLogBox; }
    Tray *tray() const override { return m_tray; }
    QTimer &displayTime() { return m_displayTime; }
    QMenu *fileMenu() const override { return m_fileMenu; }
    QMenu *categoriesMenu() const override { return m_categoriesMenu; }
    QMenu *feedbackMenu() const;
    // The feedback window while it is open.
    FeedbackWindow *feedbackWindow() const;
    // View, My eBay, Links, Searches, Help and Debug, Auto Run and the tray's Auto Add.
    MainMenus *menus() const { return m_menus; }
    // The item list's files, printing, the archived pages and "Add My eBay Items".
    ListFileMenus *listFiles() const { return m_listFiles; }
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
    void reloadGrid() override;
    // What keeps the window from taking input for a moment. Each holds on its own: a daytime query that
    // ends while Setup is open leaves the window off until Setup is closed too. A hold is on the window's
    // own controls and keys; the windows it owns keep taking input.
    enum class InputHold { DaytimeQuery = 1, SetupOpen = 2 };
    // The window takes no input while any hold is on; when the last goes, the keyboard focus comes back
    // where it was.
    void holdInput(InputHold why, bool held);
    // The grid's and the item-number box's background take the grid colour (Options\ColorGrid).
    void applyGridColours();
    // The Home and Search buttons' tooltips take the chosen site's titles (HomeButtonTip, SearchButtonTip).
    void applySiteTips();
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
    void message(const QString &text, MessageIcon icon, const QString &title) override;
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
    bool openDesktopBrowser(const QString &url) override;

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
    // Before the window goes: the item list on disk as it stands, or its loss asked about or logged.
    void keepUnsavedChanges(bool mayAsk);
    // The end begins (its deadline starts); true when it waits for work taken, and then ends the run
    // itself once that is done.
    bool waitsForTakenWork(bool mayAsk);
    QCoro::Task<> endOnceTakenWorkEnds();
    // The end's last steps once the work taken is done or dropped (whole: none was dropped).
    void unloadAfterTakenWork(bool whole, bool mayAsk);
    void buildMenus();
    // The window a prompt of the port belongs to: the window that asks, whichever of the program's
    // windows is open over this one (a modal window, the feedback window, the Setup dialog: they stay
    // on top, so a box under them could never be answered), else this window when shown.
    // Shows the window in this state, in front, voiding a hide a minimise has queued.
    void bringBack(Qt::WindowStates state);
    void showBack(Qt::WindowStates state);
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
    // The parts of the program the window works with, by what they are to it: the profile it runs
    // on, the item list it shows, and the services it switches and reports on.
    struct Profile
    {
        const Paths &paths;
        IniFile &settings;
        AppState &state;
        ShellState &shell;
        Clock &clock;
    } m_profile;
    struct List
    {
        ItemList &items;
        ItemGridData &grid;
        Categories &categories;
        GridInteraction &interaction;
        ItemDelete &deletion;
        RemainingTimeText &remainingText;
        GroupAdd &groupAdd;
        ItemRefresh &refresh;
    } m_list;
    struct Services
    {
        Sounds &sounds;
        RemoteControl &remote;
        ClockSync &clockSync;
        AutoUpdate &autoUpdate;
        AutoDial &autoDial;
    } m_services;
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
    FeedbackCommands *m_feedback = nullptr;
    MainMenus *m_menus = nullptr;
    ListFileMenus *m_listFiles = nullptr;
    QMenu *m_itemPopup = nullptr;
    Tray *m_tray = nullptr;
    SoundPlayer *m_player = nullptr;

    QPointer<BidForm> m_bidForm; // the bid set-up dialog while it is open
    QPointer<QWidget> m_setupDialog; // the Setup dialog the toolbar opened, while it exists
    // A minimise hides the window a turn later (no taskbar button wanted); a show asked for meanwhile
    // voids that hide (each minimise's hide carries its number, a show moves the number on).
    int m_hideRequest = 0;
    bool m_hidePending = false;
    // Hidden to the notification area by a minimise: minimised still, though the toolkit can drop the
    // state once the window manager has let the hidden window go.
    bool m_minimisedToTray = false;
    // Runs from the moment the window was brought back on request (bringBack) until it is on the screen,
    // not minimised, or for a second at most: a minimised state reported meanwhile is the window manager's
    // word from before; one after that is a new minimise.
    QTimer m_showSettle;
    int m_inputHolds = 0; // the InputHold values on
    QList<QWidget *> m_heldControls; // the window's own controls, while a hold is on
    // The browser windows in the order they were opened (the last is the group add's), closed with the
    // program.
    QList<QPointer<BrowserWindow>> m_browsers;
    QCoro::Task<> groupAddRun();
    QTimer m_displayTime;
    int m_prevWindowState = 0; // the state before the icon minimised the window
    bool m_loaded = false;
    bool m_endAsked = false;
    bool m_showAfterLoad = false; // another start asked to see the window during the load
    bool m_unloaded = false;
    // The end under way waits for the work taken; then it saves and unloads, asking only when
    // m_endMayAsk (no signal came meanwhile).
    bool m_waitingForTakenWork = false;
    bool m_endMayAsk = false;
    int m_exitStatus = 0;
    bool m_inTick = false;
    // Last, so it is destroyed first: the core stops reporting here before any part of the window goes.
    std::unique_ptr<AppCore::WindowAttachment> m_attachment;
};

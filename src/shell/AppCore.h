#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/Paths.h"
#include "shell/SettingsCheck.h"
#include "shell/ShellState.h"
#include "shell/WindowRelay.h"

class AutoDial;
class MacroPlayer;
class NetworkManagerDial;
class NetworkReachability;
class AutoUpdate;
class BidPlacement;
class BidValidation;
class Categories;
class ClipboardIntake;
class ClockSync;
class CookieJar;
class Feedback;
class FeedbackMenu;
class FinalResults;
class GridHost;
class GridInteraction;
class GroupAdd;
class HttpExchange;
class IniFile;
class ItemAdder;
class ItemAlarms;
class ItemDelete;
class ItemGridData;
class ItemList;
class ItemOrder;
class ListTransfer;
class MyEbayImport;
class PageExport;
class ItemPageFetcher;
class ItemRefresh;
class MailQueues;
class MailTest;
class OpLog;
class RemainingTime;
class RemainingTimeText;
class RemoteControl;
class ResultMails;
class Scheduler;
class ScreenWake;
class SignIn;
class Keyring;
class SmtpClient;
class SnipeEngine;
class TakenWork;
class Sounds;
class TimeZoneWatch;

// The program's parts and their wiring, without any window: the settings store, the clock, the
// operation log, the item list and its grid, the site exchange with the member cookie jar, and the
// bidding engine with its scheduler. The main window builds on it; tests build one over a prepared
// profile. Nothing is loaded or started here: the main window's load does that in its order.
class AppCore : public QObject
{
    Q_OBJECT
public:
    // clock: the program clock (the system clock when null).
    explicit AppCore(const Paths &paths, std::unique_ptr<Clock> clock = {}, QObject *parent = nullptr);
    ~AppCore() override;

    const Paths &paths() const { return m_paths; }
    AppState &state() { return m_state; }
    ShellState &shell() { return m_shell; }
    IniFile &settings() { return *m_settings; }
    Clock &clock() { return *m_clock; }
    OpLog &opLog() { return *m_opLog; }
    ItemList &items() { return *m_items; }
    CookieJar &jar() { return *m_jar; }
    HttpExchange &http() { return *m_http; }
    RemainingTime &remaining() { return *m_remaining; }
    Sounds &sounds() { return *m_sounds; }
    AutoUpdate &autoUpdate() { return *m_autoUpdate; }
    ClockSync &clockSync() { return *m_clockSync; }
    SignIn &signIn() { return *m_signIn; }
    Keyring &keyring() { return *m_keyring; }
    // How the settings file read at start was damaged (and where it was copied).
    const SettingsCheck::Damage &settingsDamage() const { return m_settingsDamage; }
    ItemPageFetcher &pages() { return *m_pages; }
    ItemAdder &adder() { return *m_adder; }
    // Hand-over texts and copied item numbers (from the clipboard and the single-instance socket).
    ClipboardIntake &intake() { return *m_intake; }
    // Many items at once from the boxes ticked on a listing page.
    GroupAdd &groupAdd() { return *m_groupAdd; }
    // What the run's end lets finish first: items handed over, adds and their page copies, remote
    // replies, result and outbid mails being sent.
    TakenWork &takenWork() { return *m_takenWork; }

    // The item grid and the list commands around it.
    RemainingTimeText &remainingText() { return *m_remainingText; }
    ItemGridData &grid() { return *m_grid; }
    Categories &categories() { return *m_categories; }
    GridInteraction &gridInteraction() { return *m_gridInteraction; }
    ItemOrder &itemOrder() { return *m_itemOrder; }
    ItemDelete &itemDelete() { return *m_itemDelete; }
    // The end-of-auction alarms and the row flash of the one-second tick.
    ItemAlarms &alarms() { return *m_alarms; }
    // Export, backup copy and import of the item list.
    ListTransfer &listTransfer() { return *m_listTransfer; }
    // The member's My eBay lists into the item list.
    MyEbayImport &myEbayImport() { return *m_myEbayImport; }
    // An item's archived page exported into a folder.
    PageExport &pageExport() { return *m_pageExport; }

    // The bidding engine.
    SnipeEngine &engine() { return *m_engine; }
    Scheduler &scheduler();
    BidValidation &validation();
    BidPlacement &placement();
    FinalResults &results();
    ItemRefresh &refresh();
    TimeZoneWatch &timeZoneWatch();
    AutoDial &autoDial();
    MailQueues &queues() { return *m_queues; }
    // Whether the PC is on line as the desktop knows it (the system's reachability, the connection
    // manager), with the name of the manager's main connection; name must live until the answer is in.
    QCoro::Task<bool> connectionStatus(QString *name = nullptr);

    // The feedback window's work (its table lasts the run) and the Feedback menu.
    Feedback &feedback() { return *m_feedback; }
    FeedbackMenu &feedbackMenu() { return *m_feedbackMenu; }
    // Mail: the outgoing mails, the result and outbid mails, remote control, the mail test.
    SmtpClient &smtp() { return *m_smtp; }
    ResultMails &resultMails() { return *m_resultMails; }
    RemoteControl &remoteControl() { return *m_remote; }
    MailTest &mailTest() { return *m_mailTest; }

    // The window's side of the wiring: the one place where the window port is attached. The core is
    // built before the window (and runs without one in tests), so its parts are built with the relay
    // (WindowRelay) and the window attaches itself to it once it is built; the attachment it holds
    // detaches it again when the window goes, before any of its parts do. Without a window the core
    // reports to nobody and every question goes unanswered.
    class WindowAttachment
    {
    public:
        explicit WindowAttachment(AppCore &core) : m_core(core) {}
        ~WindowAttachment();
        WindowAttachment(const WindowAttachment &) = delete;
        WindowAttachment &operator=(const WindowAttachment &) = delete;

    private:
        AppCore &m_core;
    };
    [[nodiscard]] std::unique_ptr<WindowAttachment> attachWindow(GridHost &window);
    // The attached window (null without one).
    GridHost *window() const { return m_window.window(); }

    // The program has not yet been set up for this user: the first-run wizard has never run to its
    // Finish on this profile (no settings yet, or a wizard closed or ended before its Finish).
    bool isFirstRun() const;

    // The end of the run: "Program Ended" in the log, the log closed, the scheduler stopped.
    void endRun();

private:
    // The dial steps go through NetworkManager once the bus says it is there.
    QCoro::Task<> findDialUp();

    Paths m_paths;
    ShellState m_shell;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<IniFile> m_settings;
    std::unique_ptr<OpLog> m_opLog;
    WindowRelay m_window;
    AppState m_state;
    std::unique_ptr<ItemList> m_items;
    std::unique_ptr<CookieJar> m_jar;
    std::unique_ptr<HttpExchange> m_http;
    std::unique_ptr<RemainingTime> m_remaining;
    std::unique_ptr<Sounds> m_sounds;
    std::unique_ptr<AutoUpdate> m_autoUpdate;
    std::unique_ptr<ClockSync> m_clockSync;
    std::unique_ptr<SignIn> m_signIn;
    std::unique_ptr<Keyring> m_keyring;
    SettingsCheck::Damage m_settingsDamage;
    std::unique_ptr<ItemPageFetcher> m_pages;
    std::unique_ptr<ItemOrder> m_itemOrder;
    std::unique_ptr<ItemAdder> m_adder;
    std::unique_ptr<ClipboardIntake> m_intake;
    std::unique_ptr<GroupAdd> m_groupAdd;
    std::unique_ptr<MailQueues> m_queues;
    std::unique_ptr<RemainingTimeText> m_remainingText;
    std::unique_ptr<ItemGridData> m_grid;
    std::unique_ptr<Categories> m_categories;
    std::unique_ptr<GridInteraction> m_gridInteraction;
    std::unique_ptr<ItemDelete> m_itemDelete;
    std::unique_ptr<ItemAlarms> m_alarms;
    std::unique_ptr<ScreenWake> m_screenWake;
    std::unique_ptr<NetworkManagerDial> m_dialUp;
    std::unique_ptr<NetworkReachability> m_reachability;
    std::unique_ptr<MacroPlayer> m_macroPlayer;
    std::unique_ptr<ListTransfer> m_listTransfer;
    std::unique_ptr<MyEbayImport> m_myEbayImport;
    std::unique_ptr<PageExport> m_pageExport;
    std::unique_ptr<SnipeEngine> m_engine;
    std::unique_ptr<Feedback> m_feedback;
    std::unique_ptr<FeedbackMenu> m_feedbackMenu;
    std::unique_ptr<SmtpClient> m_smtp;
    std::unique_ptr<ResultMails> m_resultMails;
    std::unique_ptr<RemoteControl> m_remote;
    std::unique_ptr<MailTest> m_mailTest;
    std::unique_ptr<TakenWork> m_takenWork;
};

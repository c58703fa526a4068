#include "shell/AppCore.h"

#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "dialup/ConnectionStatus.h"
#include "dialup/NetworkManagerDial.h"
#include "dialup/NetworkReachability.h"
#include "dialup/X11Macro.h"
#include "engine/AutoDial.h"
#include "engine/BidValidation.h"
#include "engine/MailQueues.h"
#include "engine/ClockSync.h"
#include "engine/ItemRefresh.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "engine/TimeZoneWatch.h"
#include "feedback/Feedback.h"
#include "feedback/FeedbackMenu.h"
#include "itemlist/Categories.h"
#include "itemlist/GridHost.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemAlarms.h"
#include "itemlist/ItemDelete.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ListTransfer.h"
#include "itemlist/MyEbayImport.h"
#include "itemlist/PageExport.h"
#include "itemlist/RemainingTimeText.h"
#include "mail/MailTest.h"
#include "mail/RemoteControl.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"
#include "net/ConnectionCheck.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/Keyring.h"
#include "net/SignIn.h"
#include "shell/AutoUpdate.h"
#include "shell/ClipboardIntake.h"
#include "shell/GroupAdd.h"
#include "shell/ScreenWake.h"
#include "shell/SettingsCheck.h"
#include "shell/SettingsCopies.h"
#include "shell/Sounds.h"
#include "shell/TakenWork.h"

#include <QPointer>

#include <functional>

AppCore::AppCore(const Paths &paths, std::unique_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_clock(clock ? std::move(clock) : std::make_unique<Clock>())
    , m_settings(std::make_unique<IniFile>(m_paths.settingsFile))
    , m_opLog(std::make_unique<OpLog>(m_clock.get()))
    , m_state(m_paths, *m_settings, *m_clock, *m_opLog, m_window)
{
    // A damaged settings file is copied aside before anything writes to it.
    m_settingsDamage = SettingsCheck::keepDamaged(*m_settings, m_state.now());
    // The keyring's secrets are read before anything needs them (the login, a bid), never on demand.
    m_keyring = std::make_unique<Keyring>(m_state);
    // Once the keyring holds the passwords, the copies of the settings hold none of them, and the key
    // file goes when nothing is protected with it any more.
    connect(m_keyring.get(), &Keyring::idle, this, [this] {
        if (!m_keyring->usable())
            return;
        for (const QString &copy : SettingsCopies::clearMovedSecrets(m_state))
            m_state.log(QStringLiteral("Passwords Kept In The Keyring Taken Out Of - ") + copy);
        SettingsCopies::dropKeyFileWhenUnneeded(m_state);
    });
    m_keyring->start();
    m_items = std::make_unique<ItemList>(&m_state);
    m_jar = std::make_unique<CookieJar>(m_paths.system(QStringLiteral("ql2upsc.dat")), m_clock.get());
    m_http = std::make_unique<HttpExchange>(m_state, *m_jar);
    m_remaining = std::make_unique<RemainingTime>(m_state, *m_items);
    m_sounds = std::make_unique<Sounds>(m_state);
    m_autoUpdate = std::make_unique<AutoUpdate>(m_state, m_shell);
    m_clockSync = std::make_unique<ClockSync>(m_state, m_http.get(), m_window);
    m_signIn = std::make_unique<SignIn>(m_state, *m_http, m_window);
    m_pages = std::make_unique<ItemPageFetcher>(m_state, *m_http);
    // Adds sort with the program's one end-time reader, so each end time is read, and an unreadable
    // one logged, once, and a time-zone change clears every reading the sort uses.
    m_itemOrder = std::make_unique<ItemOrder>(m_state, *m_items, *m_remaining);
    m_adder = std::make_unique<ItemAdder>(m_state, *m_items, *m_itemOrder, *m_http, *m_pages, *m_signIn, m_window,
                                          m_window);
    m_intake = std::make_unique<ClipboardIntake>(m_state, m_shell, m_window, *m_adder);
    m_groupAdd = std::make_unique<GroupAdd>(m_state, m_window, *m_adder);
    m_queues = std::make_unique<MailQueues>();

    m_remainingText = std::make_unique<RemainingTimeText>(m_state, *m_items, *m_remaining);
    m_grid = std::make_unique<ItemGridData>(m_state, *m_items, *m_remainingText);
    m_categories = std::make_unique<Categories>(m_state, *m_items, *m_grid, m_window);
    // New items go into the category the menu has chosen.
    connect(m_categories.get(), &Categories::menusChanged, this,
            [this] { m_state.CurrentCategory = m_categories->currentName(); });
    m_gridInteraction = std::make_unique<GridInteraction>(m_state, *m_items, *m_grid, *m_categories,
                                                          *m_remainingText, m_window);
    m_itemDelete = std::make_unique<ItemDelete>(m_state, *m_items);
    m_alarms = std::make_unique<ItemAlarms>(m_state, *m_items, *m_remaining, *m_gridInteraction, *m_grid);
    // An alarm that goes off wakes the screen, so that the user sees the flashing row.
    m_screenWake = std::make_unique<ScreenWake>();
    connect(m_alarms.get(), &ItemAlarms::alarmFired, this, [this] { m_screenWake->wake(); });
    m_listTransfer = std::make_unique<ListTransfer>(m_state, *m_items, *m_grid, *m_categories);
    m_myEbayImport = std::make_unique<MyEbayImport>(m_state, *m_items, *m_http, *m_signIn, *m_adder, *m_categories,
                                                    m_window);
    m_pageExport = std::make_unique<PageExport>(m_state, *m_http);

    m_engine = std::make_unique<SnipeEngine>(m_state, *m_items, *m_http,
                                             SnipeEngine::Parts{*m_remaining, *m_signIn, *m_clockSync, *m_pages,
                                                                *m_adder, *m_queues, m_window, m_window, m_window});
    // The engine never touches the grid. A record it changes in place redraws that item's rows; a
    // refresh moves the grid's cursor over the rows it reads and shows the restored row's details
    // when it ends.
    GridInteraction *interaction = m_gridInteraction.get();
    connect(m_items.get(), &ItemList::itemChanged, m_grid.get(),
            std::bind_front(&GridInteraction::itemChanged, interaction));
    ItemRefresh &refresh = m_engine->refresh();
    connect(&refresh, &ItemRefresh::refreshStarted, m_grid.get(),
            std::bind_front(&GridInteraction::refreshStarted, interaction));
    connect(&refresh, &ItemRefresh::itemReading, m_grid.get(),
            std::bind_front(&GridInteraction::refreshReading, interaction));
    connect(&refresh, &ItemRefresh::itemRead, m_grid.get(),
            std::bind_front(&GridInteraction::refreshRead, interaction));
    connect(&refresh, &ItemRefresh::refreshEnded, m_grid.get(),
            std::bind_front(&GridInteraction::refreshEnded, interaction));
    // A validated bid shows in its rows at once; a finished refresh run starts the countdown to the
    // next one.
    connect(&m_engine->validation(), &BidValidation::validated, m_grid.get(), &ItemGridData::paintValidated);
    connect(&m_engine->refresh(), &ItemRefresh::runEnded, this, [this] { m_autoUpdate->restart(); });
    // A failed page read asks whether the site can be reached at all: offline a refresh run stops
    // instead of failing item after item.
    m_engine->refresh().setConnectionTest([this] { return GetConStatusAlt(m_state); });

    m_feedback = std::make_unique<Feedback>(m_state, *m_http, *m_signIn, m_window, m_window, m_window);
    m_feedbackMenu = std::make_unique<FeedbackMenu>(m_state, m_window);
    m_smtp = std::make_unique<SmtpClient>(m_state);
    m_resultMails = std::make_unique<ResultMails>(m_state, *m_items, *m_queues, *m_smtp, m_window);
    m_remote = std::make_unique<RemoteControl>(m_state, *m_items, *m_adder, *m_smtp);
    m_remote->actions().setPlacement(&m_engine->placement());
    m_mailTest = std::make_unique<MailTest>(m_state, *m_smtp, m_window);
    m_takenWork = std::make_unique<TakenWork>(
        m_state, TakenWork::Parts{*m_items, *m_intake, *m_adder, *m_remote, *m_resultMails, *m_smtp, scheduler(),
                                 m_engine->placement()});
    // The desktop's connection manager and input player; where there is none, the dial steps say
    // "not available" when they are needed.
    m_dialUp = std::make_unique<NetworkManagerDial>();
    findDialUp();
    m_reachability = std::make_unique<NetworkReachability>();
    if (macroUnsupportedReason().isEmpty()) {
        m_macroPlayer = std::make_unique<X11MacroPlayer>();
        m_engine->autoDial().setMacroPlayer(m_macroPlayer.get());
    }
}

AppCore::~AppCore()
{
    m_engine->scheduler().stop();
    m_pages->shutdown();
    m_http->shutdown();
}

std::unique_ptr<AppCore::WindowAttachment> AppCore::attachWindow(GridHost &window)
{
    m_window.attach(&window);
    return std::make_unique<WindowAttachment>(*this);
}

AppCore::WindowAttachment::~WindowAttachment()
{
    m_core.m_window.attach(nullptr);
}

Scheduler &AppCore::scheduler() { return m_engine->scheduler(); }
BidValidation &AppCore::validation() { return m_engine->validation(); }
BidPlacement &AppCore::placement() { return m_engine->placement(); }
FinalResults &AppCore::results() { return m_engine->results(); }
ItemRefresh &AppCore::refresh() { return m_engine->refresh(); }
TimeZoneWatch &AppCore::timeZoneWatch() { return m_engine->timeZoneWatch(); }
AutoDial &AppCore::autoDial() { return m_engine->autoDial(); }

QCoro::Task<> AppCore::findDialUp()
{
    const QPointer<AppCore> self(this);
    const bool there = co_await m_dialUp->available();
    if (self && there)
        m_engine->autoDial().setBackend(m_dialUp.get());
}

QCoro::Task<bool> AppCore::connectionStatus(QString *name)
{
    co_return co_await GetConStatus(*m_reachability, m_engine->autoDial().backend(), name);
}

bool AppCore::isFirstRun() const
{
    // Every start writes the settings (the window's place and handle) before the first tick runs the
    // wizard: only what the wizard's Finish stores tells a wizard that ran to its end from one closed
    // before it, which must come again.
    return Keys::Options::InstallVersion.get(*m_settings).isEmpty();
}

void AppCore::endRun()
{
    // The settings as this run leaves them are the ones the next start compares with.
    SettingsCheck::keepLastGoodAtEnd(*m_settings, m_settingsDamage);
    m_opLog->Write_OpLog(QStringLiteral("Program Ended"));
    m_opLog->close();
    m_engine->scheduler().stop();
}

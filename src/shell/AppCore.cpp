#include "shell/AppCore.h"

#include "common/IniFile.h"
#include "common/OpLog.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "engine/AutoDial.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "engine/ItemRefresh.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "engine/TimeZoneWatch.h"
#include "itemlist/Categories.h"
#include "itemlist/GridHost.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemDelete.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"
#include "shell/AutoUpdate.h"
#include "shell/EngineHost.h"
#include "shell/Sounds.h"
#include "shell/ValidationPainter.h"

#include <QFileInfo>

AppCore::AppCore(const Paths &paths, std::unique_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_clock(clock ? std::move(clock) : std::make_unique<Clock>())
    , m_settings(std::make_unique<IniFile>(m_paths.settingsFile))
    , m_opLog(std::make_unique<OpLog>(m_clock.get()))
    , m_state(m_paths, *m_settings, *m_clock, *m_opLog)
{

    m_items = std::make_unique<ItemList>(&m_state);
    m_jar = std::make_unique<CookieJar>(m_paths.system(QStringLiteral("ql2upsc.dat")), m_clock.get());
    m_http = std::make_unique<HttpExchange>(m_state, *m_jar);
    m_remaining = std::make_unique<RemainingTime>(m_state, *m_items);
    m_sounds = std::make_unique<Sounds>(m_state);
    m_autoUpdate = std::make_unique<AutoUpdate>(m_state, m_shell);
    m_clockSync = std::make_unique<ClockSync>(m_state, m_http.get());
    m_signIn = std::make_unique<SignIn>(m_state, *m_http);
    m_pages = std::make_unique<ItemPageFetcher>(m_state, *m_http);
    // Adds sort with the program's one end-time reader, so each end time is read, and an unreadable
    // one logged, once, and a time-zone change clears every reading the sort uses.
    m_itemOrder = std::make_unique<ItemOrder>(m_state, *m_items, *m_remaining);
    m_adder = std::make_unique<ItemAdder>(m_state, *m_items, *m_itemOrder, *m_http, *m_pages, *m_signIn);

    m_remainingText = std::make_unique<RemainingTimeText>(m_state, *m_items, *m_remaining);
    m_grid = std::make_unique<ItemGridData>(m_state, *m_items, *m_remainingText);
    m_categories = std::make_unique<Categories>(m_state, *m_items);
    m_categories->setGrid(m_grid.get());
    // New items go into the category the menu has chosen.
    connect(m_categories.get(), &Categories::menusChanged, this,
            [this] { m_state.CurrentCategory = m_categories->currentName(); });
    m_gridInteraction = std::make_unique<GridInteraction>(m_state, *m_items, *m_grid, *m_categories, *m_remainingText);
    m_itemDelete = std::make_unique<ItemDelete>(m_state, *m_items);

    SnipeEngine::Shared shared;
    shared.remaining = m_remaining.get();
    shared.signIn = m_signIn.get();
    shared.clockSync = m_clockSync.get();
    shared.pages = m_pages.get();
    shared.adder = m_adder.get();
    m_engine = std::make_unique<SnipeEngine>(m_state, *m_items, *m_http, shared);
    m_engine->setGrid(m_grid.get());
    m_engineHost = std::make_unique<EngineHost>(*this);
    m_engine->setHost(m_engineHost.get());
    m_engine->refresh().setHost(m_engineHost.get());
    m_engine->autoDial().setHost(m_engineHost.get());
    m_engine->timeZoneWatch().setHost(m_engineHost.get());
    m_validationPainter = std::make_unique<ValidationPainter>(*m_grid);
    m_engine->validation().setView(m_validationPainter.get());
}

AppCore::~AppCore()
{
    m_engine->scheduler().stop();
}

std::unique_ptr<AppCore::WindowAttachment> AppCore::attachWindow(GridHost &window)
{
    setWindow(&window);
    return std::make_unique<WindowAttachment>(*this);
}

AppCore::WindowAttachment::~WindowAttachment()
{
    m_core.setWindow(nullptr);
}

void AppCore::setWindow(GridHost *window)
{
    m_window = window;
    m_state.ui = window;
    m_categories->setHost(window);
    m_gridInteraction->setHost(window);
}

Scheduler &AppCore::scheduler() { return m_engine->scheduler(); }
BidValidation &AppCore::validation() { return m_engine->validation(); }
BidPlacement &AppCore::placement() { return m_engine->placement(); }
FinalResults &AppCore::results() { return m_engine->results(); }
ItemRefresh &AppCore::refresh() { return m_engine->refresh(); }
TimeZoneWatch &AppCore::timeZoneWatch() { return m_engine->timeZoneWatch(); }
AutoDial &AppCore::autoDial() { return m_engine->autoDial(); }
MailQueues &AppCore::queues() { return m_engine->queues(); }

bool AppCore::isFirstRun() const
{
    return !QFileInfo::exists(m_paths.settingsFile);
}

void AppCore::endRun()
{
    m_opLog->Write_OpLog(QStringLiteral("Program Ended"));
    m_opLog->close();
    m_engine->scheduler().stop();
}

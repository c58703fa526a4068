#include "shell/AppCore.h"

#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "core/AddItem.h"
#include "core/ItemDelete.h"
#include "core/ItemList.h"
#include "core/ItemPage.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "engine/RemainingTime.h"
#include "engine/Scheduler.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/ItemOrder.h"
#include "itemlist/RemainingTimeText.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"
#include "shell/AutoUpdate.h"
#include "shell/CoreActions.h"
#include "shell/Sounds.h"
#include "shell/ValidationPainter.h"

#include <QFileInfo>

AppCore::AppCore(const Paths &paths, std::unique_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_paths(paths), m_clock(clock ? std::move(clock) : std::make_unique<Clock>())
{
    m_settings = std::make_unique<IniFile>(m_paths.settingsFile);
    m_opLog = std::make_unique<OpLog>(m_clock.get());
    m_state.paths = &m_paths;
    m_state.settings = m_settings.get();
    m_state.clock = m_clock.get();
    m_state.opLog = m_opLog.get();

    m_items = std::make_unique<ItemList>(&m_state);
    m_jar = std::make_unique<CookieJar>(m_paths.system(QStringLiteral("ql2upsc.dat")), m_clock.get());
    m_http = std::make_unique<HttpExchange>(m_state, *m_jar);
    m_remaining = std::make_unique<RemainingTime>(m_state, *m_items);
    m_sounds = std::make_unique<Sounds>(m_state);
    m_autoUpdate = std::make_unique<AutoUpdate>(m_state, m_shell);
    m_clockSync = std::make_unique<ClockSync>(m_state, m_http.get());
    m_signIn = std::make_unique<SignIn>(m_state, *m_http);
    m_pages = std::make_unique<ItemPageFetcher>(m_state, *m_http);
    m_adder = std::make_unique<ItemAdder>(m_state, *m_items, *m_http, *m_pages, *m_signIn);

    m_remainingText = std::make_unique<RemainingTimeText>(m_state, *m_items, *m_remaining);
    m_grid = std::make_unique<ItemGridData>(m_state, *m_items, *m_remainingText);
    m_categories = std::make_unique<Categories>(m_state, *m_items);
    m_categories->setGrid(m_grid.get());
    // New items go into the category the menu has chosen.
    connect(m_categories.get(), &Categories::menusChanged, this,
            [this] { m_state.CurrentCategory = m_categories->currentName(); });
    m_gridInteraction = std::make_unique<GridInteraction>(m_state, *m_items, *m_grid, *m_categories, *m_remainingText);
    m_itemOrder = std::make_unique<ItemOrder>(m_state, *m_items, *m_remaining);
    m_itemDelete = std::make_unique<ItemDelete>(m_state, *m_items);

    m_validationPainter = std::make_unique<ValidationPainter>(*m_grid);
    m_validation = std::make_unique<BidValidation>(m_state, *m_items, *m_http, *m_signIn);
    m_validation->setView(m_validationPainter.get());
    m_placement = std::make_unique<BidPlacement>(m_state, *m_items, *m_http);
    m_actions = std::make_unique<CoreActions>(*this);
    m_scheduler = std::make_unique<Scheduler>(m_state, *m_items, *m_remaining, *m_actions);
}

AppCore::~AppCore()
{
    m_scheduler->stop();
    m_state.ui = nullptr;
}

bool AppCore::isFirstRun() const
{
    return !QFileInfo::exists(m_paths.settingsFile);
}

void AppCore::endRun()
{
    m_opLog->Write_OpLog(QStringLiteral("Program Ended"));
    m_opLog->close();
    m_scheduler->stop();
}

/*
 * Builds the engine's parts over the program's state, item list and site exchange, and answers the
 * scheduler's SnipeActions by handing each call to the part that does the work. Validation,
 * placement, standing, final results, refresh, the time-zone watch, auto-dial and the scheduler
 * are made and owned here; every other part belongs to the program and is used by reference. The
 * scheduler gets this object as its actions, so each step it starts comes back through these
 * forwards. Validation is the only call that adds a step of its own after its part returns: an
 * early scan.
 */
#include "engine/SnipeEngine.h"

#include "common/AppState.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "engine/AutoDial.h"
#include "engine/BidPlacement.h"
#include "engine/BidStanding.h"
#include "engine/BidValidation.h"
#include "engine/ClockSync.h"
#include "engine/FinalResults.h"
#include "engine/ItemRefresh.h"
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "engine/TimeZoneWatch.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"

SnipeEngine::SnipeEngine(AppState &state, ItemList &items, HttpExchange &http, const Parts &parts)
    : m_state(state)
    , m_items(items)
    , m_remaining(parts.remaining)
    , m_signIn(parts.signIn)
    , m_clockSync(parts.clockSync)
    , m_pages(parts.pages)
    , m_adder(parts.adder)
    , m_queues(parts.queues)
    , m_numberBox(parts.numberBox)
{
    m_validation = std::make_unique<BidValidation>(state, items, m_remaining, http, m_signIn);
    m_placement = std::make_unique<BidPlacement>(state, items, http, m_signIn, m_remaining);
    // Made before the refresh, which is handed this part by reference.
    m_standing = std::make_unique<BidStandingUpdate>(state, items, m_remaining, m_queues);
    m_results = std::make_unique<FinalResults>(state, items, m_pages, m_queues);
    m_refresh = std::make_unique<ItemRefresh>(state, items, m_remaining, m_pages, http, m_signIn, *m_standing,
                                              m_queues, m_clockSync, parts.numberBox);
    // Needs the refresh made just above.
    m_tzWatch = std::make_unique<TimeZoneWatch>(state, *m_refresh, m_remaining, parts.questions);
    m_autoDial = std::make_unique<AutoDial>(state, items, m_remaining, parts.browser, parts.questions);
    // Made last, as it takes the auto-dial part and this engine as its actions; members are
    // destroyed in reverse order, so the scheduler goes first.
    m_scheduler = std::make_unique<Scheduler>(state, items, m_remaining, *m_autoDial, *this);
}

SnipeEngine::~SnipeEngine()
{
    // Stops the scan and its wake-ups before the parts go, so no timer starts a step on a part
    // being destroyed.
    m_scheduler->stop();
}

// ---- Bid steps ----

QCoro::Task<> SnipeEngine::Validate_Bid(QString itemNumber, QString member)
{
    co_await m_validation->Validate_Bid(itemNumber, member);
    // A validated bid is armed by a scan at once, not a quarter second later: a late validation's
    // due moment may already have come.
    m_scheduler->scanSoon();
}

QCoro::Task<> SnipeEngine::Place_Bid(QString itemNumber, QString member)
{
    co_await m_placement->Place_Bid(itemNumber, member);
}

bool SnipeEngine::validatedInThisRun(const QString &itemNumber, const QString &member, const QString &BidKey) const
{
    return m_validation->validatedInThisRun(itemNumber, member, BidKey);
}

void SnipeEngine::preparePlacement(const QString &itemNumber, const QString &member)
{
    m_placement->preparePlacement(itemNumber, member);
}

bool SnipeEngine::armPlacement(const QString &itemNumber, const QString &member, qint64 dueMs)
{
    return m_placement->armPlacement(itemNumber, member, dueMs);
}

bool SnipeEngine::placementArmed(const QString &itemNumber, const QString &member) const
{
    return m_placement->placementArmed(itemNumber, member);
}

void SnipeEngine::firePlacement(const QString &itemNumber, const QString &member)
{
    m_placement->firePlacement(itemNumber, member);
}

bool SnipeEngine::disarmPlacement(const QString &itemNumber, const QString &member)
{
    // Turns the part's answer into the interface's bool: true only when the bid has already been
    // sent, so a bid taken back or never armed gives false.
    return m_placement->disarmPlacement(itemNumber, member) == BidThread::Disarm::AlreadySent;
}

void SnipeEngine::disarmStale()
{
    m_placement->disarmStale();
}

QCoro::Task<> SnipeEngine::SetSysClock()
{
    co_await m_clockSync.SetSysClock();
}

void SnipeEngine::SoundEffects(const QString &soundName, int loops)
{
    m_state.notices.playSound(soundName, loops);
}

void SnipeEngine::Save_Auction_Items(bool BackUp)
{
    m_items.Save_Auction_Items(BackUp);
}

// ---- Deferred work ----

QCoro::Task<> SnipeEngine::Add_Auction_Item()
{
    // Numbers handed over, copied or typed and added close together each get their add, in the order
    // they came; the box shows the one being added.
    QString number = m_numberBox.itemNumBox();
    // With no queued number the add takes the number already typed in the box.
    if (!m_state.AddQueue.isEmpty()) {
        number = m_state.AddQueue.takeFirst();
        m_numberBox.setItemNumBox(number);
    }
    co_await m_adder.Add_Auction_Item(number);
    // More numbers still wait: the request flag is set again, so the next add is dispatched after
    // this one has finished, one number per add.
    if (!m_state.AddQueue.isEmpty())
        m_state.AddRequested = true;
}

QCoro::Task<> SnipeEngine::UpdateBid(QString itemNumber, QString member)
{
    co_await m_results->UpdateBid(itemNumber, member);
}

QCoro::Task<> SnipeEngine::UpdateItems()
{
    co_await m_refresh->UpdateItems();
}

// ---- Connection before a bid ----

QCoro::Task<bool> SnipeEngine::InternetAutodial()
{
    co_return co_await m_autoDial->InternetAutodial();
}

void SnipeEngine::showPhone(AutoDial::Phone image)
{
    m_autoDial->showPhone(image);
}

void SnipeEngine::startSyncAutoDial()
{
    m_autoDial->startSyncAutoDial();
}

void SnipeEngine::startHangupTimer()
{
    m_autoDial->startHangupTimer();
}

void SnipeEngine::openHomePage(const QString &url)
{
    m_autoDial->openHomePage(url);
}

int SnipeEngine::ConnectMacroEvents()
{
    return m_autoDial->ConnectMacroEvents();
}

void SnipeEngine::PlayMacro()
{
    m_autoDial->PlayMacro();
}

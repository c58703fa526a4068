#include "engine/Scheduler.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "engine/AutoDial.h"
#include "engine/SnipeActions.h"

#include <QDateTime>
#include <QPointer>

namespace SchedulerText {
QString validatedEarlier(const QString &itemNumber)
{
    return QStringLiteral("Bid Validated By An Earlier Run - Validating Again - Item ") + itemNumber;
}
QString validatedEarlierNoTime(const QString &itemNumber)
{
    return QStringLiteral("Error! Bid Not Placed - Validated By An Earlier Run, No Time Left To Validate Again - Item ")
           + itemNumber;
}
} // namespace SchedulerText

const QString Scheduler::DoAddItem = QStringLiteral("DoAddItem");
const QString Scheduler::DoUpdateBid = QStringLiteral("DoUpdateBid");
const QString Scheduler::DoUpdateItems = QStringLiteral("DoUpdateItems");

namespace {
qint64 nowMs(const AppState &state)
{
    return state.nowMs();
}

qint64 nowSecs(const AppState &state)
{
    return Clock::floorDiv(nowMs(state), 1000);
}

// A full list is larger than the processor's near caches, and its records lie too far apart for the
// hardware to see the walk coming: the fields the walk reads are asked for a few records ahead.
constexpr int PrefetchAhead = 16;

inline void prefetchItem(const AuctionItem &item)
{
#if defined(__GNUC__)
    __builtin_prefetch(&item.EndTime);
    __builtin_prefetch(&item.BidSecs);
    __builtin_prefetch(&item.BidStatus);
#else
    Q_UNUSED(item);
#endif
}
} // namespace

Scheduler::Scheduler(AppState &state, ItemList &items, RemainingTime &remaining, AutoDial &dial,
                     SnipeActions &actions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_remaining(remaining)
    , m_dial(dial)
    , m_actions(actions)
{
    m_scanTimer.setInterval(ScanIntervalMs);
    m_scanTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_scanTimer, &QTimer::timeout, this, &Scheduler::ScanItems_Timer);

    m_requestTimer.setInterval(RequestDelayMs);
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_requestTimer, &QTimer::timeout, this, &Scheduler::RequestHandler_Timer);

    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wakeTimer, &QTimer::timeout, this, &Scheduler::wake);
}

void Scheduler::start()
{
    m_scanTimer.start();
}

void Scheduler::stop()
{
    m_scanTimer.stop();
    m_wakeTimer.stop();
}

AuctionItem *Scheduler::refind(Walk &w, const QString &number, const QString &member, int *index)
{
    w.now = nowSecs(m_state);
    w.listed = false;
    if (*index >= 1 && *index <= m_items.ItemCount()) {
        AuctionItem &same = m_items[*index];
        if (same.ItemNumber == number && same.ItemUserID == member)
            return &same;
    }
    *index = m_items.indexOf(number, member);
    return *index ? &m_items[*index] : nullptr;
}

template<class Visit>
void Scheduler::eachItem(const Walk &w, const std::vector<int> &list, Visit &&visit)
{
    int from = 1;
    if (w.listed) {
        for (const int i : list) {
            if (i > m_items.ItemCount() || visit(i))
                return;
            // The visit waited: the list may have changed, so the rest is walked position by position.
            if (!w.listed) {
                from = i + 1;
                break;
            }
        }
        if (w.listed)
            return;
    }
    const int count = m_items.ItemCount();
    for (int i = from; i <= count; ++i)
        if (i > m_items.ItemCount() || visit(i))
            return;
}

void Scheduler::startRequest(const QString &cmd)
{
    m_requestCmd = cmd;
    m_requestTimer.start();
}

void Scheduler::ScanItems_Timer()
{
    Walk w;
    w.now = nowSecs(m_state);
    phaseBidSteps(w);
    if (!m_state.BidImminent)
        phaseResults(w);
    bool scanEnds = false;
    if (!m_dial.AutoDialBusy)
        scanEnds = phaseAutoDial(w);
    if (!scanEnds)
        phaseRequests();
    armWake(w);
}

// Phase 1: the bid steps. Placement, validation and the window are independent tests on the same
// remaining seconds, made in that order, so an item takes at most one step forward per scan.
void Scheduler::phaseBidSteps(Walk &w)
{
    bool inWindow = false;
    bool closed = false;
    bool placing = false;
    bool cleared = false;
    bool stretch = false;
    QVector<std::pair<QString, QString>> validations; // item number, member
    m_actions.disarmStale();
    const int count = m_items.ItemCount();
    for (int i = 1; i <= count; ++i) {
        if (i > m_items.ItemCount())
            break;
        if (i + PrefetchAhead <= count && i + PrefetchAhead <= m_items.ItemCount())
            prefetchItem(std::as_const(m_items)[i + PrefetchAhead]);
        const AuctionItem *item = &std::as_const(m_items)[i];
        if (w.listed) {
            if (item->AutoDialFlag == 1)
                w.dials.push_back(i);
            if (item->BidStatus == SnipeStatus::BidPlaced || item->BidStatus == SnipeStatus::ValidationFailed)
                w.results.push_back(i);
        }
        if (item->BidSecs < 1)
            continue;
        const auto endSecs = m_remaining.endSecs(i);
        if (!endSecs)
            continue;
        const qint64 end = *endSecs;
        const qint64 secs = end - w.now;

        // A placement still under way settles the item itself, whatever the answer; so does one the
        // bid thread has written and whose answer the main thread has not taken yet.
        if (secs <= -10 && item->BidStatus != SnipeStatus::PlacingBid) {
            if (m_actions.disarmPlacement(item->ItemNumber, item->ItemUserID))
                continue;
            AuctionItem &open = m_items[i];
            open.BidSecs = 0;
            closed = true;
            m_state.log(QStringLiteral("Item Closed - No Bid Placed - ") + open.ItemNumber);
            continue;
        }

        // A validation that an earlier run made is not placed: the sign-in it was made under (the
        // session cookies, the key read with them) ended with that run, and the site would answer the
        // bid with its sign-in page. The snipe starts over and is validated again in its window; with
        // the auction ended there is no time for that, and the line says so.
        if (item->BidStatus == SnipeStatus::BidValidated
            && !m_actions.validatedInThisRun(item->ItemNumber, item->ItemUserID, item->BidKey)) {
            AuctionItem &earlier = m_items[i];
            earlier.BidKey.clear();
            earlier.BidUiid.clear();
            if (secs > 0) {
                earlier.BidStatus = SnipeStatus::None;
                m_state.log(SchedulerText::validatedEarlier(earlier.ItemNumber));
            } else {
                // Pending, not empty: no warning of a bid to come.
                earlier.BidStatus = SnipeStatus::BidPending;
                m_state.status(SchedulerText::validatedEarlierNoTime(earlier.ItemNumber));
                m_state.log(SchedulerText::validatedEarlierNoTime(earlier.ItemNumber));
            }
            cleared = true;
            item = &earlier;
        }

        // Each step runs on its own from here: it sends its request before it first waits and then
        // resumes by itself, so no step waits for another. An ended item takes no step.
        int index = i;
        if (secs > 0 && item->BidStatus == SnipeStatus::BidValidated) {
            const QString number = item->ItemNumber, member = item->ItemUserID;
            // A validated bid waits on the bid thread, which writes it at its moment whatever this
            // thread is doing; every scan keeps what is armed current.
            const bool armed = m_actions.armPlacement(number, member, (end - item->BidSecs) * 1000);
            if (secs <= qint64(item->BidSecs)) {
                if (armed) {
                    m_actions.firePlacement(number, member);
                } else {
                    m_actions.Place_Bid(number, member);
                    placing = true;
                    if (!(item = refind(w, number, member, &index)))
                        continue;
                }
            } else if (!armed && secs == qint64(item->BidSecs) + 1) {
                // Without the bid thread, the request is built the second before, so at the due moment
                // it only has to leave.
                m_actions.preparePlacement(number, member);
            }
        }
        // Started once every due placement of this scan is out: a validation signs in first, which
        // writes the cookie jar.
        if (secs > 0 && secs <= qint64(item->BidSecs) + 60 && item->BidStatus == SnipeStatus::BidPending)
            validations.append({item->ItemNumber, item->ItemUserID});
        if (secs <= qint64(item->BidSecs) + 120) {
            inWindow = true;
            if (item->BidStatus.isEmpty()) {
                AuctionItem &pending = m_items[index];
                pending.BidStatus = SnipeStatus::BidPending;
                item = &pending;
                if (!m_state.BidImminent) {
                    // The stretch begins now: later scans give no second warning and start no
                    // refresh, add or results read. Its clock setting waits for the placements too.
                    m_state.BidImminent = true;
                    stretch = true;
                }
            }
        }

        const qint64 lead = item->BidSecs;
        if (lead >= 1) {
            w.due(end - lead - 120);
            w.due(end - lead - 60);
            w.due(end - lead);
            w.due(end + 10);
        }
    }
    for (const auto &[number, member] : std::as_const(validations))
        m_actions.Validate_Bid(number, member);
    if (stretch)
        stretchBegins();
    m_state.BidImminent = inWindow;
    // Saved once the walk is done, so no write stands between a due moment and a placement. A bid
    // handed to the site is on disk as "Placing Bid" before its answer comes: a run that ends in the
    // wait never places it again, and its results are still read.
    if (closed || placing || cleared)
        m_actions.Save_Auction_Items(false);
}

// Phase 2: one final-results request per scan, for the first ended item in list order.
void Scheduler::phaseResults(Walk &w)
{
    if (m_onlyAdds || m_state.Downloading || m_state.UpdatingItems || !m_requestCmd.isEmpty())
        return;
    eachItem(w, w.results, [&](int i) {
        const AuctionItem &item = std::as_const(m_items)[i];
        if (item.BidStatus != SnipeStatus::BidPlaced && item.BidStatus != SnipeStatus::ValidationFailed)
            return false;
        const auto end = m_remaining.endSecs(i);
        if (!end)
            return false;
        if (*end - w.now > -10) {
            w.due(*end + 10);
            return false;
        }
        m_state.Downloading = true;
        m_resultsItem = item.ItemNumber;
        m_resultsMember = item.ItemUserID;
        startRequest(DoUpdateBid);
        return true;
    });
}

// Phase 3: opening the connection ahead of bids that ask for it, and the countdown before the dial.
bool Scheduler::phaseAutoDial(Walk &w)
{
    const qint64 connectSecs = Keys::Options::ConnectTime.get(m_state.settings) * 60;
    const qint64 hangupSecs = Keys::Options::HangupTime.get(m_state.settings) * 60;
    bool scanEnds = false;
    eachItem(w, w.dials, [&](int i) {
        // A dial started by an earlier item: the others wait for the next scan.
        if (m_dial.AutoDialBusy)
            return true;
        AuctionItem *item = &m_items[i];
        if (item->AutoDialFlag != 1)
            return false;
        const auto endSecs = m_remaining.endSecs(i);
        if (!endSecs)
            return false;
        const qint64 end = *endSecs;
        qint64 secs = end - w.now;
        w.due(end - connectSecs - 30);
        w.due(end - connectSecs);
        const QString number = item->ItemNumber, member = item->ItemUserID;

        if (secs > 0 && secs <= connectSecs) {
            if (m_dial.AutoDisconnecting)
                return scanEnds = true;
            if (m_dial.AutoConnected) {
                item->AutoDialFlag = 0;
                m_actions.Save_Auction_Items(false);
                m_dial.HangupSecs = int(secs + hangupSecs);
                return scanEnds = true;
            }
            // Every item write comes before the first call that can wait.
            switch (AutoDial::type(m_state.settings)) {
            case AutoDial::Type::DefaultConnection: {
                m_dial.AutoDialBusy = true;
                item->AutoDialFlag = 0;
                m_actions.Save_Auction_Items(false);
                m_state.log(QStringLiteral("Auto Dial Initiated"));
                m_actions.showPhone(AutoDial::Phone::Dialling);
                // AutoDialBusy holds every other dial back until this one is up or has failed.
                defaultDial(end, hangupSecs);
                // The list may have changed if the dial ended at once.
                w.now = nowSecs(m_state);
                w.listed = false;
                break;
            }
            case AutoDial::Type::DialUpEntry:
                m_dial.AutoDialBusy = true;
                item->AutoDialFlag = 0;
                m_actions.Save_Auction_Items(false);
                m_dial.DialItem = number;
                m_dial.DialState = 1;
                m_dial.DialCancel = false;
                m_state.log(QStringLiteral("Auto Dial Initiated"));
                m_actions.startSyncAutoDial();
                break;
            case AutoDial::Type::DslOrCable:
                item->AutoDialFlag = 0;
                m_actions.Save_Auction_Items(false);
                m_state.log(QStringLiteral("Unsupported Cable/DSL Logon...."));
                m_actions.openHomePage(Keys::Options::HomePage.get(m_state.settings));
                m_dial.AutoConnected = true;
                w.now = nowSecs(m_state);
                w.listed = false;
                secs = end - w.now;
                m_dial.HangupSecs = int(secs + hangupSecs);
                m_actions.startHangupTimer();
                break;
            case AutoDial::Type::DialingMacro:
                m_dial.AutoDialBusy = true;
                item->AutoDialFlag = 0;
                m_actions.Save_Auction_Items(false);
                m_state.log(QStringLiteral("Macro Dial Initiated"));
                m_state.log(QStringLiteral("User ") + member);
                m_state.log(QStringLiteral("Item #") + number);
                if (m_actions.ConnectMacroEvents() == 0) {
                    m_dial.AutoDialBusy = false;
                    return scanEnds = true;
                }
                m_actions.PlayMacro();
                w.now = nowSecs(m_state);
                w.listed = false;
                secs = end - w.now;
                m_dial.HangupSecs = int(secs + hangupSecs);
                m_actions.startHangupTimer();
                m_dial.AutoDialBusy = false;
                break;
            default:
                break;
            }
        }

        if (secs > 0 && secs <= connectSecs + 30) {
            m_dial.DialCancel = false;
            m_dial.DialItem = number;
            const qint64 n = secs - connectSecs;
            if (n != m_dial.DialWarnSecs) {
                m_dial.DialWarnSecs = int(n);
                if (n >= 0) {
                    if (!m_dial.DialWarnSounded) {
                        if (Keys::Options::Sound.get(m_state.settings))
                            m_actions.SoundEffects(Keys::Sounds::of(QStringLiteral("General")).get(m_state.settings), 1);
                        m_dial.DialWarnSounded = true;
                    }
                    m_state.status(QStringLiteral("Warning! Auto Dial will occur in ") + QString::number(n)
                                   + QStringLiteral(" Seconds!"));
                }
            }
        }
        return false;
    });
    return scanEnds;
}

// Phase 4: at most one deferred request per scan, an add before a refresh. Nothing is issued while
// an earlier command still waits for the dispatcher or runs.
void Scheduler::phaseRequests()
{
    if (m_state.BidImminent || m_state.Downloading || m_state.UpdatingItems || !m_requestCmd.isEmpty())
        return;
    if (m_state.AddRequested) {
        m_state.AddRequested = false;
        startRequest(DoAddItem);
    } else if (m_state.UpdateRequested && !m_onlyAdds) {
        m_state.UpdatingItems = true;
        m_state.UpdateRequested = false;
        startRequest(DoUpdateItems);
    }
}

void Scheduler::RequestHandler_Timer()
{
    m_requestTimer.stop();
    const QString cmd = m_requestCmd;
    // The next command is issued once this one has ended.
    const auto ended = [this] { m_requestCmd.clear(); };
    if (cmd == DoAddItem)
        QCoro::connect(m_actions.Add_Auction_Item(), this, ended);
    else if (cmd == DoUpdateBid)
        QCoro::connect(m_actions.UpdateBid(m_resultsItem, m_resultsMember), this, ended);
    else if (cmd == DoUpdateItems)
        QCoro::connect(m_actions.UpdateItems(), this, ended);
    else
        m_requestCmd.clear();
}

QCoro::Task<> Scheduler::stretchBegins()
{
    // The scheduler may be gone when a wait ends (the program closing): then nothing more is done.
    const QPointer<Scheduler> self(this);
    if (m_state.UpdatingItems) {
        m_state.CancelDownload = true;
        m_state.log(QStringLiteral("Update Cancelled, Bid Pending...."));
        const auto refreshStopped = [self] { return !self || !self->m_state.UpdatingItems; };
        const bool stopped = co_await waitUntil(1000, refreshStopped);
        if (!self)
            co_return;
        if (!stopped)
            m_state.UpdatingItems = false;
    }
    if (Keys::Options::ClockSet.get(m_state.settings)) {
        co_await m_actions.SetSysClock();
        if (!self)
            co_return;
    }
    m_state.status(QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!"));
    if (Keys::Options::Sound.get(m_state.settings))
        m_actions.SoundEffects(Keys::Sounds::of(QStringLiteral("General")).get(m_state.settings), 1);
}

QCoro::Task<> Scheduler::defaultDial(qint64 end, qint64 hangupSecs)
{
    const QPointer<Scheduler> self(this);
    const bool up = co_await m_actions.InternetAutodial();
    if (!self)
        co_return;
    if (up) {
        m_state.status(QStringLiteral("Connection Established...."));
        m_dial.AutoConnected = true;
        m_dial.HangupSecs = int(end - nowSecs(m_state) + hangupSecs);
        m_actions.startHangupTimer();
        m_state.log(QStringLiteral("Connection Established"));
        m_actions.showPhone(AutoDial::Phone::Connected);
    } else {
        m_state.status(QStringLiteral("Auto Dial Failed to Connect...."));
        m_dial.AutoConnected = false;
        m_state.log(QStringLiteral("Auto Dial Failed to Connect"));
        m_actions.showPhone(AutoDial::Phone::NotConnected);
    }
    m_dial.AutoDialBusy = false;
}

void Scheduler::wake()
{
    // A scan that comes early finds nothing due and arms again. The bid itself does not wait for this
    // timer: it is armed on the bid thread, which keeps its own time.
    ScanItems_Timer();
}

void Scheduler::scanSoon()
{
    if (isRunning())
        m_wakeTimer.start(0);
}

void Scheduler::armWake(const Walk &w)
{
    m_nextDueMs = w.nextDue == std::numeric_limits<qint64>::max() ? -1 : w.nextDue * 1000;
    if (!isRunning() || m_nextDueMs < 0) {
        m_wakeTimer.stop();
        return;
    }
    const qint64 delay = qBound(qint64(0), m_nextDueMs - nowMs(m_state), qint64(3600) * 1000);
    m_wakeTimer.start(int(delay));
}

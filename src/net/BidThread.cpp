#include "net/BidThread.h"

#include <QCoro/QCoroTask>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <sys/prctl.h>

namespace {
using State = BidThread::State;

timespec toTimespec(qint64 ns)
{
    timespec ts;
    ts.tv_sec = time_t(ns / 1'000'000'000);
    ts.tv_nsec = long(ns % 1'000'000'000);
    return ts;
}

// A wake that came more than this much early is set again rather than slept out: the bid thread
// must stay free for the other bids' connections and answers.
constexpr qint64 longestSleepNs = 50'000'000;
} // namespace

BidThreadInbox::~BidThreadInbox()
{
    const std::lock_guard lock(m_lock);
    m_calls.clear();
}

void BidThreadInbox::post(std::function<void()> fn)
{
    {
        const std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void BidThreadInbox::drain()
{
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(m_lock);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

qint64 BidThread::steadyNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Lives on the bid thread: its connections, timers and exchanges are all of that thread.
class BidThread::Worker : public QObject
{
public:
    Worker(BidThread *owner, BidThreadInbox &ownerInbox)
        : m_owner(owner)
        , m_ownerInbox(ownerInbox)
    {
    }

    void add(const std::shared_ptr<Slot> &slot)
    {
        const qint64 due = slot->bid.dueNs;
        if (due == Never)
            return;
        const qint64 now = steadyNs();
        const qint64 connectIn = (due - now) / 1'000'000 - ConnectAheadMs;
        if (connectIn <= 0)
            m_direct.prepare(slot->bid.url);
        else
            QTimer::singleShot(int(qMin(connectIn, qint64(INT_MAX))), Qt::PreciseTimer, this, [this, slot] {
                if (slot->state.load() == State::Armed)
                    m_direct.prepare(slot->bid.url);
            });
        wakeFor(slot);
    }

    // The timer is set a little early; fire() sleeps out the rest.
    void wakeFor(const std::shared_ptr<Slot> &slot)
    {
        const qint64 in = (slot->bid.dueNs - WakeEarlyNs - steadyNs()) / 1'000'000;
        QTimer::singleShot(int(qBound(qint64(0), in, qint64(INT_MAX))), Qt::PreciseTimer, this,
                           [this, slot] { fire(slot, false); });
    }

    // The exchange is set up while the moment is still ahead; the rest is slept out right before the
    // write, so that only the write itself follows the moment.
    void fire(const std::shared_ptr<Slot> &slot, bool now)
    {
        if (slot->state.load() != State::Armed)
            return;
        if (!now && slot->bid.dueNs - steadyNs() > longestSleepNs) {
            wakeFor(slot);
            return;
        }
        send(slot, now);
    }

    // Sleeps out the rest to the moment (unless the bid goes now), then takes the bid for sending;
    // false when it was disarmed meanwhile: it never goes out.
    static bool atMoment(Slot &slot, bool now)
    {
        if (!now && slot.bid.dueNs > steadyNs()) {
            const timespec at = toTimespec(slot.bid.dueNs);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
        }
        State armed = State::Armed;
        return slot.state.compare_exchange_strong(armed, State::Sending);
    }

    QCoro::Task<> send(std::shared_ptr<Slot> slot, bool now)
    {
        DirectPost::Limits limits;
        limits.idleMs = slot->bid.idleMs;
        limits.maxBytes = slot->bid.maxBytes;
        limits.deadline = QDeadlineTimer(slot->bid.deadlineMs);
        limits.readBody = true;
        BidThread *owner = m_owner;
        BidThreadInbox *inbox = &m_ownerInbox;
        const QString key = slot->bid.key;
        limits.written = [owner, inbox, key] {
            const qint64 at = steadyNs();
            inbox->post([owner, key, at] { emit owner->handedOver(key, at); });
        };
        Slot *armed = slot.get();
        bool asked = false;
        bool taken = false;
        limits.atMoment = [armed, now, &asked, &taken] {
            asked = true;
            taken = atMoment(*armed, now);
            return taken;
        };
        const DirectPost::Answer answer = co_await m_direct.post(slot->bid.url, slot->bid.request, limits);
        // An exchange that ended before it could write (no connection) is the bid's answer all the
        // same, at its moment, as long as the bid is still armed.
        if (!asked)
            taken = atMoment(*armed, now);
        if (!taken)
            co_return; // disarmed before it went out (or taken by another exchange): no answer to give
        inbox->post([owner, key, answer, slot] { owner->take(key, answer, slot); });
    }

    // A child, so it moves to the bid thread with the worker: its own timers (the drop of connections
    // not taken in time) then run there, never on the main thread beside the bid thread's use of them.
    DirectPost m_direct{this};

private:
    BidThread *m_owner;
    BidThreadInbox &m_ownerInbox;
};

BidThread::BidThread(QObject *parent)
    : QObject(parent)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("bids"));
    m_worker = new Worker(this, m_inbox);
    m_worker->moveToThread(m_thread);
    m_workerInbox = new BidThreadInbox;
    m_workerInbox->moveToThread(m_thread);
    m_thread->start(QThread::TimeCriticalPriority);
    // The kernel may let a sleeper's wake-up slip by its timer slack (50 us unless set) to batch wake-ups;
    // the bid thread's sleep to the moment must end on it.
    m_workerInbox->post([] { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); });
}

BidThread::~BidThread()
{
    // Every exchange under way ends (the program is closing) and the worker goes with its thread's
    // objects, on that thread.
    Worker *worker = m_worker;
    runOnThread([worker] {
        worker->m_direct.abortAll();
        delete worker;
    });
    m_thread->quit();
    m_thread->wait();
    delete m_workerInbox; // its thread has ended
    delete m_thread;
}

void BidThread::runOnThread(const std::function<void()> &fn)
{
    std::mutex lock;
    std::condition_variable ran;
    bool done = false;
    m_workerInbox->post([&] {
        fn();
        const std::lock_guard hold(lock);
        done = true;
        ran.notify_one();
    });
    std::unique_lock hold(lock);
    ran.wait(hold, [&] { return done; });
}

bool BidThread::arm(Bid bid)
{
    const auto kept = m_slots.constFind(bid.key);
    if (kept != m_slots.constEnd()) {
        State armed = State::Armed;
        if (!(*kept)->state.compare_exchange_strong(armed, State::Disarmed))
            return false;
    }
    auto slot = std::make_shared<Slot>();
    slot->bid = std::move(bid);
    m_slots.insert(slot->bid.key, slot);
    Worker *worker = m_worker;
    m_workerInbox->post([worker, slot] { worker->add(slot); });
    return true;
}

void BidThread::fireNow(const QString &key)
{
    const std::shared_ptr<Slot> slot = m_slots.value(key);
    if (!slot || slot->state.load() != State::Armed)
        return;
    Worker *worker = m_worker;
    m_workerInbox->post([worker, slot] { worker->fire(slot, true); });
}

BidThread::Disarm BidThread::disarm(const QString &key)
{
    const auto it = m_slots.find(key);
    if (it == m_slots.end())
        return Disarm::NotArmed;
    State armed = State::Armed;
    if ((*it)->state.compare_exchange_strong(armed, State::Disarmed)) {
        m_slots.erase(it);
        return Disarm::Disarmed;
    }
    return Disarm::AlreadySent;
}

qint64 BidThread::dueNs(const QString &key) const
{
    const std::shared_ptr<Slot> slot = m_slots.value(key);
    return slot && slot->state.load() == State::Armed ? slot->bid.dueNs : Never;
}

QByteArray BidThread::request(const QString &key) const
{
    const std::shared_ptr<Slot> slot = m_slots.value(key);
    return slot ? slot->bid.request : QByteArray();
}

void BidThread::take(const QString &key, const DirectPost::Answer &answer, const std::shared_ptr<Slot> &slot)
{
    const auto it = m_slots.constFind(key);
    if (it != m_slots.constEnd() && *it == slot)
        m_slots.erase(it);
    emit answered(key, answer);
}

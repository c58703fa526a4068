#pragma once
#include "net/DirectPost.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class QThread;

// Calls handed from one thread to the other. They cross under a lock of the program's own, and Qt's
// queued call only wakes the receiving thread: Qt's own locks are invisible to ThreadSanitizer (the
// library is not built for it), and every hand-over through them alone was reported as a race.
class BidThreadInbox : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Deleted from another thread once its own has ended: the ending was that thread's last use of the
    // queue, under its lock, which the delete takes too.
    ~BidThreadInbox() override;
    // Runs fn on this object's thread, after the calls posted before it.
    void post(std::function<void()> fn);
    Q_INVOKABLE void drain();

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};

// The thread that fires bids. A bid armed here goes out at its moment whatever the program's main
// thread is doing: a window stalled by a hung clipboard owner or a peer that doesn't answer can no
// longer hold a bid back until its auction has ended.
//
// What crosses between the threads is this file's small set of values and nothing else: an armed bid
// (its key, the address, the request's exact bytes, the limits and the due moment on the monotonic
// clock) goes in; the moment it was written (handedOver) and the answer (answered) come back as queued
// signals, which the main thread takes up when it next turns. No object of the main thread is touched
// from the bid thread.
//
// A bid is written once at most. Its state is a single atomic value that both threads change only by
// compare-and-swap, so a disarm is answered at once and for certain: either the bid was still armed
// and never goes out, or its first byte has already gone (or is going) and it is not disarmed.
class BidThread : public QObject
{
    Q_OBJECT
public:
    struct Bid
    {
        QString key;        // who it is for: the item and member it was armed for
        QUrl url;           // where it goes (straight to the host: DirectPost::suits)
        QByteArray request; // the request line, headers and body, as they are written
        qint64 dueNs = 0;   // the due moment on the monotonic clock (steadyNs()); Never: only fireNow
        int idleMs = 30000;
        qint64 maxBytes = 0;
        qint64 deadlineMs = 120000; // the whole exchange, from the moment it is written
    };
    static constexpr qint64 Never = std::numeric_limits<qint64>::max();

    enum class Disarm { NotArmed, Disarmed, AlreadySent };

    // The connection is opened this long before the due moment: well inside the time a prepared
    // connection is kept (DirectPost::PreparedLifeMs), long enough for a TLS handshake. Half a second
    // off the whole seconds: auctions end on whole seconds and lead times are whole seconds, so a
    // whole-second lead would open one bid's connection at the very moment another bid goes out.
    static constexpr qint64 ConnectAheadMs = 2500;
    // The thread's timer is set this much early and the rest is slept out on the bid thread, since a
    // timer fires up to about a millisecond late.
    static constexpr qint64 WakeEarlyNs = 2'000'000;

    explicit BidThread(QObject *parent = nullptr);
    ~BidThread() override; // ends every exchange under way and the thread

    // The monotonic clock the due moments are on (nanoseconds; never set back).
    static qint64 steadyNs();

    // Arms a bid, or replaces one armed under the same key that has not gone out yet. False when a
    // bid under that key is already on its way (it is then left as it is).
    bool arm(Bid bid);
    // The bid under the key goes out now, if it is still armed (the caller's own reckoning found it due).
    void fireNow(const QString &key);
    // Takes the armed bid back. AlreadySent: it has been (or is being) written and will be answered.
    Disarm disarm(const QString &key);
    // Armed or on its way, until its answer has been taken by the main thread.
    bool holds(const QString &key) const { return m_slots.contains(key); }
    // The armed bid's due moment; Never when none is armed under the key.
    qint64 dueNs(const QString &key) const;
    // The request bytes armed under the key ("" when none).
    QByteArray request(const QString &key) const;

    // For tests: runs fn on the bid thread and waits for it.
    void runOnThread(const std::function<void()> &fn);

signals:
    // The bid's first bytes were handed to the system, at this moment on the monotonic clock.
    void handedOver(const QString &key, qint64 atNs);
    // The bid's answer, or what ended it. Its key is no longer held once this has been delivered.
    void answered(const QString &key, const DirectPost::Answer &answer);

public:
    enum class State : int { Armed, Sending, Disarmed };
    struct Slot
    {
        Bid bid;
        std::atomic<State> state{State::Armed};
    };

private:
    class Worker;
    void take(const QString &key, const DirectPost::Answer &answer, const std::shared_ptr<Slot> &slot);

    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    BidThreadInbox *m_workerInbox = nullptr; // on the bid thread
    BidThreadInbox m_inbox;                  // on the main thread
    QHash<QString, std::shared_ptr<Slot>> m_slots; // the main thread's view
};

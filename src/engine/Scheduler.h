#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <limits>
#include <vector>

struct AppState;
struct AuctionItem;
class AutoDial;
class ItemList;
class RemainingTime;
class SnipeActions;

// The clock of every snipe. A 250 ms scan walks the items and moves each bid forward (pending and
// warning 120 s before the lead time, validation 60 s before, placement at it, closing ten seconds
// after the end), asks for final results, dials before bids and hands added and refresh requests to
// a 100 ms one-shot dispatcher. Besides the regular scan it keeps a precise one-shot timer armed for
// the next second at which any step falls due, so a bid leaves at its second boundary.
class Scheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr int ScanIntervalMs = 250;
    static constexpr int RequestDelayMs = 100;

    // The commands of the dispatcher.
    static const QString DoAddItem;
    static const QString DoUpdateBid;
    static const QString DoUpdateItems;

    // dial: the dial state the auto-dial phase reads and sets (the dials themselves go through actions).
    Scheduler(AppState &state, ItemList &items, RemainingTime &remaining, AutoDial &dial, SnipeActions &actions,
              QObject *parent = nullptr);

    // Starts and stops the scan timer ScanItems (and the precise wake-ups with it).
    void start();
    void stop();
    bool isRunning() const { return m_scanTimer.isActive(); }
    // The run's end has begun: no refresh starts and no final results are read any more (an ended
    // item's are read at the next start); the adds the end waits for still go, and so do the snipes.
    void issueOnlyAdds() { m_onlyAdds = true; }

    // One scan: bid steps, results requests, auto-dial, deferred requests.
    void ScanItems_Timer();
    // A scan as soon as the event loop turns (a bid was just validated).
    void scanSoon();
    // The dispatcher: runs the command waiting in RequestCmd.
    void RequestHandler_Timer();

    // The deferred command waiting for (or being run by) the dispatcher; empty when idle.
    const QString &RequestCmd() const { return m_requestCmd; }
    // The item whose final results DoUpdateBid reads.
    const QString &ResultsItem() const { return m_resultsItem; }
    const QString &ResultsMember() const { return m_resultsMember; }
    bool requestHandlerPending() const { return m_requestTimer.isActive(); }

    // The program-clock instant (ms since the epoch) of the next second at which a step falls due,
    // as the last scan found it; -1 when none.
    qint64 nextDueMs() const { return m_nextDueMs; }

private:
    struct Walk
    {
        qint64 now = 0; // program clock, whole seconds
        qint64 nextDue = std::numeric_limits<qint64>::max();
        // What the bid-step walk saw on its way, in list order, so the later phases need not walk the
        // whole list again. Valid while nothing has waited since (the list cannot change otherwise).
        bool listed = true;
        std::vector<int> results; // "Bid Placed" or "Validation Failed"
        std::vector<int> dials;   // auto-dial flag 1
        void due(qint64 at)
        {
            if (at > now && at < nextDue)
                nextDue = at;
        }
    };

    // The precise wake-up at the next due second: a scan.
    void wake();
    // Before a step that waits: a scan right away, inside the wait, takes up what else is due at this
    // moment (another item's placement in the same second) and arms the wake-up for what comes next.
    // The start of a stretch with a bid within two minutes: a running refresh is stopped, the clock
    // set, the user warned.
    QCoro::Task<> stretchBegins();
    // Dial type 0: the default connection, then the timed hang-up.
    QCoro::Task<> defaultDial(qint64 end, qint64 hangupSecs);
    void phaseBidSteps(Walk &w);
    void phaseResults(Walk &w);
    bool phaseAutoDial(Walk &w); // true when the scan ends there
    void phaseRequests();
    void armWake(const Walk &w);
    void startRequest(const QString &cmd);
    // Calls visit(index) for the items of list (or, when the walk's lists are not valid, for every
    // item) until it returns true. A visit that waits ends the use of the list: the walk goes on over
    // every position after the one visited.
    template<class Visit>
    void eachItem(const Walk &w, const std::vector<int> &list, Visit &&visit);

    // After a call that can wait: the clock has moved and the list may have changed. Finds the item
    // again; nullptr when it is gone.
    AuctionItem *refind(Walk &w, const QString &number, const QString &member, int *index);

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    AutoDial &m_dial;
    SnipeActions &m_actions;

    QTimer m_scanTimer;
    QTimer m_requestTimer;
    QTimer m_wakeTimer;
    QString m_requestCmd;
    QString m_resultsItem;
    QString m_resultsMember;
    qint64 m_nextDueMs = -1;
    bool m_onlyAdds = false;
};

// The lines of a snipe whose "Bid Validated" an earlier run gave (its sign-in ended with that run).
namespace SchedulerText {
// Validated again in its window, as a new snipe.
QString validatedEarlier(const QString &itemNumber);
// The auction has ended: there is no time to validate it again, and no bid goes.
QString validatedEarlierNoTime(const QString &itemNumber);
} // namespace SchedulerText

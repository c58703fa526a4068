#include "common/Wait.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>

namespace {
QCoro::Task<> sleepMs(qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(int(qMax<qint64>(ms, 0)));
    co_await timer;
}
} // namespace

QCoro::Task<bool> waitUntil(int timeoutMs, std::function<bool()> condition)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
    while (!(condition && condition())) {
        if (deadline.hasExpired())
            co_return false;
        const qint64 nextLook = deadline.isForever() ? 20 : qMin<qint64>(20, deadline.remainingTime());
        co_await sleepMs(nextLook);
    }
    co_return true;
}

QCoro::Task<> pauseMs(int ms)
{
    if (ms > 0)
        co_await sleepMs(ms);
}

QCoro::Task<> nextTurn()
{
    // A timer of no time fires from the main loop's next pass, with whatever else fell due by then.
    co_await sleepMs(0);
}

QCoro::Task<> Pause_Secs(int secs)
{
    // A wait of no time (or less) returns at once; it must never turn into an endless wait.
    co_await pauseMs(qMax(secs, 0) * 1000);
}

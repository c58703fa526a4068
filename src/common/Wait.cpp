#include "common/Wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool waitFor(int timeoutMs, const std::function<bool()> &condition)
{
    QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                            : QDeadlineTimer(timeoutMs, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!(condition && condition())) {
        if (deadline.hasExpired())
            return false;
        // Sleep until something happens, but look at the condition at least every 20 ms.
        const qint64 left = deadline.isForever() ? 20 : qMin<qint64>(20, deadline.remainingTime());
        wake.start(int(qMax<qint64>(left, 0)));
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return true;
}

void Pause_Secs(int secs)
{
    // A wait of no time (or less) returns at once; it must never turn into an endless wait.
    waitFor(qMax(secs, 0) * 1000, {});
}

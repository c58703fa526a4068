#include "common/Clock.h"

#include <ctime>

namespace {
qint64 readClockNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
} // namespace

qint64 Clock::systemNs() const
{
    return readClockNs(CLOCK_REALTIME);
}

qint64 Clock::steadyNs() const
{
    // Not the monotonic clock: that one stands still while the machine sleeps, and a program clock on
    // it would wake up behind by as long as the sleep.
    return readClockNs(CLOCK_BOOTTIME);
}

void Clock::setOffsetMs(qint64 ms)
{
    m_baseNs = systemNs() - steadyNs() + ms * 1'000'000;
    m_offsetMs = ms;
    m_set = true;
    if (changed)
        changed(*this);
}

void Clock::correctByMs(qint64 ms)
{
    if (!m_set) {
        setOffsetMs(ms);
        return;
    }
    m_baseNs += ms * 1'000'000;
    m_offsetMs += ms;
    if (changed)
        changed(*this);
}

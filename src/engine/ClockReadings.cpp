#include "engine/ClockReadings.h"

#include "common/Clock.h"

#include <algorithm>

namespace {
// Clocks are read to the millisecond and a stated advance may have a fraction cut off: each bound
// is widened by this much so that it holds whatever the fractions were.
constexpr qint64 SlackMs = 2;
// A reading whose round trip is longer than twice the shortest and this much is left out.
constexpr qint64 LongRoundTripMs = 20;
// The narrowest width worth more readings, beyond the round trip.
constexpr qint64 EnoughMs = 20;
} // namespace

void ClockReadings::add(qint64 sentMs, qint64 receivedMs, qint64 secondMs)
{
    m_readings.append({sentMs, std::max(receivedMs, sentMs), secondMs});
}

qint64 ClockReadings::roundTripMs() const
{
    if (m_readings.isEmpty())
        return 0;
    qint64 shortest = m_readings.first().roundTripMs();
    for (const Reading &r : m_readings)
        shortest = std::min(shortest, r.roundTripMs());
    return shortest;
}

bool ClockReadings::kept(int index) const
{
    return m_readings.at(index).roundTripMs() <= 2 * roundTripMs() + LongRoundTripMs;
}

ClockReadings::Bounds ClockReadings::bounds() const
{
    Bounds b;
    bool any = false;
    for (int i = 0; i < m_readings.size(); ++i) {
        if (!kept(i))
            continue;
        const Reading &r = m_readings.at(i);
        const qint64 lo = r.secondMs - r.receivedMs - SlackMs;
        const qint64 hi = r.secondMs + 1000 - r.sentMs + SlackMs;
        b.lo = any ? std::max(b.lo, lo) : lo;
        b.hi = any ? std::min(b.hi, hi) : hi;
        any = true;
    }
    return any ? b : Bounds{};
}

bool ClockReadings::narrowEnough() const
{
    const Bounds b = bounds();
    if (b.isEmpty())
        return false;
    // The narrowest the readings can pin is one round trip and the slack of its two ends.
    const qint64 rtt = roundTripMs();
    return b.width() - rtt - 2 * SlackMs < std::max(EnoughMs, rtt / 4);
}

qint64 ClockReadings::nextSendMs(qint64 earliestMs) const
{
    const Bounds b = bounds();
    if (b.isEmpty())
        return earliestMs;
    // Where the source's next second begins on the program clock if the offset is the middle, and the
    // exchange's own middle half a round trip after its send. A source that advances its time code
    // begins its seconds that much before the whole second.
    const qint64 offset = b.middle();
    const qint64 lead = roundTripMs() / 2;
    const qint64 phase = m_readings.last().secondMs - Clock::floorDiv(m_readings.last().secondMs, 1000) * 1000;
    const qint64 second = Clock::floorDiv(earliestMs + lead + offset - phase + 999, 1000);
    return second * 1000 + phase - offset - lead;
}

qint64 ClockReadings::correction() const
{
    const Bounds b = bounds();
    if (b.isEmpty() || b.contains(0))
        return 0;
    // For an offset d >= lo > 0, |d - c| <= |d| holds for every c in [0, 2 lo].
    if (b.lo > 0)
        return std::min(b.middle(), 2 * b.lo);
    return std::max(b.middle(), 2 * b.hi);
}

qint64 ClockReadings::uncertaintyAfter(qint64 correction) const
{
    const Bounds b = bounds();
    if (b.isEmpty())
        return 0;
    return std::max(qAbs(b.lo - correction), qAbs(b.hi - correction));
}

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
// How far outside an edge a confirming reading puts the source's second: beyond the slack of both
// bounds, so that a source that has moved past it states the other second and meets no reading.
constexpr qint64 ConfirmMarginMs = 3 * SlackMs;
} // namespace

void ClockReadings::add(qint64 sentMs, qint64 receivedMs, qint64 secondMs)
{
    m_readings.append({sentMs, std::max(receivedMs, sentMs), secondMs});
    if (m_confirmFrom < 0 && narrowEnough())
        m_confirmFrom = count();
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
    return keptBefore(count());
}

ClockReadings::Bounds ClockReadings::keptBefore(int end) const
{
    Bounds b;
    bool any = false;
    for (int i = 0; i < end; ++i) {
        if (!kept(i))
            continue;
        const Bounds r = boundsOf(i);
        b.lo = any ? std::max(b.lo, r.lo) : r.lo;
        b.hi = any ? std::min(b.hi, r.hi) : r.hi;
        any = true;
    }
    return b;
}

ClockReadings::Bounds ClockReadings::boundsOf(int index) const
{
    const Reading &r = m_readings.at(index);
    return {r.secondMs - r.receivedMs - SlackMs, r.secondMs + 1000 - r.sentMs + SlackMs};
}

ClockReadings::Bounds ClockReadings::recentBounds() const
{
    if (m_readings.isEmpty())
        return {};
    // A long round trip widens a reading but leaves it true: the last two count as they are, so that
    // the claim never rests on a reading taken before them.
    const Bounds last = boundsOf(count() - 1);
    if (count() == 1)
        return last;
    const Bounds before = boundsOf(count() - 2);
    return {std::max(last.lo, before.lo), std::min(last.hi, before.hi)};
}

bool ClockReadings::disagree() const
{
    return !m_readings.isEmpty() && (bounds().isEmpty() || recentBounds().isEmpty());
}

qint64 ClockReadings::confirmReachMs() const
{
    const qint64 rtt = roundTripMs();
    return ConfirmMarginMs + rtt + SlackMs + std::max(EnoughMs, rtt / 4);
}

bool ClockReadings::confirming(int index) const
{
    return m_confirmFrom >= 0 && index >= m_confirmFrom;
}

bool ClockReadings::reachesUpper(const Bounds &r) const
{
    const Bounds b = bounds();
    return !b.isEmpty() && r.hi <= b.hi + confirmReachMs();
}

bool ClockReadings::reachesLower(const Bounds &r) const
{
    const Bounds b = bounds();
    return !b.isEmpty() && r.lo >= b.lo - confirmReachMs();
}

bool ClockReadings::confirmed() const
{
    if (count() < 2 || !confirming(count() - 2))
        return false;
    const Bounds recent = recentBounds();
    return reachesUpper(recent) && reachesLower(recent);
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
    // A source that advances its time code begins its seconds that much before the whole second.
    const qint64 phase = m_readings.last().secondMs - Clock::floorDiv(m_readings.last().secondMs, 1000) * 1000;
    // The send moment at which the source's first second from earliestMs on falls at `at` into the
    // exchange for the offset `offset`.
    const auto sendFor = [&](qint64 offset, qint64 at) {
        const qint64 second = Clock::floorDiv(earliestMs + at + offset - phase + 999, 1000);
        return second * 1000 + phase - offset - at;
    };
    const qint64 rtt = roundTripMs();
    if (m_confirmFrom >= 0 && narrowEnough()) {
        // Confirming: the second falls just after the exchange's end at the upper edge, or just before
        // its start at the lower edge.
        // The other edge than the last reading's, so that the last two confirm both.
        const int last = count() - 1;
        if (confirming(last) && reachesUpper(boundsOf(last)))
            return sendFor(b.lo, -ConfirmMarginMs);
        return sendFor(b.hi, rtt + ConfirmMarginMs);
    }
    // Narrowing: the second falls in the exchange's middle, half a round trip after its send, if the
    // offset is the middle of what is left.
    return sendFor(b.middle(), rtt / 2);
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

bool ClockReadings::lastCutNothing() const
{
    const int last = count() - 1;
    if (last < 1 || !kept(last))
        return false;
    const Bounds before = keptBefore(last);
    const Bounds r = boundsOf(last);
    // The other second moves the reading's bounds a whole second, its near end to within the round
    // trip and both slacks of where the far end was.
    const qint64 room = m_readings.at(last).roundTripMs() + 2 * SlackMs;
    return !before.isEmpty() && before.lo > r.lo + room && before.hi < r.hi - room;
}

ClockReadings::Bounds ClockReadings::standingBounds() const
{
    const Bounds recent = recentBounds();
    if (count() < 2 || lastCutNothing())
        return recent;
    const Bounds last = boundsOf(count() - 1);
    const Bounds before = keptBefore(count() - 1);
    if (before.isEmpty())
        return last;
    return {std::min(last.lo, before.lo), std::max(last.hi, before.hi)};
}

qint64 ClockReadings::standingUncertainty(qint64 correction) const
{
    // What an earlier reading adds may be of a clock that has since stepped.
    const Bounds standing = standingBounds();
    return std::max(qAbs(standing.lo - correction), qAbs(standing.hi - correction));
}

bool ClockReadings::oneClockPinned(qint64 correction, qint64 withinMs) const
{
    // A run of readings that pins one edge at most may be of a clock beyond the other. Readings that
    // pin the same edge, and those between them that pin none, make one such run; so the readings
    // split into MostClockChanges + 1 such runs or fewer exactly when the edge they pin, in the order
    // they were taken, changes no more than MostClockChanges times. A reading that pins both edges
    // pins its own clock, whatever run it is in.
    enum class Edge { None, Lower, Upper };
    Edge previous = Edge::None;
    int runs = 0;
    for (int i = 0; i < count(); ++i) {
        const Bounds r = boundsOf(i);
        const bool lower = r.lo >= correction - withinMs;
        const bool upper = r.hi <= correction + withinMs;
        if (lower && upper)
            return true;
        const Edge edge = lower ? Edge::Lower : upper ? Edge::Upper : Edge::None;
        if (edge != Edge::None && edge != previous) {
            ++runs;
            previous = edge;
        }
    }
    return runs > MostClockChanges + 1;
}

qint64 ClockReadings::oneClockWithinMs(qint64 correction) const
{
    // The least width that does is one at which a reading's edge comes within it.
    qint64 least = -1;
    for (int i = 0; i < count(); ++i) {
        const Bounds r = boundsOf(i);
        for (const qint64 reach : {correction - r.lo, r.hi - correction}) {
            if (reach >= 0 && (least < 0 || reach < least) && oneClockPinned(correction, reach))
                least = reach;
        }
    }
    return std::max<qint64>(least, 0);
}

qint64 ClockReadings::uncertaintyAfter(qint64 correction) const
{
    if (bounds().isEmpty())
        return 0;
    return std::max(standingUncertainty(correction), oneClockWithinMs(correction));
}

bool ClockReadings::settled() const
{
    if (!narrowEnough() || !confirmed())
        return false;
    const qint64 c = correction();
    return oneClockPinned(c, standingUncertainty(c));
}

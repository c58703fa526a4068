#pragma once
#include <QList>
#include <QtGlobal>

// What readings of a time source that states whole seconds tell of its offset from the program clock
// (source time - program clock, milliseconds).
//
// The source read its clock at some moment between a reading's send and its receipt, and its time was
// then inside the second it stated. So the offset lies in [second - received, second + 1000 - sent]:
// every reading's interval holds the true offset, and so does their intersection. A reading sent so
// that the source's second would begin halfway through its exchange if the offset were the middle of
// what is left cuts that in two, give or take half its round trip; a handful of such readings pins the
// source's second to about one round trip. Readings that disagree (an empty intersection) show a
// source that can't be trusted.
//
// A source whose clock steps while it is read breaks that: the readings before the step hold the old
// offset, those after it the new one, and as long as their intervals still meet, each later reading
// halves what is left towards the edge of an earlier one, pinning a place where the source's clock no
// longer is. So once the readings are narrow, more confirm both edges as the source stands now, one
// just outside each in turn: one whose exchange ends a little before the source's next second if the
// offset is at the upper edge, one whose exchange begins a little after it if the offset is at the
// lower edge. A source that has moved beyond an edge by more than that margin and a round trip states
// the other second, and the readings disagree; one that moved less is within the confirming readings'
// own intersection.
//
// Any reading may be the first after a step, so the uncertainty is reckoned from the last two readings
// alone, and the readings are settled only when those two are confirming ones of both edges: a step
// before them is inside what they leave, or shows as readings that disagree. A step between the last
// two shows only if it changes the second the last one states, and then only when that reading cut
// nothing of what the readings before it left: every offset they allow puts its whole exchange inside
// one of the source's seconds, far enough from both ends that the other second would meet none of them.
// A step that leaves it stating the same second is as unknowable as one just after the sync, and the
// sync is right about the source as it stood before it.
//
// A last reading that did cut what was left (a narrowing one, which a sync that runs out of readings
// unsettled ends on, or a confirmation that came late) may state the other second after a step and
// still meet the readings before it, in a sliver where the source's clock never was, before or after.
// The uncertainty then spans both what the readings before it leave (the source before such a step)
// and what the last reading alone leaves (the source after it).
//
// A source may change clocks more than once in one sync: a clock that steps twice, or a time page
// served by two hosts whose clocks differ, the second answering for a while. The readings of each
// clock are true of it, and as long as the clocks are less than a second apart, readings that narrow
// what is left never disagree: those of the clock above the middle cut the lower part, those of the
// clock below it the upper part, and the readings close in on a sliver between the two where neither
// clock is. A confirming reading tests one edge only, so a pair whose first came from the lower clock
// and whose second from the upper one passes too. Readings pin a clock only where they share it: one
// that pins the lower edge of the stated range and one that pins its upper edge, with no change of
// clock between them. So a range is claimed only when however the readings are split into runs at
// MostClockChanges changes of clock, one run still pins both its edges: then one of the source's clocks
// is within it. Otherwise the sync reads on, confirming the edges in turn, and one that runs out states
// the least range that holds one of the source's clocks that way. A source that changes clocks at
// every reading can't be told from one clock between its two: no count of readings shows it.
//
// The correction taken is only one the readings support: none while they still allow the clock to be
// right, and never one that could leave it further off than it was.
class ClockReadings
{
public:
    // The most readings one setting of the clock takes: those that narrow what is left, and those that
    // confirm it.
    static constexpr int MaxReadings = 10;
    // The most changes of clock (a step, another host answering) within one sync that the uncertainty
    // stated holds against.
    static constexpr int MostClockChanges = 2;

    struct Bounds
    {
        qint64 lo = 0;
        qint64 hi = -1;
        bool isEmpty() const { return hi < lo; }
        qint64 width() const { return hi - lo; }
        qint64 middle() const { return lo + (hi - lo) / 2; }
        bool contains(qint64 ms) const { return lo <= ms && ms <= hi; }
    };

    // sentMs, receivedMs: the program clock when the reading went out and when its answer came;
    // secondMs: where the second the source stated begins on the source's own clock (milliseconds since
    // the epoch; a source that advances its time code by a known amount has it taken off already).
    void add(qint64 sentMs, qint64 receivedMs, qint64 secondMs);

    int count() const { return int(m_readings.size()); }
    // The shortest round trip of the readings (0 without readings).
    qint64 roundTripMs() const;
    // Whether a reading counts: one whose round trip is long against the shortest says little and is
    // left out.
    bool kept(int index) const;
    // The intersection of the kept readings (empty when they disagree or there are none).
    Bounds bounds() const;
    // Whether the readings can't all be true: the kept ones don't meet, or the last two don't (a
    // reading left out for its round trip is still true, only wide).
    bool disagree() const;
    // Whether more readings would gain little: what is left is within a small width (20 ms, or a
    // quarter of the round trip when that is more) of the round trip itself, the narrowest any
    // reading can pin.
    bool narrowEnough() const;
    // Whether the last two readings, both taken since the readings became narrow enough, confirm both
    // edges of what is left.
    bool confirmed() const;
    // Narrow enough, confirmed, and what the last two leave holds one of the source's clocks however
    // it changed clocks: more readings would gain nothing.
    bool settled() const;
    // The program-clock moment to send the next reading at, no earlier than earliestMs. While the
    // readings narrow, the source's next second begins halfway through the exchange if the offset is
    // the middle of what is left; once they are narrow, the exchange ends just before the source's
    // second at the upper edge, or begins just after it at the lower edge, whichever the last reading
    // did not confirm.
    qint64 nextSendMs(qint64 earliestMs) const;

    // The correction to add to the program clock's offset: none while the clock may be right (the
    // intersection holds 0); otherwise the middle of the intersection, but no more than twice its
    // nearer end, so that for every offset the readings allow the clock ends no further off than before.
    qint64 correction() const;
    // After adding the correction, the most the program clock can be off the source as it stands at
    // the last reading (as it stood before a step just before that reading which left it stating the
    // same second): reckoned from standingBounds(); and at least as much as holds one of the source's
    // clocks however it changed clocks, MostClockChanges times at most (oneClockWithinMs()).
    qint64 uncertaintyAfter(qint64 correction) const;
    // The intersection of the last two readings, each as it is, kept or not (the one reading alone
    // while there is only one).
    Bounds recentBounds() const;

private:
    struct Reading
    {
        qint64 sentMs;
        qint64 receivedMs;
        qint64 secondMs;
        qint64 roundTripMs() const { return receivedMs - sentMs; }
    };
    // What the reading at index alone leaves.
    Bounds boundsOf(int index) const;
    // The intersection of the kept readings before index end (empty when there are none).
    Bounds keptBefore(int end) const;
    // Whether the last reading is kept and every offset the kept readings before it allow has it state
    // the second it stated wherever in its exchange the source read its clock, with a round trip and
    // the slack to spare at both ends: a step before it that changed that second leaves it meeting
    // none of them, and the readings disagree.
    bool lastCutNothing() const;
    // Where the source's offset may stand at the end of the readings, whether or not its clock stepped
    // before the last: recentBounds() when the last reading cut nothing; otherwise every offset from
    // the lowest to the highest that the kept readings before the last, or the last alone, allow.
    Bounds standingBounds() const;
    // What standingBounds() leaves unknown after adding the correction.
    qint64 standingUncertainty(qint64 correction) const;
    // Whether, however the readings are split into at most MostClockChanges + 1 runs of one clock each,
    // one run pins its clock within withinMs of the correction: some reading of it shows the clock no
    // lower than that, and some reading of it no higher.
    bool oneClockPinned(qint64 correction, qint64 withinMs) const;
    // The least withinMs for which oneClockPinned() holds.
    qint64 oneClockWithinMs(qint64 correction) const;
    // Whether the reading at index was taken after the readings became narrow enough.
    bool confirming(int index) const;
    // Whether r reaches as close to the upper (lower) edge of what is left as a reading just outside
    // it does.
    bool reachesUpper(const Bounds &r) const;
    bool reachesLower(const Bounds &r) const;
    // How far beyond an edge of what is left a confirming reading's own bound lies.
    qint64 confirmReachMs() const;

    QList<Reading> m_readings;
    // The first reading taken after the readings became narrow enough; -1 before.
    int m_confirmFrom = -1;
};

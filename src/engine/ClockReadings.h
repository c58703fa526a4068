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
// The correction taken is only one the readings support: none while they still allow the clock to be
// right, and never one that could leave it further off than it was.
class ClockReadings
{
public:
    // The most readings one setting of the clock takes.
    static constexpr int MaxReadings = 8;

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
    bool disagree() const { return !m_readings.isEmpty() && bounds().isEmpty(); }
    // Whether more readings would gain little: what is left is within a small width (20 ms, or a
    // quarter of the round trip when that is more) of the round trip itself, the narrowest any
    // reading can pin.
    bool narrowEnough() const;
    // The program-clock moment to send the next reading at, no earlier than earliestMs: the source's
    // next second begins halfway through the exchange if the offset is the middle of what is left.
    qint64 nextSendMs(qint64 earliestMs) const;

    // The correction to add to the program clock's offset: none while the clock may be right (the
    // intersection holds 0); otherwise the middle of the intersection, but no more than twice its
    // nearer end, so that for every offset the readings allow the clock ends no further off than before.
    qint64 correction() const;
    // After adding the correction, the most the program clock can be off the source.
    qint64 uncertaintyAfter(qint64 correction) const;

private:
    struct Reading
    {
        qint64 sentMs;
        qint64 receivedMs;
        qint64 secondMs;
        qint64 roundTripMs() const { return receivedMs - sentMs; }
    };
    QList<Reading> m_readings;
};

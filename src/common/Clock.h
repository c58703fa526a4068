#pragma once
#include <QDateTime>
#include <QtGlobal>

#include <functional>

// The program's one source of wall time. Until the clock is first set (clock synchronisation, or a
// test), it is the system time. Once set, it runs on a clock that is never stepped (the system's boot
// clock, which counts a suspend as well): the offset is taken against that clock, so a step of the
// system clock (NTP, the user) changes nothing until the clock is set again, and the time a sync
// established stays what the scheduler counts by. The system clock itself is never changed.
// Tests use ManualClock, or a Clock whose sources they replace.
class Clock
{
public:
    virtual ~Clock() = default;
    // The system's time, nanoseconds since the epoch.
    virtual qint64 systemNs() const;
    // A clock that only runs forward and is never set, nanoseconds from some fixed moment.
    virtual qint64 steadyNs() const;
    // Whether this clock runs in real time, so that a moment on it is also a moment on the monotonic
    // clock (false for a test's manual clock).
    virtual bool realTime() const { return true; }

    qint64 systemMs() const { return floorDiv(systemNs(), 1'000'000); }
    // The program's time to the nanosecond and to the millisecond.
    qint64 nowNs() const { return m_set ? m_baseNs + steadyNs() : systemNs(); }
    qint64 nowMs() const { return floorDiv(nowNs(), 1'000'000); }
    qint64 nowSecs() const { return floorDiv(nowMs(), 1000); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // The program clock's lead over the system clock as the system clock stood when the clock was set
    // (0 before it is set).
    qint64 offsetMs() const { return m_offsetMs; }
    // Sets the program clock to the system time plus ms, from now on on the steady clock.
    void setOffsetMs(qint64 ms);
    // Moves the program clock by ms from where it stands (a sync's correction, measured against it).
    void correctByMs(qint64 ms);
    // Whether the clock was set: it runs on the steady clock, no longer the system time.
    bool isSet() const { return m_set; }
    // Told after each setting of the clock, on the thread that set it: what dates a moment away from
    // this object (the exit deadline's line) takes the new time.
    std::function<void(const Clock &)> changed;

    static qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

private:
    bool m_set = false;
    qint64 m_baseNs = 0; // program time - steady time, once set
    qint64 m_offsetMs = 0;
};

class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 ms = 0) : m_ms(ms) {}
    // The system's time and the steady clock are one and the same, set by the test.
    qint64 systemNs() const override { return m_ms * 1'000'000; }
    qint64 steadyNs() const override { return m_ms * 1'000'000; }
    bool realTime() const override { return false; }
    void setMs(qint64 ms) { m_ms = ms; }
    void setDateTime(const QDateTime &dt) { m_ms = dt.toMSecsSinceEpoch(); }
    void advanceMs(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms;
};

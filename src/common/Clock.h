#pragma once
#include <QDateTime>
#include <QtGlobal>

// The program's one source of wall time: the system time plus the program clock offset that clock
// synchronisation sets (the system clock itself is never changed). Tests use ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since the epoch as the system reports them.
    virtual qint64 systemMs() const;
    // Whether this clock moves with the system's time, so that a moment on it is also a moment on the
    // monotonic clock (false for a test's manual clock).
    virtual bool followsSystemTime() const { return true; }
    qint64 nowMs() const { return systemMs() + m_offsetMs; }
    qint64 nowSecs() const { return floorDiv(nowMs(), 1000); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    qint64 offsetMs() const { return m_offsetMs; }
    void setOffsetMs(qint64 ms) { m_offsetMs = ms; }

    static qint64 floorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

private:
    qint64 m_offsetMs = 0;
};

class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 ms = 0) : m_ms(ms) {}
    qint64 systemMs() const override { return m_ms; }
    bool followsSystemTime() const override { return false; }
    void setMs(qint64 ms) { m_ms = ms; }
    void setDateTime(const QDateTime &dt) { m_ms = dt.toMSecsSinceEpoch(); }
    void advanceMs(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms;
};

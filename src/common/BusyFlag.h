#pragma once

// A busy flag of the program's state (AppState's Downloading, UpdatingItems, ... or a window's own). It
// reads as a bool. Work that may wait holds it through a BusyFlag for its length; since waits are
// coroutines that end in any order, the flag counts its holders instead of saving and restoring a value:
// it is busy while it is set or anyone holds it, so one piece of work ending never frees the flag under
// another that still runs, nor leaves it set for good.
class BusyState
{
public:
    BusyState() = default;
    BusyState(bool on) : m_set(on) {} // NOLINT: reads and writes as the bool it stands for
    BusyState &operator=(bool on)
    {
        m_set = on;
        return *this;
    }
    operator bool() const { return (m_set || m_holds > 0) && m_lifts == 0; } // NOLINT

private:
    friend class BusyFlag;
    friend class BusyLift;
    bool m_set = false;
    int m_holds = 0;
    int m_lifts = 0;
};

// Lets a flag read free for the length of one call that would refuse while it is set (the refresh's
// own click on the row it reads), whoever holds it. Nothing may wait while it is lifted.
class BusyLift
{
public:
    explicit BusyLift(BusyState &flag) : m_flag(flag) { ++m_flag.m_lifts; }
    ~BusyLift() { --m_flag.m_lifts; }
    BusyLift(const BusyLift &) = delete;
    BusyLift &operator=(const BusyLift &) = delete;

private:
    BusyState &m_flag;
};

// Holds a busy flag for the length of a piece of work, on every way out.
//
// Work that was handed a flag already set by the step that started it (the scheduler sets Downloading
// and UpdatingItems before the deferred command runs) takes that setting over (OnExit::Clear): it
// clears the setting on its way out, and the flag is free once every other holder is done too.
//
// release() gives the hold back at once, where later steps of the same work (a grid reload, the next
// command) must already see it free; the way out then leaves it alone.
class BusyFlag
{
public:
    enum class OnExit { Restore, Clear };

    explicit BusyFlag(BusyState &flag, OnExit onExit = OnExit::Restore)
        : m_flag(flag)
        , m_onExit(onExit)
    {
        ++m_flag.m_holds;
    }
    ~BusyFlag() { release(); }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        --m_flag.m_holds;
        if (m_onExit == OnExit::Clear)
            m_flag.m_set = false;
    }
    // Takes the hold again after a release().
    void hold()
    {
        if (m_held)
            return;
        m_held = true;
        ++m_flag.m_holds;
    }

private:
    BusyState &m_flag;
    OnExit m_onExit;
    bool m_held = true;
};

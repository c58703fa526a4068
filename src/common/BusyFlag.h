#pragma once

// Holds a busy flag (AppState's Downloading, UpdatingItems, ... or a window's own) for the length of a
// piece of work: sets it, and on every way out gives back the value it had before, so work that had
// set it first (and may still be waiting) keeps its flag.
//
// Work that was handed a flag already set by the step that started it (the scheduler sets Downloading
// and UpdatingItems before the deferred command runs) clears it instead: its earlier value is that
// step's, not one to give back.
//
// release() gives the flag back at once, where later steps of the same work (a grid reload, the next
// command) must already see it free; the way out then leaves it alone.
class BusyFlag
{
public:
    enum class OnExit { Restore, Clear };

    explicit BusyFlag(bool &flag, OnExit onExit = OnExit::Restore)
        : m_flag(flag)
        , m_was(flag)
        , m_onExit(onExit)
    {
        m_flag = true;
    }
    ~BusyFlag() { release(); }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        m_flag = m_onExit == OnExit::Restore && m_was;
    }

private:
    bool &m_flag;
    bool m_was;
    OnExit m_onExit;
    bool m_held = true;
};

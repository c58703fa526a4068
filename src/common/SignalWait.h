#pragma once
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <coroutine>
#include <utility>

// The program's one wait for "one of these signals, or a deadline", for coroutines.
//
// A SignalWait lives in the waiting coroutine's frame, and everything that can resume the coroutine
// belongs to it: the signals reach it through connections whose context is its own timer, and they
// only note that they came and start that timer at zero. The coroutine is resumed by the timer alone,
// from the event loop, never inside the sender's emit. Whatever happens first, nothing is left behind
// that could run after the frame is gone: destroying the wait ends its connections and its timer, and
// a call posted from another thread to the timer is dropped with it. (QCoro's own signal waits with a
// time-out resume through a queued call into the frame, which Qt does not take back when the time-out
// wins in the same pass of the event loop.)
//
//     SignalWait wait;
//     wait.on(socket, &QLocalSocket::readyRead).on(socket, &QLocalSocket::disconnected);
//     const bool came = co_await wait.until(std::chrono::milliseconds(500));
//
// A signal that comes after on() and before the co_await counts: the wait then resumes at once. After
// a resume the wait can be awaited again; it counts only the signals that came since.
class SignalWait
{
public:
    SignalWait()
    {
        m_waker.setSingleShot(true);
        m_waker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_waker, &QTimer::timeout, &m_waker, [this] {
            if (auto waiting = std::exchange(m_waiting, {}))
                waiting.resume();
        });
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    // Any of the signals given ends the wait. A sender that is gone ends it too.
    template<typename Sender, typename Signal>
    SignalWait &on(const Sender *sender, Signal signal)
    {
        if (!sender) {
            signalled();
            return *this;
        }
        QObject::connect(sender, signal, &m_waker, [this] { signalled(); });
        QObject::connect(sender, &QObject::destroyed, &m_waker, [this] { signalled(); });
        return *this;
    }

    struct Awaiter
    {
        SignalWait &wait;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return wait.m_came; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept
        {
            wait.m_waiting = waiting;
            if (timeout.count() >= 0)
                wait.m_waker.start(int(std::min<qint64>(timeout.count(), INT_MAX)));
        }
        // True when a signal ended the wait, false at the deadline.
        bool await_resume() noexcept
        {
            wait.m_waker.stop();
            return std::exchange(wait.m_came, false);
        }
    };

    // Resumes on the first of the signals, or once the time has run out; a negative time waits for a
    // signal alone.
    Awaiter until(std::chrono::milliseconds timeout) { return Awaiter{*this, timeout}; }

private:
    void signalled()
    {
        m_came = true;
        if (m_waiting)
            m_waker.start(0);
    }

    QTimer m_waker;
    std::coroutine_handle<> m_waiting;
    bool m_came = false;
};

#pragma once
#include <QTimer>

#include <functional>

class QNetworkReply;

// Ends a network reply that nothing moves for the idle time, that isn't done by its deadline (bytes
// trickling in move the idle timer, not that), that grows past a size cap, or that the user cancels.
// Each of these aborts the reply, so every way it ends comes out as its finished(); the flags say which
// one it was. Lives on the stack of the one wait for the reply.
class ReplyWatch
{
public:
    struct Limits
    {
        int idleMs = 30000;
        int deadlineMs = 0;
        qint64 maxBytes = -1; // -1: no cap
        // Looked at every 20 ms while the reply runs; none: no cancel.
        std::function<bool()> cancelRequested;
    };

    ReplyWatch(QNetworkReply *reply, Limits limits);
    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    // The reply moved in a way it doesn't report itself (its upload, say): the idle time starts again.
    void moved() { m_idle.start(); }
    // The body taken so far has this many bytes: past the cap the reply ends at once. Called as the
    // bytes are read, so a body that streams without end stops at the cap, not when progress is next
    // reported.
    void bodyTaken(qint64 bytes);
    // Stops watching once the reply has finished.
    void stop();

    bool timedOut() const { return m_timedOut; }
    bool pastDeadline() const { return m_pastDeadline; }
    bool tooLarge() const { return m_tooLarge; }
    bool cancelled() const { return m_cancelled; }

private:
    void tooLarge(QNetworkReply *reply);

    QNetworkReply *m_reply = nullptr;
    qint64 m_maxBytes = -1;
    QTimer m_idle;
    QTimer m_overall;
    QTimer m_cancelWatch;
    bool m_timedOut = false;
    bool m_pastDeadline = false;
    bool m_tooLarge = false;
    bool m_cancelled = false;
};

#pragma once
#include "mail/MailReplies.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <coroutine>
#include <memory>

class QSslSocket;

// One connection to a mail server for one dialogue: sends command lines and waits, as a coroutine, for
// the next complete reply. The caller is suspended until something happens on the connection (data,
// an error, the close) or its time runs out, and the main loop runs on meanwhile; nothing looks at the
// connection on a clock. A reply is held to three bounds: silence (every arrival starts it again, so a
// slow server is waited for), its whole length (a server that trickles a byte now and then is never
// silent) and its size (what is kept of a server's answer is never more than the cap and one read).
class MailSocket : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int silenceMs = 30000;
        qint64 totalMs = 120000;
    };
    struct Reply
    {
        enum class Status {
            Complete,
            Silent,   // nothing arrived for the silence time
            Overdue,  // not complete within its whole time
            TooLarge, // grew past the size cap
            Failed,   // the connection failed or was closed
        };
        Status status = Status::Complete;
        QByteArray text; // the whole reply (Complete)
        bool complete() const { return status == Status::Complete; }
    };

    // maxReplyBytes: the size cap of every reply of the dialogue.
    explicit MailSocket(qint64 maxReplyBytes, QObject *parent = nullptr);
    ~MailSocket() override;

    // Starts the connection; implicitTls: the server speaks TLS from the first byte (ports 465 and 995).
    void open(const QString &host, quint16 port, bool implicitTls);
    void sendLine(const QByteArray &line);
    void send(const QByteArray &bytes);
    void close();
    // Ends the connection from this side at once, what is still to be written with it: the reply or
    // start of TLS awaited ends as Failed (10053).
    void abandon();

    QCoro::Task<Reply> reply(MailReplies::Framing framing, Limits limits);
    // Turns the open connection into TLS (after STARTTLS / STLS was accepted), with the server's
    // certificate checked; true once encrypted.
    QCoro::Task<bool> startTls(Limits limits);
    bool encrypted() const;

    // The connection failed: the error as the Windows socket numbers know it (11004 host not found,
    // 10061 refused, 10054 reset, 10060 timed out, 10065 no route) and its description.
    bool failed() const { return m_failed; }
    int errorNumber() const { return m_errorNumber; }
    const QString &errorDescription() const { return m_errorDescription; }

private:
    // Resumes the suspended reply or start of TLS once the connection moved (true) or after ms with
    // nothing happening (false).
    struct Moved
    {
        MailSocket *socket;
        qint64 ms;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter);
        bool await_resume() const noexcept { return socket->m_moved; }
    };

    void onError();
    // Takes what the connection holds into the buffer, up to one byte past the cap.
    void take();
    void moved();
    void resumeWaiter();

    std::unique_ptr<QSslSocket> m_socket;
    const qint64 m_maxReplyBytes;
    QByteArray m_buffer;
    bool m_failed = false;
    int m_errorNumber = 0;
    QString m_errorDescription;

    std::coroutine_handle<> m_waiter;
    QTimer m_waitTimer;
    bool m_moved = false;
    bool m_resumePosted = false;
};

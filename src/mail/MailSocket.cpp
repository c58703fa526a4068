#include "mail/MailSocket.h"

#include <QDeadlineTimer>
#include <QSslSocket>

#include <climits>
#include <utility>

namespace {
// What the connection itself may hold that the dialogue has not taken yet: a server that sends faster
// than the dialogue takes it in is held back by the connection, not kept in memory.
constexpr qint64 SocketBufferBytes = 64 * 1024;
} // namespace

MailSocket::MailSocket(qint64 maxReplyBytes, QObject *parent)
    : QObject(parent)
    , m_socket(std::make_unique<QSslSocket>())
    , m_maxReplyBytes(maxReplyBytes)
{
    m_socket->setReadBufferSize(SocketBufferBytes);
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { resumeWaiter(); });
    connect(m_socket.get(), &QSslSocket::readyRead, this, [this] {
        take();
        moved();
    });
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, [this] {
        onError();
        moved();
    });
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, [this] { moved(); });
    connect(m_socket.get(), &QSslSocket::encrypted, this, [this] { moved(); });
}

MailSocket::~MailSocket()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void MailSocket::open(const QString &host, quint16 port, bool implicitTls)
{
    m_buffer.clear();
    m_failed = false;
    if (implicitTls)
        m_socket->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void MailSocket::sendLine(const QByteArray &line)
{
    send(line + "\r\n");
}

void MailSocket::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void MailSocket::close()
{
    m_socket->abort();
}

void MailSocket::abandon()
{
    if (!m_failed) {
        m_failed = true;
        m_errorNumber = 10053;
        m_errorDescription = QStringLiteral("Connection Abandoned");
    }
    m_socket->abort();
    moved();
}

bool MailSocket::encrypted() const
{
    return m_socket->isEncrypted();
}

void MailSocket::onError()
{
    if (m_failed)
        return;
    m_failed = true;
    switch (m_socket->error()) {
    case QAbstractSocket::HostNotFoundError: m_errorNumber = 11004; break;
    case QAbstractSocket::ConnectionRefusedError: m_errorNumber = 10061; break;
    case QAbstractSocket::RemoteHostClosedError: m_errorNumber = 10054; break;
    case QAbstractSocket::SocketTimeoutError: m_errorNumber = 10060; break;
    case QAbstractSocket::NetworkError: m_errorNumber = 10065; break;
    default: m_errorNumber = 10000 + int(m_socket->error()); break;
    }
    m_errorDescription = m_socket->errorString();
}

void MailSocket::take()
{
    // One byte past the cap is enough to know a reply is too large; the rest stays in the connection.
    qint64 available;
    while (m_buffer.size() <= m_maxReplyBytes && (available = m_socket->bytesAvailable()) > 0) {
        const QByteArray piece = m_socket->read(qMin(available, m_maxReplyBytes + 1 - m_buffer.size()));
        if (piece.isEmpty())
            break;
        m_buffer += piece;
    }
}

void MailSocket::moved()
{
    m_moved = true;
    resumeWaiter();
}

void MailSocket::resumeWaiter()
{
    if (!m_waiter || m_resumePosted)
        return;
    m_waitTimer.stop();
    // The waiter goes on from the main loop, never inside a signal of the socket: what it does next may
    // close the connection or end the dialogue and with it this object.
    m_resumePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumePosted = false;
            if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void MailSocket::Moved::await_suspend(std::coroutine_handle<> waiter)
{
    socket->m_moved = false;
    socket->m_waiter = waiter;
    socket->m_waitTimer.start(int(qBound(qint64(0), ms, qint64(INT_MAX))));
}

QCoro::Task<MailSocket::Reply> MailSocket::reply(MailReplies::Framing framing, Limits limits)
{
    const QDeadlineTimer whole(qMax<qint64>(limits.totalMs, 0));
    qsizetype looked = 0;
    for (;;) {
        take();
        // What arrived before a close still counts.
        const qsizetype end = MailReplies::replyEnd(m_buffer, framing, looked);
        if (end >= 0 && end <= m_maxReplyBytes) {
            Reply r{Reply::Status::Complete, m_buffer.left(end)};
            m_buffer.remove(0, end);
            co_return r;
        }
        if (m_buffer.size() > m_maxReplyBytes)
            co_return Reply{Reply::Status::TooLarge, {}};
        looked = m_buffer.size();
        if (m_failed)
            co_return Reply{Reply::Status::Failed, {}};
        if (whole.hasExpired())
            co_return Reply{Reply::Status::Overdue, {}};
        // Nothing moving before the reply's whole time is up is silence only when the silence time is the
        // shorter; otherwise the next round finds the reply overdue (or waits the little a timer that
        // fired early left).
        const qint64 remaining = whole.remainingTime();
        const bool silenceFirst = limits.silenceMs < remaining;
        const qint64 waitMs = silenceFirst ? limits.silenceMs : remaining;
        const bool moved = co_await Moved{this, waitMs};
        if (!moved && silenceFirst)
            co_return Reply{Reply::Status::Silent, {}};
    }
}

QCoro::Task<bool> MailSocket::startTls(Limits limits)
{
    m_socket->startClientEncryption();
    const QDeadlineTimer whole(qMax<qint64>(limits.totalMs, 0));
    while (!m_failed && !m_socket->isEncrypted() && !whole.hasExpired()) {
        // Awaited apart from the condition: GCC 12 frees a task awaited inside one twice.
        const bool moved = co_await Moved{this, qMin<qint64>(limits.silenceMs, whole.remainingTime())};
        if (!moved)
            break;
    }
    co_return !m_failed && m_socket->isEncrypted();
}

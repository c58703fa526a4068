#include "mail/MailSocket.h"

#include "common/Wait.h"

#include <QPointer>
#include <QSslSocket>

MailSocket::MailSocket(QObject *parent)
    : QObject(parent)
    , m_socket(std::make_unique<QSslSocket>())
{
    connect(m_socket.get(), &QSslSocket::readyRead, this, [this] { m_buffer += m_socket->readAll(); });
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, [this] { onError(); });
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

QCoro::Task<MailSocket::Reply> MailSocket::reply(MailReplies::Framing framing, int silenceMs)
{
    QPointer<MailSocket> self(this);
    for (;;) {
        if (!self)
            co_return Reply{Reply::Status::Failed, {}};
        // What arrived before a close still counts.
        if (const qsizetype end = MailReplies::replyEnd(m_buffer, framing); end >= 0) {
            Reply r{Reply::Status::Complete, m_buffer.left(end)};
            m_buffer.remove(0, end);
            co_return r;
        }
        if (m_failed)
            co_return Reply{Reply::Status::Failed, {}};
        const qsizetype had = m_buffer.size();
        const auto arrived = [self, had] { return !self || self->m_failed || self->m_buffer.size() != had; };
        if (!co_await waitUntil(silenceMs, arrived))
            co_return Reply{Reply::Status::Silent, {}};
    }
}

QCoro::Task<bool> MailSocket::startTls(int silenceMs)
{
    QPointer<MailSocket> self(this);
    m_socket->startClientEncryption();
    const auto settled = [self] { return !self || self->m_failed || self->m_socket->isEncrypted(); };
    co_await waitUntil(silenceMs, settled);
    co_return self && !m_failed && m_socket->isEncrypted();
}

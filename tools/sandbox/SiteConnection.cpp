/*
 * Reads HTTP requests from one socket, frames each by its blank line and Content-Length, hands it
 * to Site::respond, and writes the answer with the delay, stall or drop it asks for. Only one
 * request is handled at a time: m_busy holds back parsing while an answer is pending, and
 * finishAnswer clears it and parses whatever is buffered, so pipelined requests are answered in
 * order. The connection owns its socket and deletes itself when the socket disconnects, fails into
 * the unconnected state, or is reset.
 */
#include "sandbox/SiteConnection.h"

#include "sandbox/Site.h"

#include <QTimer>

#include <chrono>
#include <sys/socket.h>

namespace sandbox {

// The site is the parent, so every connection is destroyed with the site.
SiteConnection::SiteConnection(Site *site, QTcpSocket *socket, QString host, quint64 id)
    : QObject(site)
    , m_site(site)
    , m_socket(socket)
    , m_host(std::move(host))
    , m_id(id)
{
    // The socket now dies with the connection; m_socket is a QPointer, so timers that fire later
    // see null instead of a freed socket.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &SiteConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Errors that leave the socket connected don't end the connection; only an unconnected socket
    // triggers the self-deletion.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    });
}

qint64 SiteConnection::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void SiteConnection::onReadyRead()
{
    if (!m_socket)
        return;
    // The arrival time is that of the request's first byte, so a request arriving in several
    // pieces keeps the time of its first piece.
    if (m_buffer.isEmpty())
        m_bufferSinceUs = nowUs();
    m_buffer += m_socket->readAll();
    // While an answer is pending, bytes only pile up; finishAnswer picks them up afterwards.
    if (!m_busy)
        parseNext();
}

void SiteConnection::parseNext()
{
    // The head is incomplete: wait, and the whole head is parsed again on the next readyRead.
    const int headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    Request r;
    r.host = m_host;
    r.connection = m_id;
    r.arrivalUs = m_bufferSinceUs;
    // value() gives empty arrays for a malformed request line rather than failing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    r.version = first.value(2);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        // Lines without a colon, or with an empty name, are ignored.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append({name, value});
        // A later Content-Length overrides an earlier one; text that isn't a number gives 0.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // Example: a head whose blank line starts at index 100 with Content-Length 5 needs 109 bytes;
    // with fewer, nothing is consumed yet.
    const qint64 total = headEnd + 4 + length;
    if (m_buffer.size() < total)
        return;
    r.body = m_buffer.mid(headEnd + 4, length);
    m_buffer.remove(0, total);
    // Leftover bytes begin the next pipelined request, stamped with the present time.
    if (!m_buffer.isEmpty())
        m_bufferSinceUs = nowUs();

    m_busy = true;
    // HTTP/1.0 always closes, whatever its Connection header says.
    const bool clientCloses = r.header("Connection").compare("close", Qt::CaseInsensitive) == 0
                              || r.version == "HTTP/1.0";
    Response answer = m_site->respond(r);
    answer.close = answer.close || clientCloses;
    if (answer.delayMs > 0) {
        QTimer::singleShot(answer.delayMs, this, [this, answer] { transmit(answer); });
    } else {
        transmit(answer);
    }
}

void SiteConnection::transmit(const Response &r)
{
    if (!m_socket)
        return;
    // A reset ignores every other field of the answer.
    if (r.drop == Response::Drop::Reset) {
        resetConnection();
        return;
    }
    // A close without a stall writes nothing at all.
    if (r.drop == Response::Drop::Close && r.stallAfter < 0) {
        m_socket->disconnectFromHost();
        return;
    }
    // A raw answer replaces both head and body as given.
    const QByteArray head = r.raw.isEmpty() ? r.head() : QByteArray();
    const QByteArray body = r.raw.isEmpty() ? r.body : r.raw;
    m_socket->write(head);
    // A stall point at or past the body's end means no stall: stallAfter 10 on an 8-byte body
    // sends all 8 bytes at once.
    if (r.stallAfter < 0 || r.stallAfter >= body.size()) {
        m_socket->write(body);
        finishAnswer(r.close);
        return;
    }
    m_socket->write(body.left(r.stallAfter));
    // Flushing sends the first part now rather than together with the rest.
    m_socket->flush();
    if (r.drop == Response::Drop::Close) {
        m_socket->disconnectFromHost(); // the answer cut short by the close
        return;
    }
    if (r.stallMs < 0)
        return; // stalls until the client closes; nothing more is read on this connection
    const QByteArray rest = body.mid(r.stallAfter);
    const bool closeAfter = r.close;
    QTimer::singleShot(r.stallMs, this, [this, rest, closeAfter] {
        // The client may have gone during the stall.
        if (!m_socket)
            return;
        m_socket->write(rest);
        finishAnswer(closeAfter);
    });
}

void SiteConnection::finishAnswer(bool closeAfter)
{
    if (!m_socket)
        return;
    // m_busy stays true, so no further request is parsed on a closing connection.
    if (closeAfter) {
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    // Requests already buffered would get no new readyRead, so they are parsed here.
    parseNext();
}

void SiteConnection::resetConnection()
{
    // Linger with a zero time-out makes the close send a reset instead of an orderly end.
    const qintptr fd = m_socket->socketDescriptor();
    // A socket without a descriptor just gets the plain abort.
    if (fd >= 0) {
        struct linger lg = {1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    m_socket->abort();
    deleteLater();
}

} // namespace sandbox

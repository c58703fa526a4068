#include "net/DirectPost.h"

#include "net/LoopbackProxyFactory.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace {
using End = DirectPost::Answer::End;

// A head larger than this is no answer of a web server.
constexpr qsizetype maxHeadBytes = 64 * 1024;

bool isSecure(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

quint16 portOf(const QUrl &url)
{
    return quint16(url.port(isSecure(url) ? 443 : 80));
}

bool ready(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    auto *tls = qobject_cast<QSslSocket *>(socket);
    return !tls || tls->isEncrypted();
}

// Where an exchange waits for its end. Woken through the event loop, or at once when the program
// closes (a wait woken only later would come back to parts that are gone by then).
struct EndWait
{
    std::coroutine_handle<> waiting;
    bool ended = false;

    void wake()
    {
        if (std::coroutine_handle<> h = std::exchange(waiting, {}))
            h.resume();
    }

    // What the exchange co_awaits. It points at the wait: the awaiter may be copied on its way in.
    struct Awaiter
    {
        EndWait *w;
        bool await_ready() const noexcept { return w->ended; }
        void await_suspend(std::coroutine_handle<> h) noexcept { w->waiting = h; }
        void await_resume() const noexcept {}
    };
};

// Reads an answer as its bytes arrive: the head (past any interim 1xx heads), then the body by its
// framing.
class AnswerReader
{
public:
    enum class State { Head, Body, Done, Invalid };

    explicit AnswerReader(DirectPost::Answer &answer, bool readBody)
        : m_a(answer)
        , m_readBody(readBody)
    {
    }

    State feed(const QByteArray &bytes)
    {
        m_buf += bytes;
        while (m_state == State::Head) {
            const qsizetype end = m_buf.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buf.size() > maxHeadBytes)
                    m_state = State::Invalid;
                return m_state;
            }
            const QByteArray head = m_buf.left(end);
            m_buf.remove(0, end + 4);
            if (!readHead(head)) {
                m_state = State::Invalid;
                return m_state;
            }
            if (m_a.status >= 100 && m_a.status < 200)
                continue; // an interim answer; the real one follows
            m_a.headersIn = true;
            m_state = m_readBody ? startBody() : State::Done;
        }
        if (m_state == State::Body)
            m_state = readBody();
        return m_state;
    }

    // The line closed: an answer framed by the close is complete.
    bool completeAtClose() const { return m_state == State::Body && m_framing == Framing::Close; }
    // The size the answer declared for its body (-1: none).
    qint64 declaredLength() const { return m_framing == Framing::Length ? m_length : -1; }

private:
    enum class Framing { Length, Chunked, Close };

    bool readHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray status = lines.value(0).trimmed();
        if (!status.startsWith("HTTP/1.") || status.size() < 12 || status[8] != ' ')
            return false;
        bool ok = false;
        m_a.status = status.mid(9, 3).toInt(&ok);
        if (!ok || m_a.status < 100 || m_a.status > 999)
            return false;
        m_a.reason = status.mid(13).trimmed();
        m_a.headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            m_a.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return true;
    }

    State startBody()
    {
        if (m_a.status == 204 || m_a.status == 304)
            return State::Done;
        if (m_a.header("Transfer-Encoding").toLower().contains("chunked")) {
            m_framing = Framing::Chunked;
            return State::Body;
        }
        bool ok = false;
        const QByteArray length = m_a.header("Content-Length");
        m_length = length.toLongLong(&ok);
        if (!length.isEmpty() && ok && m_length >= 0) {
            m_framing = Framing::Length;
            return m_length == 0 ? State::Done : State::Body;
        }
        m_framing = Framing::Close;
        return State::Body;
    }

    State readBody()
    {
        switch (m_framing) {
        case Framing::Close:
            m_a.body += m_buf;
            m_buf.clear();
            return State::Body;
        case Framing::Length: {
            const qint64 take = std::min<qint64>(m_length - m_a.body.size(), m_buf.size());
            m_a.body += m_buf.left(take);
            m_buf.clear();
            return m_a.body.size() >= m_length ? State::Done : State::Body;
        }
        case Framing::Chunked:
            return readChunks();
        }
        return State::Invalid;
    }

    State readChunks()
    {
        for (;;) {
            if (m_chunkLeft > 0) {
                const qint64 take = std::min<qint64>(m_chunkLeft, m_buf.size());
                m_a.body += m_buf.left(take);
                m_buf.remove(0, take);
                m_chunkLeft -= take;
                if (m_chunkLeft > 0)
                    return State::Body;
                m_chunkLeft = -2; // the line end after the data
            }
            const qsizetype eol = m_buf.indexOf("\r\n");
            if (eol < 0)
                return m_buf.size() > maxHeadBytes ? State::Invalid : State::Body;
            const QByteArray line = m_buf.left(eol);
            m_buf.remove(0, eol + 2);
            if (m_chunkLeft == -2) {
                if (!line.isEmpty())
                    return State::Invalid;
                m_chunkLeft = -1;
                continue;
            }
            bool ok = false;
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return State::Invalid;
            if (size == 0)
                return State::Done; // trailers, if any, are not wanted
            m_chunkLeft = size;
        }
    }

    DirectPost::Answer &m_a;
    const bool m_readBody;
    QByteArray m_buf;
    State m_state = State::Head;
    Framing m_framing = Framing::Close;
    qint64 m_length = -1;
    qint64 m_chunkLeft = -1; // -1: a size line is next
};
} // namespace

QByteArray DirectPost::Answer::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

DirectPost::DirectPost(QObject *parent)
    : QObject(parent)
{
}

DirectPost::~DirectPost()
{
    abortAll();
}

bool DirectPost::suits(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl())
        return false;
    LoopbackProxyFactory proxies;
    const QList<QNetworkProxy> list = proxies.queryProxy(QNetworkProxyQuery(url));
    return list.isEmpty() || list.constFirst().type() == QNetworkProxy::NoProxy;
}

QString DirectPost::keyOf(const QUrl &url)
{
    return url.scheme().toLower() + QLatin1Char('/') + url.host().toLower() + QLatin1Char(':')
           + QString::number(portOf(url));
}

QTcpSocket *DirectPost::open(const QUrl &url)
{
    QTcpSocket *socket = nullptr;
    if (isSecure(url)) {
        auto *tls = new QSslSocket;
        tls->setProxy(QNetworkProxy::NoProxy);
        tls->setPeerVerifyName(url.host());
        tls->connectToHostEncrypted(url.host(), portOf(url));
        socket = tls;
    } else {
        socket = new QTcpSocket;
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(url.host(), portOf(url));
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return socket;
}

void DirectPost::dropStale()
{
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        QTcpSocket *s = it->socket;
        const bool usable = s && s->state() != QAbstractSocket::UnconnectedState && s->bytesAvailable() == 0
                            && it->age.elapsed() < PreparedLifeMs;
        if (usable) {
            ++it;
            continue;
        }
        delete s;
        it = m_prepared.erase(it);
    }
}

void DirectPost::prepare(const QUrl &url)
{
    if (!suits(url))
        return;
    dropStale();
    Prepared p;
    p.socket = open(url);
    p.key = keyOf(url);
    p.age.start();
    m_prepared.push_back(p);
    // Closed when not taken in time, so that none lingers. A coarse timer may fire up to 5% early,
    // before the connection counts as stale, and it would then stay open.
    QTimer::singleShot(PreparedLifeMs + 100, Qt::PreciseTimer, this, [this] { dropStale(); });
}

int DirectPost::preparedCount() const
{
    return int(std::count_if(m_prepared.begin(), m_prepared.end(), [](const Prepared &p) { return !p.socket.isNull(); }));
}

QTcpSocket *DirectPost::takePrepared(const QUrl &url)
{
    dropStale();
    const QString key = keyOf(url);
    // The one that has been open longest is the likeliest to be ready.
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->key != key)
            continue;
        QTcpSocket *s = it->socket;
        m_prepared.erase(it);
        return s;
    }
    return nullptr;
}

void DirectPost::abortAll()
{
    emit aborting();
    for (const Prepared &p : m_prepared)
        delete p.socket.data();
    m_prepared.clear();
}

QCoro::Task<DirectPost::Answer> DirectPost::post(QUrl url, QByteArray request, Limits limits)
{
    Answer a;
    QTcpSocket *socket = takePrepared(url);
    if (!socket)
        socket = open(url);
    // The exchange owns its connection: never resumed from inside the socket's own signals, so it can
    // go here.
    const auto release = qScopeGuard([socket] {
        socket->abort();
        delete socket;
    });

    // The context of everything connected below: gone with the frame, and with it any wake still
    // queued for it.
    QObject run;
    EndWait wait;
    // Resumed from the event loop, never from inside the socket's own signal.
    const auto finish = [&a, &run, &wait](End end) {
        if (wait.ended)
            return;
        wait.ended = true;
        a.end = end;
        QMetaObject::invokeMethod(&run, [&wait] { wait.wake(); }, Qt::QueuedConnection);
    };
    AnswerReader reader(a, limits.readBody);

    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.idleMs);
    connect(&idle, &QTimer::timeout, &run, [finish] { finish(End::TimedOut); });
    QTimer overall;
    overall.setSingleShot(true);
    overall.setTimerType(Qt::CoarseTimer);
    connect(&overall, &QTimer::timeout, &run, [finish] { finish(End::PastDeadline); });

    bool withheld = false;
    const auto writeRequest = [&a, &request, &idle, &limits, &withheld, finish, socket] {
        if (a.sent || withheld)
            return;
        if (limits.atMoment && !limits.atMoment()) {
            withheld = true;
            finish(End::Aborted);
            return;
        }
        if (socket->write(request) > 0) {
            a.sent = true;
            socket->flush();
            if (limits.written)
                limits.written();
            idle.start();
        }
    };
    const auto lineClosed = [&a, &reader, finish](QAbstractSocket::SocketError error) {
        a.socketError = error;
        // An answer cut short keeps what arrived: a form sent once has gone, and this is all the site
        // will say of it (the network layer's road keeps it too for such a form).
        if (reader.completeAtClose() || a.headersIn)
            finish(End::Complete);
        else
            finish(End::Failed);
    };

    if (auto *tls = qobject_cast<QSslSocket *>(socket))
        connect(tls, &QSslSocket::encrypted, &run, writeRequest);
    else
        connect(socket, &QTcpSocket::connected, &run, writeRequest);
    connect(socket, &QTcpSocket::bytesWritten, &run, [&idle] { idle.start(); });
    connect(socket, &QTcpSocket::readyRead, &run, [&a, &reader, &idle, &limits, finish, socket] {
        idle.start();
        const AnswerReader::State state = reader.feed(socket->readAll());
        if (limits.readBody && (a.body.size() > limits.maxBytes || reader.declaredLength() > limits.maxBytes)) {
            finish(End::TooLarge);
            return;
        }
        if (state == AnswerReader::State::Done)
            finish(End::Complete);
        else if (state == AnswerReader::State::Invalid)
            finish(a.headersIn ? End::Complete : End::Failed);
    });
    connect(socket, &QTcpSocket::errorOccurred, &run, lineClosed);
    connect(socket, &QTcpSocket::disconnected, &run,
            [lineClosed] { lineClosed(QAbstractSocket::RemoteHostClosedError); });
    // The program is closing: the exchange ends now, even one whose end is already on its way through
    // the event loop, while the parts it returns to are still there.
    connect(this, &DirectPost::aborting, &run, [&a, &wait] {
        if (!wait.ended)
            a.end = End::Aborted;
        wait.ended = true;
        wait.wake();
    });

    idle.start();
    overall.start(int(qMax<qint64>(0, limits.deadline.remainingTime())));
    if (ready(socket))
        writeRequest();
    else if (socket->state() == QAbstractSocket::UnconnectedState)
        finish(End::Failed);

    co_await EndWait::Awaiter{&wait};
    co_return a;
}

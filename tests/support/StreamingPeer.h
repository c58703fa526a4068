#pragma once
// A loopback HTTP peer on a thread of its own that answers every request with a chunked body which
// never ends: as fast as the connection takes it (Endless), or one chunk and then nothing while the
// connection stays open (Stall). Its own thread, so that it sends at the speed of a real server and
// not at the pace of the test's event loop.

#include <QByteArray>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

class StreamingPeer : public QThread
{
public:
    enum class Mode { Endless, Stall };
    // A peer whose client never stops it ends a connection after this much.
    static constexpr qint64 GiveUpBytes = qint64(2) * 1024 * 1024 * 1024;

    explicit StreamingPeer(Mode mode) : m_mode(mode)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        start();
    }
    ~StreamingPeer() override
    {
        m_stop = true;
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
        wait();
        if (m_listen >= 0)
            ::close(m_listen);
    }

    quint16 port() const { return m_port; }
    // Body bytes the peer got onto connections, all together.
    qint64 bodyBytesSent() const { return m_sent; }
    int requests() const { return m_requests; }

protected:
    void run() override
    {
        while (!m_stop) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            serve(c);
            ::close(c);
        }
    }

private:
    void serve(int c)
    {
        QByteArray head;
        char buf[4096];
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            head.append(buf, n);
        }
        ++m_requests;
        if (!sendAll(c, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        const QByteArray data(64 * 1024, 'x');
        const QByteArray chunk = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        qint64 sent = 0;
        while (!m_stop && sent < GiveUpBytes) {
            if (!sendAll(c, chunk))
                return;
            sent += data.size();
            m_sent += data.size();
            if (m_mode == Mode::Stall)
                break;
        }
        // Stalled: the connection stays open until the client closes it.
        while (!m_stop) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0)
                return;
        }
    }

    bool sendAll(int c, const QByteArray &bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (m_stop)
                return false;
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::send(c, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }

    const Mode m_mode;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
};

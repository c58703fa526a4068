/*
 * Runs a loopback daytime server. accept() takes each pending connection, counts it, and refuses
 * any that comes sooner than the set spacing after the one before. It hands the rest to answer(),
 * which builds the line with replyFor() from the system clock plus the offset and writes it in one
 * piece, in two, or not at all. command() changes the same settings at run time and reports the
 * counts.
 */
#include "sandbox/DaytimeServer.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace sandbox {

DaytimeServer::DaytimeServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DaytimeServer::accept);
}

bool DaytimeServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

// Binds a free port and releases it at once, so the number returned has just had nothing
// listening; returns 0 when even that bind fails.
quint16 DaytimeServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray DaytimeServer::replyFor(qint64 serverMs, double advanceMs)
{
    // The advance is added before the cut to whole seconds: a serverMs ending in 1234 with advance
    // 50.0 becomes one ending in 1284, and the 284 milliseconds are then dropped.
    const qint64 stamped = serverMs + qint64(advanceMs);
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(stamped - stamped % 1000, Qt::UTC);
    // Modified Julian Date: days since 1858-11-17.
    const qint64 mjd = utc.date().toJulianDay() - 2400001;
    // The day number is padded to five digits and the advance is printed with one decimal in five
    // columns, so 50.0 appears as " 50.0".
    const QByteArray line = QString::asprintf("%05lld %s 00 0 0 %5.1f UTC(NIST) * ", mjd,
                                              qPrintable(utc.toString(QStringLiteral("yy-MM-dd HH:mm:ss"))),
                                              advanceMs)
                                .toLatin1();
    return '\n' + line + '\n';
}

QJsonObject DaytimeServer::command(const QJsonObject &cmd)
{
    // Only the fields present are changed, and the counts come back whatever the command holds.
    if (cmd.contains(QLatin1String("offsetMs")))
        m_offsetMs = qint64(cmd.value(QLatin1String("offsetMs")).toDouble());
    if (cmd.contains(QLatin1String("latencyMs")))
        m_latencyMs = cmd.value(QLatin1String("latencyMs")).toInt();
    if (cmd.contains(QLatin1String("advanceMs")))
        m_advanceMs = cmd.value(QLatin1String("advanceMs")).toDouble();
    if (cmd.contains(QLatin1String("minSpacingMs")))
        m_minSpacingMs = cmd.value(QLatin1String("minSpacingMs")).toInt();
    return QJsonObject{{QStringLiteral("connections"), m_connections}, {QStringLiteral("tooSoon"), m_tooSoon}};
}

void DaytimeServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // Sockets delete themselves once closed, so every delayed step below holds a QPointer
        // rather than the raw pointer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The spacing is measured from the previous connection of any kind, refused ones included,
        // because the timer restarts for each; a client that retries too fast therefore stays
        // refused.
        const bool tooSoon = m_minSpacingMs > 0 && m_sinceLast.isValid() && m_sinceLast.elapsed() < m_minSpacingMs;
        m_sinceLast.start();
        if (tooSoon) {
            ++m_tooSoon;
            socket->disconnectFromHost();
            continue;
        }
        // A silent connection is counted and left open, and nothing is ever written to it.
        if (m_mode == Mode::Silent)
            continue;
        // With latency the reply is built only after this first delay, and answer() waits the same
        // time again before writing, which puts the time stamp in the middle of the exchange.
        if (m_latencyMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(m_latencyMs, Qt::PreciseTimer, this, [this, guard] {
                if (guard)
                    answer(guard);
            });
        } else {
            answer(socket);
        }
    }
}

void DaytimeServer::answer(QTcpSocket *socket)
{
    QByteArray reply = m_mode == Mode::Custom
        ? m_custom
        : replyFor(QDateTime::currentMSecsSinceEpoch() + m_offsetMs, m_advanceMs);
    const bool split = m_mode == Mode::Split;
    // Cut inside the date, where a reader that took the first piece for the whole reply goes wrong.
    const int cut = split ? qMax(1, reply.indexOf('-') + 2) : reply.size();
    const QByteArray first = reply.left(cut);
    const QByteArray rest = reply.mid(cut);

    QPointer<QTcpSocket> guard(socket);
    const auto send = [guard](const QByteArray &bytes, bool last) {
        if (!guard)
            return;
        guard->write(bytes);
        guard->flush();
        if (last)
            guard->disconnectFromHost();
    };
    const auto sendAll = [=, this] {
        if (!split) {
            send(reply, true);
            return;
        }
        send(first, false);
        // The rest follows after the split pause, and only this last write closes the connection.
        QTimer::singleShot(m_splitPauseMs, Qt::PreciseTimer, this, [=] { send(rest, true); });
    };
    if (m_latencyMs > 0)
        QTimer::singleShot(m_latencyMs, Qt::PreciseTimer, this, sendAll);
    else
        sendAll();
}

} // namespace sandbox

/*
 * Checks whether the site's home host accepts a TCP connection within waitMs, and logs the
 * outcome. The socket's connected and errorOccurred signals set flags, the wait ends once either
 * flag is set, and the connection is aborted without sending anything.
 */
#include "net/ConnectionCheck.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "net/SiteHosts.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

QCoro::Task<bool> GetConStatusAlt(AppState &state, int waitMs)
{
    const SiteHosts hosts(&state.settings);
    const QUrl url(QStringLiteral("http://") + hosts.host(SiteHosts::Home));
    const QString host = url.host();
    const quint16 port = quint16(url.port(80));

    QTcpSocket socket;
    bool connected = false;
    // An empty host counts as failed at once, so no connection is attempted and no time is waited.
    bool failed = host.isEmpty();
    QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError) { failed = true; });

    QElapsedTimer took;
    took.start();
    if (!failed) {
        socket.connectToHost(host, port);
        const auto ended = [&] { return connected || failed; };
        co_await waitUntil(waitMs, ended);
    }
    const double secs = took.elapsed() / 1000.0;
    socket.abort();

    if (connected) {
        QString text = QString::number(secs, 'f', 3);
        // Shows the elapsed seconds with the user's decimal separator, so 1.234 s may appear as
        // "1,234".
        text.replace(QLatin1Char('.'), state.DecimalSep);
        state.log(QStringLiteral("Checking Internet Connection ") + text + QStringLiteral(" - Connected"));
    } else {
        state.log(QStringLiteral("Checking Internet Connection - No Internet Connection Detected"));
    }
    co_return connected;
}

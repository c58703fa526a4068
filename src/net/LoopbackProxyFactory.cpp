/*
 * Sends requests for localhost, or for any IPv4 or IPv6 loopback address, without a proxy; every
 * other host gets the system's proxies.
 */
#include "net/LoopbackProxyFactory.h"

#include <QHostAddress>

QList<QNetworkProxy> LoopbackProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const QString host = query.peerHostName();
    const QHostAddress address(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || (!address.isNull() && address.isLoopback()))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return systemProxyForQuery(query);
}

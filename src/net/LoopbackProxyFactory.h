#pragma once

#include <QNetworkProxyFactory>

// The system's proxy settings, except that loopback addresses are always reached directly.
class LoopbackProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

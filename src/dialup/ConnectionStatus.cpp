#include "dialup/ConnectionStatus.h"

#include "dialup/DialBackend.h"

#include <QNetworkInformation>

bool GetConStatus(const DialBackend *backend, QString *ConnectionName)
{
    if (ConnectionName)
        ConnectionName->clear();
    QString name;
    const bool managerSaysUp = backend && backend->connected(&name);
    if (ConnectionName)
        *ConnectionName = name;
    // The system's reachability when it knows it; else the connection manager's word.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        const auto reach = QNetworkInformation::instance()->reachability();
        if (reach != QNetworkInformation::Reachability::Unknown)
            return reach == QNetworkInformation::Reachability::Online;
    }
    return managerSaysUp;
}

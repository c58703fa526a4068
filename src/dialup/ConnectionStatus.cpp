#include "dialup/ConnectionStatus.h"

#include "dialup/DialBackend.h"

#include <QNetworkInformation>

#include <optional>

bool GetConStatus(const DialBackend *backend, QString *ConnectionName)
{
    if (ConnectionName)
        ConnectionName->clear();
    // The system's reachability when it knows it; else the connection manager's word. The manager is
    // asked only when needed: its answer is a wait on the main loop.
    std::optional<bool> reachable;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        const auto reach = QNetworkInformation::instance()->reachability();
        if (reach != QNetworkInformation::Reachability::Unknown)
            reachable = reach == QNetworkInformation::Reachability::Online;
    }
    if (reachable && !ConnectionName)
        return *reachable;
    QString name;
    const bool managerSaysUp = backend && backend->connected(&name);
    if (ConnectionName)
        *ConnectionName = name;
    return reachable.value_or(managerSaysUp);
}

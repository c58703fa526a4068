#include "dialup/ConnectionStatus.h"

#include "dialup/DialBackend.h"
#include "dialup/NetworkReachability.h"

#include <optional>

namespace {
// As long as the connection manager is given for one answer.
constexpr int kReachabilityWaitMs = 5000;
} // namespace

QCoro::Task<bool> GetConStatus(NetworkReachability &system, const DialBackend *backend, QString *ConnectionName)
{
    if (ConnectionName)
        ConnectionName->clear();
    // The system's reachability when it knows it; else the connection manager's word. The manager is
    // asked only when needed.
    const std::optional<bool> reachable = co_await system.reachable(kReachabilityWaitMs);
    if (reachable && !ConnectionName)
        co_return *reachable;
    QString name;
    bool managerSaysUp = false;
    if (backend)
        managerSaysUp = co_await backend->connected(&name);
    if (ConnectionName)
        *ConnectionName = name;
    co_return reachable.value_or(managerSaysUp);
}

#include "dialup/NetworkReachability.h"

#include "common/Wait.h"

#include <QNetworkInformation>
#include <QPointer>

NetworkReachability::NetworkReachability(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("NetworkReachability"));
}

NetworkReachability::~NetworkReachability()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: its object goes here, and with it the backend's link to the value.
    delete m_worker;
}

void NetworkReachability::startLoading()
{
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    QObject *worker = m_worker;
    connect(&m_thread, &QThread::started, worker, [this, worker] {
        int value = -1;
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            QNetworkInformation *info = QNetworkInformation::instance();
            value = int(info->reachability());
            connect(info, &QNetworkInformation::reachabilityChanged, worker,
                    [this](QNetworkInformation::Reachability now) { m_reachability = int(now); });
        }
        m_reachability = value;
        QMetaObject::invokeMethod(this, [this] { m_loaded = true; }, Qt::QueuedConnection);
    });
    m_thread.start();
}

QCoro::Task<std::optional<bool>> NetworkReachability::reachable(int waitMs)
{
    if (!m_worker)
        startLoading();
    if (!m_loaded) {
        const QPointer<NetworkReachability> self(this);
        const auto done = [self] { return !self || self->m_loaded; };
        co_await waitUntil(waitMs, done);
        if (!self || !m_loaded)
            co_return std::nullopt;
    }
    const int value = m_reachability;
    if (value < 0 || value == int(QNetworkInformation::Reachability::Unknown))
        co_return std::nullopt;
    co_return value == int(QNetworkInformation::Reachability::Online);
}

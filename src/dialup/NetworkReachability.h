#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QThread>

#include <atomic>
#include <optional>

// The system's own word on whether the PC is on line: Qt's network information, where a backend for it
// is present. Loading that backend asks the connection manager over the bus and waits for its answer (a
// NetworkManager that does not answer holds the load for the bus's whole time-out, 25 s), so it is
// loaded on a thread of its own, once, the first time it is asked; later changes are kept as they
// come. Nothing on the caller's thread waits for the manager.
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    explicit NetworkReachability(QObject *parent = nullptr);
    // Waits for a load still running (at most the bus's time-out), so the run ends after it.
    ~NetworkReachability() override;

    // Online (true) or not (false); nothing when the system does not know: no backend, a backend that
    // can't tell, or one not loaded within waitMs.
    QCoro::Task<std::optional<bool>> reachable(int waitMs);

private:
    void startLoading();

    QThread m_thread;
    QObject *m_worker = nullptr; // on m_thread
    bool m_loaded = false;
    // QNetworkInformation::Reachability as the backend last gave it (-1: no backend); written on m_thread.
    std::atomic<int> m_reachability{-1};
};

#pragma once
#include "dialup/DialBackend.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <functional>

// The system's connection manager, NetworkManager, over D-Bus. Its dial-up entries are the connections
// of the kinds that dial: mobile modems (gsm, cdma), PPPoE and Bluetooth dial-up (DUN). A dial activates
// the entry and waits until NetworkManager says it is up or has given up; the reason it gives is turned
// into the dial result the program reports:
//   no secrets, login refused            -> AuthFailed (645)
//   connection unknown or removed         -> SetupError (623)
//   modem busy / no dial tone / no carrier / dial time-out -> 676 / 680 / 679 / 678
//   PPP dropped while coming up            -> Interrupted (668)
//   anything else NetworkManager refuses   -> RemoteDisconnected (629, "Unknown Error.... - 629")
// NetworkManager keeps the entries' own secrets to itself (behind its agents), so credentials or a
// number given with a dial are handed over for that activation only: the connection is updated in
// memory, never written to NetworkManager's files.
//
// Every call is bounded in time and none holds the main loop: a bus without NetworkManager answers at once
// that it is not there, and a NetworkManager that stops answering costs the waiting step a few seconds.
class NetworkManagerDial : public DialBackend
{
public:
    // Where NetworkManager lives: the bus at QUILLON_NM_BUS (an address) when that is set, else the
    // system bus. Tests start their own bus and NetworkManager on it.
    static QDBusConnection busFromEnvironment();

    explicit NetworkManagerDial(QDBusConnection bus = busFromEnvironment());

    // Whether NetworkManager is on the bus now (the bus itself answers).
    QCoro::Task<bool> available() const;

    QCoro::Task<QVector<Entry>> entries() const override;
    QCoro::Task<int> dial(DialParams params) override;
    void hangUpAll() override;
    QCoro::Task<bool> connected(QString *name = nullptr) const override;
    QCoro::Task<bool> InternetAutodial() override;

    // How long an activation may take before it is given up (NoAnswer), and how long the default
    // connection may take to come up.
    void setActivationTimeoutMs(int ms) { m_activationMs = ms; }

    // NetworkManager's reason for a failed activation (the connection's and its device's) as a dial
    // result code.
    static int resultOf(uint activeReason, uint deviceReason);

    // The remote end or NetworkManager ended the attempt for a reason of its own.
    static constexpr int RemoteDisconnected = 629;

private:
    struct Found
    {
        QString path;
        QMap<QString, QVariantMap> settings;
    };
    // The connections that dial, with their settings.
    QCoro::Task<QVector<Found>> dialConnections() const;
    // Sends a call and, without waiting, hands its answer (or error) to then.
    void whenAnswered(const QDBusMessage &call, std::function<void(const QDBusMessage &)> then);

    QDBusConnection m_bus;
    QObject m_pending; // the calls not yet answered
    int m_activationMs = 90000;
};

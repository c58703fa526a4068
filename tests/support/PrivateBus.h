#pragma once
#include "common/Wait.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// A message bus of the test's own: a dbus-daemon started for the test with its own address, never the
// session or the system bus, a connection of the test's to it, and python3-dbusmock peers started on it.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--address=unix:dir=") + m_dir.path()});
        m_bus.start();
        if (!m_bus.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_name = QStringLiteral("private-bus-") + QString::number(quintptr(this));
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
    }
    ~PrivateBus()
    {
        bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }

    // Starts python3-dbusmock with these arguments on the bus (a system bus template as well as a
    // session bus one); true once service answers.
    bool startMock(QProcess &mock, const QStringList &arguments, const QString &service)
    {
        if (!bus)
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(env);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        const auto up = [this, service] { return bus->interface()->isServiceRegistered(service).value(); };
        return QCoro::waitFor(waitUntil(15000, up));
    }
    static void stopMock(QProcess &mock)
    {
        if (mock.state() == QProcess::NotRunning)
            return;
        mock.terminate();
        if (!mock.waitForFinished(5000))
            mock.kill();
    }

    QDBusMessage call(const QDBusMessage &m) { return bus->call(m, QDBus::Block, 10000); }

    QString address;
    std::unique_ptr<QDBusConnection> bus;

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_name;
};

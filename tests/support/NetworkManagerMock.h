#pragma once
#include "PrivateBus.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

// NetworkManager as a peer: a private message bus started for the test (PrivateBus) and
// python3-dbusmock's NetworkManager template on it, with one modem device. Connections are added as
// NetworkManager would list them; what an activation does is scripted per test.
class NetworkManagerMock : public PrivateBus
{
public:
    using Settings = QMap<QString, QVariantMap>;
    static inline const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
    static inline const QString Mock = QStringLiteral("org.freedesktop.DBus.Mock");

    NetworkManagerMock() { qDBusRegisterMetaType<Settings>(); }
    ~NetworkManagerMock() { stopManager(); }

    // Starts NetworkManager (the mock) on the bus; true once it answers.
    bool startManager()
    {
        if (!startMock(m_manager, {QStringLiteral("--template"), QStringLiteral("networkmanager")}, Service))
            return false;
        device = call(mockCall(QStringLiteral("AddEthernetDevice"))
                      << QStringLiteral("wwan0") << QStringLiteral("wwan0") << 30)
                     .arguments()
                     .value(0)
                     .toString();
        return !device.isEmpty();
    }
    void stopManager() { stopMock(m_manager); }

    // From here on NetworkManager answers nothing, as one that hangs: a call of its own holds its one
    // thread for an hour. Calls already answered stay answered; every later one waits in vain.
    void stopAnswering()
    {
        QDBusMessage add = mockCall(QStringLiteral("AddMethod"));
        add << Service << QStringLiteral("QuillonHang") << QString() << QString()
            << QStringLiteral("import time\ntime.sleep(3600)");
        call(add);
        bus->send(QDBusMessage::createMethodCall(Service, ManagerPath, Service, QStringLiteral("QuillonHang")));
        bus->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    }

    // Adds a connection ({"connection": {"id", "type"}, "gsm": {...}, ...}); its object path.
    QString addConnection(const Settings &settings)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                                        QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                                        QStringLiteral("AddConnection"));
        m << QVariant::fromValue(settings);
        return call(m).arguments().value(0).value<QDBusObjectPath>().path();
    }
    static Settings modem(const QString &id, const QString &number, const QString &user = {})
    {
        return {{QStringLiteral("connection"), {{QStringLiteral("id"), id}, {QStringLiteral("type"), QStringLiteral("gsm")}}},
                {QStringLiteral("gsm"), {{QStringLiteral("number"), number}, {QStringLiteral("username"), user}}}};
    }

    // What the next activations do, in order: 0 comes up, any other number fails with that device
    // state reason (23 modem busy, 24 no dial tone, 25 no carrier ...); once the list is used up every
    // activation comes up.
    void scriptActivations(const QList<uint> &outcomes)
    {
        QStringList items;
        for (const uint o : outcomes)
            items << QString::number(o);
        const QString code = QStringLiteral(
                                 "import dbus\n"
                                 "outcomes = [%1]\n"
                                 "n = getattr(self, 'quillon_n', 0)\n"
                                 "self.quillon_n = n + 1\n"
                                 "r = outcomes[n] if n < len(outcomes) else 0\n"
                                 "dev = self.GetDevices()[0]\n"
                                 "ret = self.activate_connection(self, args[0], dev, '/')\n"
                                 "if r:\n"
                                 "    objects[ret].Set('org.freedesktop.NetworkManager.Connection.Active', 'State', dbus.UInt32(4))\n"
                                 "    objects[ret].AddProperty('org.freedesktop.NetworkManager.Connection.Active', 'StateReason', dbus.UInt32(3))\n"
                                 "    objects[dev].Set('org.freedesktop.NetworkManager.Device', 'StateReason', (dbus.UInt32(120), dbus.UInt32(r)))\n")
                                 .arg(items.join(QLatin1Char(',')));
        QDBusMessage m = mockCall(QStringLiteral("AddMethod"));
        m << QStringLiteral("org.freedesktop.NetworkManager") << QStringLiteral("ActivateConnection")
          << QStringLiteral("ooo") << QStringLiteral("o") << code;
        call(m);
    }

    // Lets connections be updated for one activation (NetworkManager's Update2), keeping what was sent.
    void allowUpdates(const QString &connectionPath)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, connectionPath, Mock, QStringLiteral("AddMethod"));
        m << QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection") << QStringLiteral("Update2")
          << QStringLiteral("a{sa{sv}}ua{sv}") << QStringLiteral("a{sv}") << QStringLiteral("ret = {}");
        call(m);
    }
    // The settings sent with the last Update2 of a connection.
    Settings lastUpdate(const QString &connectionPath)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, connectionPath, Mock, QStringLiteral("GetMethodCalls"));
        m << QStringLiteral("Update2");
        const QDBusMessage reply = call(m);
        const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
        Settings last;
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong stamp = 0;
            QVariantList args;
            calls.beginStructure();
            calls >> stamp >> args;
            calls.endStructure();
            if (args.isEmpty())
                continue;
            QVariant first = args.first();
            if (first.userType() == qMetaTypeId<QDBusVariant>())
                first = first.value<QDBusVariant>().variant();
            last = qdbus_cast<Settings>(first.value<QDBusArgument>());
        }
        calls.endArray();
        return last;
    }

    // The active connections now (their object paths).
    QStringList activeConnections()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service, ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << QStringLiteral("org.freedesktop.NetworkManager") << QStringLiteral("ActiveConnections");
        const QVariant v = call(m).arguments().value(0).value<QDBusVariant>().variant();
        QStringList out;
        for (const QDBusObjectPath &p : qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>()))
            out << p.path();
        return out;
    }

    QDBusMessage mockCall(const QString &name)
    {
        return QDBusMessage::createMethodCall(Service, ManagerPath, Mock, name);
    }

    QString device;

private:
    QProcess m_manager;
};

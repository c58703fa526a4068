#pragma once
// A session bus of the test's own that activates nothing, and on it, when asked, a real
// gnome-keyring-daemon (its secrets component only) over a throwaway home, its login keyring created
// and unlocked with a password of the test's. The program reaches it as it reaches the desktop's: the
// test names the bus in DBUS_SESSION_BUS_ADDRESS before anything asks for a keyring. Without the
// daemon, the bus has no Secret Service at all.
#include "common/Wait.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

class KeyringBus
{
public:
    explicit KeyringBus(bool withKeyring)
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><keep_umask/><listen>unix:dir=%1</listen>"
                               "<auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>\n")
                    .arg(m_dir.path())
                    .toUtf8());
        f.close();
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        m_bus.start();
        if (!m_bus.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_bus.readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_name));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // The desktop's own keyring choice (KWallet on KDE) is not the test's.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("KDE_FULL_SESSION");
        if (withKeyring)
            startKeyring();
    }
    ~KeyringBus()
    {
        bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    bool keyringUp() const { return m_keyringUp; }

    // Locks the default keyring as the desktop does when the session locks it (the daemon's Lock
    // method; gnome-keyring locks without asking). Its entries stay, unreadable until unlocked.
    bool lockKeyring()
    {
        if (!bus)
            return false;
        const QString service = QStringLiteral("org.freedesktop.secrets");
        const QString path = QStringLiteral("/org/freedesktop/secrets");
        const QString iface = QStringLiteral("org.freedesktop.Secret.Service");
        QDBusMessage alias = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage found = bus->call(alias, QDBus::Block, 10000);
        if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
            return false;
        const auto collection = qdbus_cast<QDBusObjectPath>(found.arguments().constFirst());
        QDBusMessage lock = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{collection});
        const QDBusMessage locked = bus->call(lock, QDBus::Block, 10000);
        return locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty()
               && !qdbus_cast<QList<QDBusObjectPath>>(locked.arguments().constFirst()).isEmpty();
    }

    QString address;
    std::unique_ptr<QDBusConnection> bus;

private:
    void startKeyring()
    {
        if (!bus)
            return;
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--unlock"), QStringLiteral("--foreground"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000))
            return;
        // --unlock reads the login keyring's password from its input, creating the keyring.
        m_keyring.write("test-keyring-password");
        m_keyring.closeWriteChannel();
        const auto up = [this] {
            return bus->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        };
        m_keyringUp = QCoro::waitFor(waitUntil(15000, up));
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_name = QStringLiteral("keyring-bus");
    bool m_keyringUp = false;
};

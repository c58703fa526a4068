/*
 * Implements the connection manager over D-Bus against NetworkManager. Connections that can dial
 * are found by listing every saved connection and reading its settings. A dial may first put the
 * given credentials or number into the connection in memory. It then activates the connection and
 * polls the active connection's State until it is up, has ended or m_activationMs has run out, and
 * maps the failure reasons to DialResult codes. Every awaited call has the kCallMs limit;
 * hangUpAll only sends calls and reacts to their answers through watchers owned by m_pending.
 */
#include "dialup/NetworkManagerDial.h"

#include "common/Wait.h"

#include <QCoro/QCoroDBus>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSet>

#include <optional>

namespace {
using Settings = QMap<QString, QVariantMap>;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// A call that does not come back within this is taken as "no answer".
constexpr int kCallMs = 5000;
// The pause between State polls while an activation or an autodial is awaited.
constexpr int kPollMs = 100;

// Active connection states and reasons, device state reasons (NetworkManager's numbering).
constexpr uint kActivated = 2;
constexpr uint kDeactivated = 4;
// Global State values from this one up count as on line in connected() and InternetAutodial().
constexpr uint kGlobalConnected = 70;

// Settings.Connection.Update2: change the connection in memory only, never on disk.
constexpr uint kUpdateInMemory = 0x2;

void registerTypes()
{
    // The static's initializer runs once per process, so any number of instances register the
    // Settings type once. Without it, qdbus_cast<Settings> and the Update2 argument could not be
    // marshalled as a map of sections to maps.
    static const bool done = [] {
        qDBusRegisterMetaType<Settings>();
        return true;
    }();
    Q_UNUSED(done);
}

Settings settingsOf(const QDBusMessage &reply)
{
    // A failed or empty reply gives empty settings, which dialSection turns into "", so that
    // connection is skipped.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<Settings>(reply.arguments().at(0));
}

QList<QDBusObjectPath> connectionPaths(const QDBusMessage &list)
{
    if (list.type() != QDBusMessage::ReplyMessage || list.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(list.arguments().at(0));
}

QString text(const Settings &s, const QString &section, const QString &key)
{
    return s.value(section).value(key).toString();
}

// The kinds of connection that dial, and the section of each that holds its user name and number.
QString dialSection(const Settings &s)
{
    const QString type = text(s, QStringLiteral("connection"), QStringLiteral("type"));
    // For these three types the section name equals the type. A Bluetooth connection dials only in
    // its DUN form, and its dial fields are read from the gsm section.
    if (type == QLatin1String("gsm") || type == QLatin1String("cdma") || type == QLatin1String("pppoe"))
        return type;
    if (type == QLatin1String("bluetooth") && text(s, QStringLiteral("bluetooth"), QStringLiteral("type")) == QLatin1String("dun"))
        return QStringLiteral("gsm");
    return {};
}

bool dialType(const QString &activeType)
{
    // Works on an active connection's Type and counts every Bluetooth connection, unlike
    // dialSection, which requires the DUN kind.
    return activeType == QLatin1String("gsm") || activeType == QLatin1String("cdma")
           || activeType == QLatin1String("pppoe") || activeType == QLatin1String("bluetooth");
}

QDBusMessage method(const QString &path, const QString &iface, const QString &name)
{
    return QDBusMessage::createMethodCall(kService, path, iface, name);
}

QDBusMessage getProperty(const QString &path, const QString &iface, const QString &name)
{
    QDBusMessage m = method(path, kProperties, QStringLiteral("Get"));
    m << iface << name;
    return m;
}

QDBusMessage listConnections()
{
    return method(kSettingsPath, kSettingsIface, QStringLiteral("ListConnections"));
}

QDBusMessage getSettings(const QDBusObjectPath &connection)
{
    return method(connection.path(), kConnectionIface, QStringLiteral("GetSettings"));
}

QVariant valueOf(const QDBusMessage &reply)
{
    // An error or empty reply gives an invalid QVariant, which later reads as 0, "" or false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

QStringList pathsOf(const QVariant &v)
{
    QStringList out;
    // The value may still be an undecoded D-Bus argument or may already be a list of paths; both
    // forms are handled.
    if (v.canConvert<QDBusArgument>()) {
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
        for (const QDBusObjectPath &p : paths)
            out << p.path();
    } else {
        for (const QDBusObjectPath &p : v.value<QList<QDBusObjectPath>>())
            out << p.path();
    }
    return out;
}

QString pathOf(const QVariant &v)
{
    return v.value<QDBusObjectPath>().path();
}

// The device's state reason from its StateReason property (state, reason).
uint deviceReasonOf(const QVariant &v)
{
    // StateReason is a (state, reason) structure; anything else gives reason 0, which matches no
    // device case in resultOf.
    if (!v.canConvert<QDBusArgument>())
        return 0;
    const QDBusArgument arg = v.value<QDBusArgument>();
    uint state = 0;
    uint reason = 0;
    arg.beginStructure();
    arg >> state >> reason;
    arg.endStructure();
    return reason;
}
} // namespace

QDBusConnection NetworkManagerDial::busFromEnvironment()
{
    // QUILLON_NM_BUS names a bus to use instead of the system bus. Each address gets its own
    // connection name, so repeated calls with the same address share one connection.
    const QString address = qEnvironmentVariable("QUILLON_NM_BUS");
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("quillon-nm ") + address);
}

NetworkManagerDial::NetworkManagerDial(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    registerTypes();
}

QCoro::Task<bool> NetworkManagerDial::available() const
{
    if (!m_bus.isConnected())
        co_return false;
    // Asks the bus daemon whether the NetworkManager name has an owner, without calling
    // NetworkManager itself.
    QDBusMessage owned = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("NameHasOwner"));
    owned << kService;
    const QDBusMessage reply = co_await m_bus.asyncCall(owned, kCallMs);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

QCoro::Task<QVector<NetworkManagerDial::Found>> NetworkManagerDial::dialConnections() const
{
    QVector<Found> found;
    if (!m_bus.isConnected())
        co_return found;
    // One ListConnections call, then one GetSettings per connection in turn, each with its own
    // kCallMs limit, so a slow manager can cost several waits here.
    const QDBusMessage list = co_await m_bus.asyncCall(listConnections(), kCallMs);
    for (const QDBusObjectPath &p : connectionPaths(list)) {
        const Settings settings = settingsOf(co_await m_bus.asyncCall(getSettings(p), kCallMs));
        if (!dialSection(settings).isEmpty())
            found.append({p.path(), settings});
    }
    co_return found;
}

QCoro::Task<QVector<DialBackend::Entry>> NetworkManagerDial::entries() const
{
    QVector<Entry> out;
    const QVector<Found> connections = co_await dialConnections();
    for (const Found &f : connections) {
        const QString section = dialSection(f.settings);
        Entry e;
        e.name = text(f.settings, QStringLiteral("connection"), QStringLiteral("id"));
        // NetworkManager keeps the password to itself; a user name saved with the entry is what can be seen.
        e.hasCredentials = !text(f.settings, section, QStringLiteral("username")).isEmpty();
        e.phone = text(f.settings, section, QStringLiteral("number"));
        out.append(e);
    }
    co_return out;
}

int NetworkManagerDial::resultOf(uint activeReason, uint deviceReason)
{
    // Device reasons are checked first, and the active connection's reason decides only when none
    // of them matches. Device reason 23 gives LineBusy whatever the active reason is; device
    // reason 0 with active reason 10 gives AuthFailed; any active reason not listed gives
    // RemoteDisconnected.
    switch (deviceReason) {
    case 7: return AuthFailed;      // no secrets
    case 13: return Interrupted;    // PPP disconnected
    case 14: return Interrupted;    // PPP failed
    case 23: return LineBusy;       // modem busy
    case 24: return NoDialTone;     // modem: no dial tone
    case 25: return NoCarrier;      // modem: no carrier
    case 26: return NoAnswer;       // modem: dial time-out
    default: break;
    }
    switch (activeReason) {
    case 6: return NoAnswer;        // connect time-out
    case 9: return AuthFailed;      // no secrets
    case 10: return AuthFailed;     // login failed
    case 11: return SetupError;     // connection removed
    default: return RemoteDisconnected;
    }
}

QCoro::Task<int> NetworkManagerDial::dial(DialParams params)
{
    if (!m_bus.isConnected())
        co_return SetupError;
    const QVector<Found> connections = co_await dialConnections();
    const Found *entry = nullptr;
    // The loop keeps the last connection whose id matches, so with duplicate names the later one
    // in the list is dialled. The pointer stays valid because connections is not changed
    // afterwards.
    for (const Found &f : connections)
        if (text(f.settings, QStringLiteral("connection"), QStringLiteral("id")) == params.entry)
            entry = &f;
    if (!entry)
        co_return SetupError;
    const QString connectionPath = entry->path;

    // With no overrides, the saved connection is activated unchanged.
    if (!params.userName.isEmpty() || !params.password.isEmpty() || !params.phone.isEmpty()) {
        // The given credentials and number for this activation only.
        Settings s = entry->settings;
        const QString section = dialSection(s);
        if (!params.userName.isEmpty())
            s[section][QStringLiteral("username")] = params.userName;
        if (!params.password.isEmpty())
            s[section][QStringLiteral("password")] = params.password;
        // A pppoe section gets no number, so a given phone number has no effect for it.
        if (!params.phone.isEmpty() && section != QLatin1String("pppoe"))
            s[section][QStringLiteral("number")] = params.phone;
        QDBusMessage update = method(connectionPath, kConnectionIface, QStringLiteral("Update2"));
        update << QVariant::fromValue(s) << kUpdateInMemory << QVariantMap();
        const QDBusMessage updated = co_await m_bus.asyncCall(update, kCallMs);
        // A refused update stops the dial before activation, with SetupError.
        if (updated.type() != QDBusMessage::ReplyMessage)
            co_return SetupError;
    }

    QDBusMessage activate = method(kManagerPath, kManager, QStringLiteral("ActivateConnection"));
    // "/" for the device and for the specific object leaves both choices to NetworkManager.
    activate << QVariant::fromValue(QDBusObjectPath(connectionPath)) << QVariant::fromValue(QDBusObjectPath("/"))
             << QVariant::fromValue(QDBusObjectPath("/"));
    const QDBusMessage activated = co_await m_bus.asyncCall(activate, kCallMs);
    if (activated.type() != QDBusMessage::ReplyMessage || activated.arguments().isEmpty()) {
        // A call that timed out on the bus counts as an unanswered dial; any other error counts as
        // a setup error.
        if (activated.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            co_return NoAnswer;
        co_return SetupError;
    }
    const QString active = pathOf(activated.arguments().at(0));
    // The active connection's devices are read once, before the wait, so the first device can be
    // asked for its reason after a failure.
    const QStringList devices = pathsOf(valueOf(co_await m_bus.asyncCall(
        getProperty(active, kActiveIface, QStringLiteral("Devices")), kCallMs)));

    // m_activationMs bounds the whole wait for activation, apart from the kCallMs limit on each
    // poll.
    const QDeadlineTimer deadline(m_activationMs);
    uint state = 0;
    for (;;) {
        const QDBusMessage reply =
            co_await m_bus.asyncCall(getProperty(active, kActiveIface, QStringLiteral("State")), kCallMs);
        // An active connection that is gone has been given up.
        state = reply.type() == QDBusMessage::ReplyMessage ? valueOf(reply).toUInt() : kDeactivated;
        if (state == kActivated)
            co_return Connected;
        // Any state from kDeactivated up ends the wait as a failure, and so does the deadline;
        // lower states are polled again after kPollMs.
        if (state >= kDeactivated || deadline.hasExpired())
            break;
        co_await pauseMs(kPollMs);
    }
    // A failed attempt is hung up before the result is given: one still coming up after the time
    // allowed (given up like an unanswered call), and one NetworkManager keeps listing as ended.
    QDBusMessage off = method(kManagerPath, kManager, QStringLiteral("DeactivateConnection"));
    off << QVariant::fromValue(QDBusObjectPath(active));
    // A state still below kDeactivated here means the deadline ran out first.
    if (state < kDeactivated) {
        co_await m_bus.asyncCall(off, kCallMs);
        co_return NoAnswer;
    }
    // Both reasons are read before DeactivateConnection is sent; with no device, the device reason
    // stays 0 and only the active reason counts.
    uint deviceReason = 0;
    if (!devices.isEmpty())
        deviceReason = deviceReasonOf(valueOf(co_await m_bus.asyncCall(
            getProperty(devices.first(), kDeviceIface, QStringLiteral("StateReason")), kCallMs)));
    const QVariant activeReason = valueOf(co_await m_bus.asyncCall(
        getProperty(active, kActiveIface, QStringLiteral("StateReason")), kCallMs));
    // The hang-up's answer is awaited but not checked; the result comes from the reasons alone.
    co_await m_bus.asyncCall(off, kCallMs);
    co_return resultOf(activeReason.toUInt(), deviceReason);
}

void NetworkManagerDial::hangUpAll()
{
    if (!m_bus.isConnected())
        return;
    // Nothing here is waited for, not even the reads: a hang-up comes from the main loop's timers, where
    // a bid may be due, and a NetworkManager that stops answering would hold the loop for each call.
    whenAnswered(getProperty(kManagerPath, kManager, QStringLiteral("ActiveConnections")),
                 [this](const QDBusMessage &list) {
                     // Each active connection's Type is asked for separately, and only dial types
                     // are deactivated; connections of other types stay up.
                     for (const QString &active : pathsOf(valueOf(list))) {
                         whenAnswered(getProperty(active, kActiveIface, QStringLiteral("Type")),
                                      [this, active](const QDBusMessage &type) {
                                          if (!dialType(valueOf(type).toString()))
                                              return;
                                          QDBusMessage off =
                                              method(kManagerPath, kManager, QStringLiteral("DeactivateConnection"));
                                          off << QVariant::fromValue(QDBusObjectPath(active));
                                          // The deactivation's reply is not watched; hangUpAll has
                                          // long since returned by then.
                                          m_bus.asyncCall(off, kCallMs);
                                      });
                     }
                 });
}

void NetworkManagerDial::whenAnswered(const QDBusMessage &call, std::function<void(const QDBusMessage &)> then)
{
    // The watchers belong to this object: an answer that comes after it has gone finds nobody.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallMs), &m_pending);
    // With the watcher as context, the slot goes away with the watcher; deleteLater defers the
    // deletion, so reading the reply inside the slot still works.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->reply());
    });
}

QCoro::Task<bool> NetworkManagerDial::connected(QString *name) const
{
    if (name)
        name->clear();
    if (!m_bus.isConnected())
        co_return false;
    // Both asked at once: a NetworkManager that does not answer costs one wait, not two.
    const QDBusPendingCall state = m_bus.asyncCall(getProperty(kManagerPath, kManager, QStringLiteral("State")), kCallMs);
    std::optional<QDBusPendingCall> primary;
    if (name)
        primary = m_bus.asyncCall(getProperty(kManagerPath, kManager, QStringLiteral("PrimaryConnection")), kCallMs);
    const bool up = valueOf(co_await state).toUInt() >= kGlobalConnected;
    if (primary) {
        const QString path = pathOf(valueOf(co_await *primary));
        // When no primary connection path is reported, or the path is "/", name stays empty.
        if (!path.isEmpty() && path != QLatin1String("/"))
            *name = valueOf(co_await m_bus.asyncCall(getProperty(path, kActiveIface, QStringLiteral("Id")), kCallMs))
                        .toString();
    }
    co_return up;
}

QCoro::Task<bool> NetworkManagerDial::InternetAutodial()
{
    if (!m_bus.isConnected())
        co_return false;
    const auto stateNow = [this]() -> QCoro::Task<uint> {
        co_return valueOf(co_await m_bus.asyncCall(getProperty(kManagerPath, kManager, QStringLiteral("State")), kCallMs))
            .toUInt();
    };
    // Awaited apart from the conditions: GCC 12 frees a task awaited inside one twice.
    const uint stateAtStart = co_await stateNow();
    // Already on line: nothing is changed or enabled.
    if (stateAtStart >= kGlobalConnected)
        co_return true;
    // Networking switched off is switched on; NetworkManager then brings up what it connects on its own.
    const QDBusMessage enabled = co_await m_bus.asyncCall(
        getProperty(kManagerPath, kManager, QStringLiteral("NetworkingEnabled")), kCallMs);
    // Enable is sent only when the reply says networking is off; a failed read of the property
    // sends nothing.
    if (enabled.type() == QDBusMessage::ReplyMessage && !valueOf(enabled).toBool()) {
        QDBusMessage enable = method(kManagerPath, kManager, QStringLiteral("Enable"));
        enable << true;
        co_await m_bus.asyncCall(enable, kCallMs);
    }
    const QDeadlineTimer deadline(m_activationMs);
    // Polls State every kPollMs until the PC is on line or m_activationMs has run out; after that
    // the answer is false, even if a connection comes up later.
    while (!deadline.hasExpired()) {
        const uint state = co_await stateNow();
        if (state >= kGlobalConnected)
            co_return true;
        co_await pauseMs(kPollMs);
    }
    co_return false;
}

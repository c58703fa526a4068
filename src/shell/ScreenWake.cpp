#include "shell/ScreenWake.h"

#include <QDBusMessage>

// Last: the X headers' macros (None, Bool, Status ...) must not reach Qt's.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

QDBusConnection sessionBusFromEnvironment()
{
    const QString address = qEnvironmentVariable("QUILLON_SESSION_BUS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("quillon-session ") + address);
}

void simulateUserActivity(QDBusConnection &bus, const QString &service, const QString &path)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("SimulateUserActivity"));
    // A screensaver that is not running is not started by the bus just to be told the user is there.
    m.setAutoStartService(false);
    // Nothing waits for the answer, nor for the bus's error where the service is missing: both go unread.
    bus.send(m);
}

void wakeXDisplay()
{
    // On Wayland the compositor keeps the screen (it hears the bus); its X server may even be started
    // only for a client that connects, which is no work for the tick.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    XResetScreenSaver(dpy);
    // Forcing a level while power saving is disabled is an X error, which Xlib ends the program for.
    int event = 0;
    int error = 0;
    CARD16 level = 0;
    BOOL enabled = False;
    if (DPMSQueryExtension(dpy, &event, &error) && DPMSCapable(dpy) && DPMSInfo(dpy, &level, &enabled) && enabled)
        DPMSForceLevel(dpy, DPMSModeOn);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

} // namespace

ScreenWake::ScreenWake() : m_bus(sessionBusFromEnvironment()) {}

void ScreenWake::wake()
{
    const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
    simulateUserActivity(m_bus, freedesktop, QStringLiteral("/org/freedesktop/ScreenSaver"));
    simulateUserActivity(m_bus, freedesktop, QStringLiteral("/ScreenSaver"));
    simulateUserActivity(m_bus, QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"));
    wakeXDisplay();
}

#pragma once
#include <QDBusConnection>
#include <QString>

// Waking the screen when an item's alarm goes off, so that a blanked screen, a running screensaver or a
// monitor in power saving comes back and the user sees the flashing row. The desktop's screensaver is
// told of user activity over the session bus: the freedesktop interface (KDE, Xfce, LXQt and others; KDE
// also at its older path /ScreenSaver) and GNOME's own. On an X display the server's screen saver is
// reset as well, and the monitor switched on where power saving is enabled.
//
// The wake runs in the window's one-second tick, where bids fall due: every message goes out without
// waiting for an answer, and a desktop without any of these services is simply left as it is. The bus
// can be another one than the session bus (QUILLON_SESSION_BUS=<D-Bus address>), which is how the tests
// point it at mock screensavers on a private bus.
class ScreenWake
{
public:
    // Connects to the bus now, at start-up, never in the tick.
    ScreenWake();

    void wake();

private:
    QDBusConnection m_bus;
};

#pragma once

#include <QPoint>

#include <optional>

class QWidget;

// What a window is on the X server itself, asked of it and told to it on the toolkit's own connection.
// Only an X11 display has these; elsewhere (Wayland, offscreen) nothing is done or known.

// Keeps a window off the desktop's taskbars, or lets it back on, by the window manager's standard state
// for it (EWMH's "skip taskbar"), which is what taskbars read: a tool window alone is not enough, as some
// window managers (IceWM) give a button to every window that stands for another. A window shown now
// changes at once; one not shown gets the state before it is next mapped, and keeps it each time it is
// shown again, also as a native window made anew.
void keepOffTaskbar(QWidget *window, bool off);

// Where the window's own area stands on the screen as the X server has it. The toolkit's idea can be a
// title bar off from it: IceWM tells a window it did not place where asked (a dialog centred by the
// toolkit) of a place one title bar lower than where it put it. None without a native window, off X11,
// and on a scaled display (whose points the toolkit counts otherwise).
std::optional<QPoint> ownAreaOnServer(const QWidget *window);

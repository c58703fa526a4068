#pragma once

class QWidget;

// What a window is on the X server itself, asked of it and told to it on the toolkit's own connection.
// Only an X11 display has these; elsewhere (Wayland, offscreen) nothing is done or known.

// Keeps a window off the desktop's taskbars, or lets it back on, by the window manager's standard state
// for it (EWMH's "skip taskbar"), which is what taskbars read: a tool window alone is not enough, as some
// window managers (IceWM) give a button to every window that stands for another. A window shown now
// changes at once; one not shown gets the state before it is next mapped, and keeps it each time it is
// shown again, also as a native window made anew.
void keepOffTaskbar(QWidget *window, bool off);


#pragma once

#include <QPoint>

#include <functional>
#include <optional>

class QWidget;

// What a window is on the X server itself, asked of it and told to it on the toolkit's own connection.
// Only an X11 display has these; elsewhere (Wayland, offscreen) nothing is done or known. Each speaks to
// the window's native window as it is at the call: the toolkit can make it anew (a change of flags).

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

// Whether a window manager holds the window now, as the X server has it (ICCCM's WM_STATE Normal or
// Iconic). A window hidden is the window manager's until it has read of the hide and let it go (WM_STATE
// Withdrawn, or taken away): mapped again before that, the map reaches a window manager that still holds
// the old one, which can drop it or the states written for the new one.
bool heldByWindowManager(const QWidget *window);

// Runs `then` once the window manager has let the hidden window go, or after `deadlineMs` when it is too
// slow to (or gone); at once when none holds it, and as soon as its native window is destroyed (the window
// closed). Nothing waits meanwhile: the window manager's word comes as an event of the X server (WM_STATE
// changed on the window), and `then` runs from the event loop. Not run when the window is destroyed first.
void whenLetGo(QWidget *window, int deadlineMs, std::function<void()> then);
// How long a window manager that has not let a window go is waited for: one too busy (or gone) must not
// keep the window off the screen.
constexpr int LetGoDeadlineMs = 2000;

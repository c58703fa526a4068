#pragma once

#include <QColor>

#include <functional>

class QMargins;
class QPoint;
class QSize;
class QWidget;

// The text colour that reads on a background the user chose (black, or white on a dark one): such a
// background does not follow the desktop's theme, so neither may the text on it.
QColor inkOn(const QColor &background);
// Gives a text box or list the user's background colour and the text colour that reads on it.
void setUserBase(QWidget *widget, const QColor &background);

// Keeps a window above all others (or not). The window keeps its size and its frame's corner (as
// placeOnScreen puts it) and is shown; one shown already is hidden, and changed and shown again once the
// window manager has let it go (showsOrWillShow tells of it meanwhile).
// Nothing changes when the window already has the wanted state, so a dialog may call this from its
// activation without starting a loop of hides and shows.
void Set_Topmost(QWidget *window, bool onTop);

// Whether the window shows, or will show again as soon as the window manager has let it go after a change
// of its flags (Set_Topmost, Set_Taskbar_Button): such a window is hidden for a moment, its new flags still
// to come, and a change meanwhile is taken into the one under way.
bool showsOrWillShow(const QWidget *window);

// Gives the main window a taskbar button, or takes it away (a window without one is a tool window
// to the window manager, and kept off the taskbars: keepOffTaskbar). The window is hidden and shown again
// once the window manager has let it go, keeping its size and its frame's corner (as placeOnScreen puts it).
void Set_Taskbar_Button(QWidget *mainWindow, bool show);

// Runs `then` (which shows the hidden window again, or leaves it hidden) once the window manager has let
// the window go after its hide. One too slow to (stopped, or gone) is not waited for past a bound: a window
// it still holds then is given a native window anew, with its frame's corner and size, so that what `then`
// shows is a window no window manager holds. The old one mapped again would be let go, as the window
// manager resumed, on the hide before, and its map dropped: a window lost from the screen.
void whenFreeToShow(QWidget *window, std::function<void()> then);

// Puts the corner of a window's frame (the title bar and borders the window manager adds around the
// window's own area; none without a window manager) at `corner`, and gives the window's own area the size
// `size`; moved and made smaller where needed so that the window with its frame lies inside the available
// area of a screen. A window the window manager has not framed and shown yet is placed again as soon as
// its frame is known: its frame's corner where it was asked, its title bar and borders on the screen.
void placeOnScreen(QWidget *window, const QPoint &corner, const QSize &size);
// The frame's margins around the window's own area; none before the window manager has framed and shown it.
QMargins frameMargins(const QWidget *window);

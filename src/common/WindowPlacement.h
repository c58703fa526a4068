#pragma once
#include <QList>
#include <QMargins>
#include <QRect>

// Where a window may stand: with its frame (title bar and borders, which the window manager adds around
// the window's own area) inside the available area of one screen, so its title bar and menus can always
// be reached with the mouse. Rectangles are in the desktop's coordinates, screens by their available
// geometry (the screen less panels and task bars).
namespace WindowPlacement {

// The frame rectangle moved onto the screen it overlaps most (the one nearest to its centre when it
// overlaps none) and made smaller where it is larger than that screen's area. Unchanged when it lies
// inside a screen already, or when there is no screen.
QRect fitFrame(const QRect &frame, const QList<QRect> &screens);

// The same for a window given by its own area and the frame's margins around it: the window's own area
// whose frame fits.
QRect fitClient(const QRect &client, const QMargins &frame, const QList<QRect> &screens);

// A window of the given size, frame included, centred on a screen's available area (and fitted to it).
QRect centredFrame(const QSize &frameSize, const QRect &screen);

} // namespace WindowPlacement

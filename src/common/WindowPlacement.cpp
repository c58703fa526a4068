/*
 * Fits window rectangles onto screens. fitFrame leaves a frame alone when it lies inside one
 * screen. Otherwise it picks the screen the frame overlaps most, or the one nearest its centre,
 * and clamps each axis into that screen. fitClient and centredFrame build a frame and pass it
 * through fitFrame.
 */
#include "common/WindowPlacement.h"

#include <limits>

namespace {

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    // Disjoint rectangles intersect to an invalid rectangle, which counts as no overlap. qint64
    // keeps width times height from overflowing int.
    return both.isValid() ? qint64(both.width()) * both.height() : 0;
}

qint64 distanceSquared(const QPoint &p, const QRect &r)
{
    // On each axis the gap is zero while the point lies within the rectangle's span, so a point
    // inside gives 0.
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

// The screen the window belongs on: most of it is there, or it is the nearest.
QRect homeScreen(const QRect &frame, const QList<QRect> &screens)
{
    QRect best;
    qint64 most = 0;
    for (const QRect &s : screens)
        if (const qint64 o = overlap(frame, s); o > most) {
            most = o;
            best = s;
        }
    // Only a strictly larger overlap replaces the choice, so on a tie the earlier screen stays.
    if (most > 0)
        return best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect &s : screens)
        if (const qint64 d = distanceSquared(frame.center(), s); d < nearest) {
            nearest = d;
            best = s;
        }
    return best;
}

// One axis: the size at most the room, the start moved so the whole length lies in the room.
void fitAxis(int &start, int &length, int roomStart, int roomLength)
{
    length = qMin(length, roomLength);
    // The length is cut first, so the upper bound never falls below roomStart. For example, start
    // 1900, length 400 and room 0 to 1920 give start 1520.
    start = qBound(roomStart, start, roomStart + roomLength - length);
}

} // namespace

namespace WindowPlacement {

QRect fitFrame(const QRect &frame, const QList<QRect> &screens)
{
    QList<QRect> usable;
    for (const QRect &s : screens)
        if (s.isValid())
            usable.append(s);
    if (usable.isEmpty() || !frame.isValid())
        return frame;
    for (const QRect &s : usable)
        if (s.contains(frame))
            return frame;
    const QRect screen = homeScreen(frame, usable);
    int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    fitAxis(x, w, screen.x(), screen.width());
    fitAxis(y, h, screen.y(), screen.height());
    return {x, y, w, h};
}

QRect fitClient(const QRect &client, const QMargins &frame, const QList<QRect> &screens)
{
    return fitFrame(client.marginsAdded(frame), screens).marginsRemoved(frame);
}

QRect centredFrame(const QSize &frameSize, const QRect &screen)
{
    // The size is capped to the screen first so that the centred rectangle can fit; fitFrame then
    // keeps it inside that one screen.
    QRect r(QPoint(0, 0), frameSize.boundedTo(screen.size()));
    r.moveCenter(screen.center());
    return fitFrame(r, {screen});
}

} // namespace WindowPlacement

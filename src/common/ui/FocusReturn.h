#pragma once
#include <QList>

#include <initializer_list>

class QWidget;

// Disabling a control that has the keyboard focus moves the focus on to the next control; disabling a
// whole window takes the focus out of it, and out of the windows it owns (they are disabled with it), for
// good: once enabled again the window looks ready, but the keys typed into it go nowhere until the user
// clicks a control. This disables controls or a window for a moment and, when they are enabled again,
// gives the focus back, in each window it was taken from, to the control that had it, unless the user
// has put it elsewhere meanwhile (or that control is gone, hidden or still disabled). While disabled they
// take no keys, as a disabled control does.
//
// Such moments may overlap (a button disabled while its work runs, its window's owner disabled for a
// moment meanwhile) and end in either order: the focus goes back to where it was before the first of
// them took it, once the control that had it is enabled again; while that control is still held by one
// of them the window's focus stays on the control Qt handed it on to, as a lone disabling leaves it.
//
// The enabling call names the same widgets as the disabling one, the first of them first: the place is
// kept with the first. Disabling again before the enabling keeps the place the first disabling found.
void setEnabledKeepingFocus(const QList<QWidget *> &widgets, bool on);

inline void setEnabledKeepingFocus(std::initializer_list<QWidget *> widgets, bool on)
{
    setEnabledKeepingFocus(QList<QWidget *>(widgets), on);
}

inline void setEnabledKeepingFocus(QWidget *widget, bool on)
{
    setEnabledKeepingFocus(QList<QWidget *>{widget}, on);
}

#pragma once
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
// The enabling call names the same widgets as the disabling one, the first of them first: the place is
// kept with the first. Disabling again before the enabling keeps the place the first disabling found.
void setEnabledKeepingFocus(std::initializer_list<QWidget *> widgets, bool on);

inline void setEnabledKeepingFocus(QWidget *widget, bool on)
{
    setEnabledKeepingFocus({widget}, on);
}

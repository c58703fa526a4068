#pragma once
#include <QIcon>

// The program's own icon (res/quillon.svg, compiled in), drawn by Qt's SVG icon plugin. Where the plugin
// is missing, the style's computer icon: the notification area's icon is never empty.
QIcon programIcon();
// Makes it the application's icon, so that every window without one of its own carries it (the main
// window, and with it the notification area's icon, the dialogs, the browser windows, the message boxes).
void useProgramIcon();

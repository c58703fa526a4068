#pragma once

class QWidget;

// Keeps a window above all others (or not). The window keeps its place and size and is shown.
// Nothing changes when the window already has the wanted state, so a dialog may call this from its
// activation without starting a loop of hides and shows.
void Set_Topmost(QWidget *window, bool onTop);

// Gives the main window a taskbar button, or takes it away (a window without one is a tool window
// to the window manager). The window is hidden and shown again, keeping its place and size.
void Set_Taskbar_Button(QWidget *mainWindow, bool show);

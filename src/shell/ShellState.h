#pragma once
#include <QString>

// The main window's own program-wide values: start-up markers, the automatic-refresh count-down,
// the clock label's format and the exit switches. Owned by AppCore next to AppState.
struct ShellState
{
    // Start-up.
    QString CmdLine;             // the program's arguments as one line
    bool FirstRun = false;       // first start for this user: the first tick runs the first-run wizard
    bool StartupPending = false; // the first tick does the start-up duties

    // The one-second tick.
    int TZCheckTicks = 0;         // ticks since the last time-zone check
    QString ClockFormat = QStringLiteral("h:mm:ss am/pm"); // the clock label's format

    // Automatic refresh.
    int AutoUpdateMins = 0;  // minutes between automatic refreshes; 0 off
    int UpdateCountdown = 0; // seconds until the next one
    bool CountdownBlink = false;

    // Switches read by the main window.
    bool AutoAddOn = false;
    int KeyShift = 0; // last key's modifiers: 1 Shift, 2 Ctrl, 4 Alt (summed); 0 after release
    bool ShutdownInProgress = false; // the program ends the run itself: ask nothing on exit
    bool SkipExitCheck = false;      // the uninstall ends the run: ask nothing on exit
};

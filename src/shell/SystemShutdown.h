#pragma once
#include <QString>

#include <QCoro/QCoroTask>

struct AppState;
struct ShellState;
class Questions;

// Switching the computer off once the program's work is done, through logind on the system bus
// (org.freedesktop.login1). logind and polkit decide: the program first asks whether the action is
// allowed (CanPowerOff / CanReboot), then whether an inhibitor blocks it, and only then asks for it.
// A refusal, a blocking inhibitor or a failed call is reported, never taken as done. The bus can be
// another one than the system bus (QUILLON_LOGIND_BUS=<D-Bus address>, or the constructor), which is
// how the tests point it at a mock logind on a private bus.
class ExitWindows
{
public:
    // busAddress: the D-Bus address of the bus logind is on; empty: QUILLON_LOGIND_BUS, else the system bus.
    explicit ExitWindows(QString busAddress = {});
    ~ExitWindows();

    enum class Result {
        Requested, // logind took the request
        Refused,   // logind answers that the action is not allowed ("no", "na")
        Inhibited, // an inhibitor blocks the shutdown
        Failed,    // no logind, or the call failed
        NoAction,  // a mode that does nothing
    };
    struct Outcome
    {
        Result result = Result::NoAction;
        QString detail; // what logind answered, for the status line and the log
    };

    // Mode 0 ends the session, 1 and 8 switch off, 2 restarts; any other mode does nothing.
    QCoro::Task<Outcome> ShutDownWin(int Mode);

private:
    QString m_connectionName;
};

// The count-down box "Warning! Windows Will Shutdown In:" (20 s, OK and Cancel); OK or the end of the
// count-down switch the computer off, Cancel leaves everything running. The outcome is in the status
// line and the log; ShutdownInProgress stays set only while the shutdown is really under way.
QCoro::Task<ExitWindows::Outcome> Shutdown_Countdown(AppState &state, ShellState &shell, Questions &questions,
                                                     QString busAddress = {});

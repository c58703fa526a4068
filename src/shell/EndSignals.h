#pragma once
#include <QObject>
#include <QString>

#include <chrono>

class Clock;
class QSocketNotifier;

// The signals that ask a desktop program to end: SIGTERM (a logout, a shutdown, `kill`), SIGHUP (the
// terminal it was started from closed) and SIGINT (Ctrl+C). Each ends the run the way File > Exit
// does, without its question: the handler only writes the signal's number into a pipe of its own (all
// a handler may safely do), and the main thread hears of it on its next turn through a socket notifier
// on the pipe's other end (endRequested).
//
// Which later signal ends the process at once, by the signal's own default action, whatever the main
// thread is doing meanwhile: a repeat of one already received (a second Ctrl+C), or any of them once
// Grace has passed since the first. Another one within the grace joins the exit under way: systemd stops a
// session's scope with SIGTERM and SIGHUP together, and that must not cut the exit's saves short.
//
// The exit itself has a deadline (ExitDeadline, well under the 90 s after which systemd kills what is
// left): it starts with the first signal, or when the main thread calls startExitDeadline() as the
// run's end begins, and runs on a thread of its own. When it passes, the process ends with what is on
// disk by then, status 1, after the line DeadlineLog was appended to the operation log (when it takes
// it without waiting) and written to the error output. That line is made ready as bytes when the object
// is made, and dated with the C library alone, on the program clock (followClock) as the log's lines are: the deadline may pass after main() has returned and the
// static destructors (Qt's too) have run, and its thread touches nothing they destroy.
//
// One object at a time; its handlers stay installed to the end of the process once it was made, so
// that a signal that comes while the run winds down (after this object is gone) is still a first one
// that changes nothing, and a later one still ends it. Once started, the deadline counts until the
// process has ended, whatever holds it up after the run (the object's end, the application's end, a
// thread it waits for).
class EndSignals : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds Grace{3};
    static constexpr std::chrono::seconds ExitDeadline{30};
    static const QString DeadlineLog;

    // logPath: the operation log the deadline's line is appended to.
    explicit EndSignals(const QString &logPath, QObject *parent = nullptr);
    ~EndSignals() override;

    // The deadline's line is dated on this clock (the system time until it is given): its time now, and
    // again each time it is set (Clock::changed, which this takes). The clock must outlive the run's
    // use of it; the line keeps only a number.
    static void followClock(Clock &clock);
    // The first of the signals received, 0 while none came.
    static int received();
    // Starts the exit's deadline unless it runs already; nothing without an EndSignals object.
    static void startExitDeadline();
    // What is left of the exit's deadline, counted from the first signal or the first
    // startExitDeadline() (ExitDeadline while neither came, or without an EndSignals object; never
    // below zero).
    static std::chrono::milliseconds exitTimeLeft();
    // The last step of main(), once every part of the run is gone and before the application object
    // goes: the aside threads end. A job still running on one of them (a long page reading whose
    // result nobody waits for any more) doesn't keep the process: it ends here with status, without
    // the static destructors that job may still be using. Returns status when none runs.
    static int endProcess(int status);

signals:
    // The first of the signals came (its number); later ones never reach the main thread.
    void endRequested(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    bool m_told = false;
};

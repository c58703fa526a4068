#pragma once
#include <QObject>

class QSocketNotifier;

// The signals that ask a desktop program to end: SIGTERM (a logout, a shutdown, `kill`), SIGHUP (the
// terminal it was started from closed) and SIGINT (Ctrl+C). Each ends the run the way File > Exit
// does, without its question: the handler only writes the signal's number into a pipe of its own (all
// a handler may safely do), and the main thread hears of it on its next turn through a socket notifier
// on the pipe's other end (endRequested). A second of these signals ends the process at once by the
// signal's own default action, whatever the main thread is doing meanwhile (blocked in a long step,
// or still on its way out).
//
// One object at a time; its handlers stay installed to the end of the process once it was made, so
// that a signal that comes while the run winds down (after this object is gone) is still a first one
// that changes nothing, and a second one still ends it.
class EndSignals : public QObject
{
    Q_OBJECT
public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;

    // The first of the signals received, 0 while none came.
    static int received();

signals:
    // The first of the signals came (its number); later ones never reach the main thread.
    void endRequested(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    bool m_told = false;
};

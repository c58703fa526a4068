#pragma once
#include "common/InstanceSocket.h"

#include <QCoro/QCoroTask>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

struct Paths;

// One running program per profile. The first start holds a lock file in the profile's private system
// folder (so one profile has one program, whichever session or runtime folder it was started from) and
// listens on a local socket in the user's runtime folder; a later start finds the lock taken, asks the
// running program over the socket to show its window, and ends without touching settings or logs.
// The socket's folder must be the user's own (InstanceSocket::ownFolderProblem): a start that finds it
// otherwise refuses to run rather than leave hand-overs to whoever owns it.
//
// The socket also takes hand-over texts (the browser extension's companion writes them; a clipboard
// can't carry them reliably on X11 or Wayland). Each connection carries one request line:
//   "SHOW\n"           answered "OK\n"; showRequested() is emitted;
//   "ADD <n>\n" + n bytes of UTF-8 text (n decimal digits, at most MaxHandOverBytes)
//   "ADD <n> <a>\n" + the n bytes of text + a bytes of UTF-8 page address (at most MaxAddressBytes)
//                      answered "OK\n" once the hand-over taker has taken the text, "NO\n" when it
//                      was not taken: the taker left it (not a hand-over of the browser's), a number
//                      hand-over that names no item number (ClipboardIntake::namesNoItemNumber: the
//                      taker is not asked), n or a not a number or too large, the bytes not UTF-8, or
//                      fewer than n + a bytes within handOverTimeoutMs.
// A connection that sends no request line within requestTimeoutMs is closed, and at most maxConnections
// are served at once: further ones are closed at once, so idle connections can't use up the program's
// files.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The user's runtime folder, where the socket is.
    static QString runtimeDir();
    // The instance's name for a profile: programs with different data folders run side by side.
    static QString instanceName(const Paths &paths);
    // The profile's lock.
    static QString lockFile(const Paths &paths);

    SingleInstance(const QString &lockFile, const QString &runtimeDir, const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Start {
        First,   // this start holds the profile; problem() says when its socket could not be opened
        Second,  // another start holds the profile
        Refused, // nothing may run (problem() says why): the socket's folder is not the user's own, the
                 // lock can't be created (a read-only profile, a full disk), or a lock left by a process
                 // that has ended can't be cleared
    };
    // Takes the lock and starts listening.
    Start acquire();
    // Why the last acquire refused, or why its socket does not listen; empty when all is well.
    QString problem() const { return m_problem; }
    // The process that holds the profile, for a second start (0 when unknown).
    qint64 holder() const;
    // For a later start: asks the running program to show its window. Waits up to waitMs for it to
    // listen (it may still be starting) and to confirm, with the event loop running. True when it
    // confirmed.
    QCoro::Task<bool> askFirstToShow(int waitMs = 2000);

    QString lockPath() const { return m_lockPath; }
    QString socketPath() const { return InstanceSocket::socketPath(m_dir, m_name); }

    // The request and its answer on the socket.
    static inline const QByteArray ShowRequest = QByteArrayLiteral("SHOW\n");
    static inline const QByteArray ShowAnswer = QByteArrayLiteral("OK\n");
    static inline const QByteArray AddRequest = InstanceSocket::AddCommand;
    static inline const QByteArray RefusedAnswer = InstanceSocket::AddRefused;
    static constexpr qint64 MaxHandOverBytes = InstanceSocket::MaxAddBytes;

    // Takes a hand-over text with the address of the page it came from ("" when the sender named
    // none); true when it took the text. Called as the last byte arrives; its answer is the sender's.
    // Without one, no hand-over is taken.
    using HandOverTaker = std::function<bool(const QString &text, const QString &address)>;
    void setHandOverTaker(HandOverTaker taker) { m_taker = std::move(taker); }

    // How long a hand-over's bytes may take to arrive.
    int handOverTimeoutMs = 10000;
    // How long a connection may take to send its request line, and how many are served at once.
    int requestTimeoutMs = 5000;
    int maxConnections = 32;

signals:
    // A later start asked to see the window.
    void showRequested();

private:
    void onConnection();
    class Request;

    QString m_lockPath;
    QString m_dir;
    QString m_name;
    QString m_problem;
    HandOverTaker m_taker;
    int m_connections = 0;
    QLockFile m_lock;
    QLocalServer m_server;
};

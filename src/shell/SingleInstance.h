#pragma once
#include "common/InstanceSocket.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

struct Paths;

// One running program per user and profile. The first start holds a lock file in the user's runtime
// folder and listens on a local socket beside it; a later start finds the lock taken, asks the running
// program over the socket to show its window, and ends without touching settings or logs.
//
// The socket also takes hand-over texts (the browser extension's companion writes them; a clipboard
// can't carry them reliably on X11 or Wayland). Each connection carries one request line:
//   "SHOW\n"           answered "OK\n"; showRequested() is emitted;
//   "ADD <n>\n" + n bytes of UTF-8 text (n decimal digits, at most MaxHandOverBytes)
//   "ADD <n> <a>\n" + the n bytes of text + a bytes of UTF-8 page address (at most MaxAddressBytes)
//                      answered "OK\n" once the text has been handed on (handOverReceived()), "NO\n"
//                      when refused: n or a not a number or too large, the bytes not UTF-8, or fewer
//                      than n + a bytes within handOverTimeoutMs.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The user's runtime folder ($XDG_RUNTIME_DIR).
    static QString runtimeDir();
    // The instance's name for a profile: programs with different data folders run side by side.
    static QString instanceName(const Paths &paths);

    SingleInstance(const QString &runtimeDir, const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening. False when another start holds the lock.
    bool acquire();
    // For a later start: asks the running program to show its window. Waits up to waitMs for it to
    // listen (it may still be starting) and to confirm. True when it confirmed.
    bool askFirstToShow(int waitMs = 2000);

    QString lockPath() const { return m_dir + QLatin1Char('/') + m_name + QStringLiteral(".lock"); }
    QString socketPath() const { return InstanceSocket::socketPath(m_dir, m_name); }

    // The request and its answer on the socket.
    static inline const QByteArray ShowRequest = QByteArrayLiteral("SHOW\n");
    static inline const QByteArray ShowAnswer = QByteArrayLiteral("OK\n");
    static inline const QByteArray AddRequest = InstanceSocket::AddCommand;
    static inline const QByteArray RefusedAnswer = InstanceSocket::AddRefused;
    static constexpr qint64 MaxHandOverBytes = InstanceSocket::MaxAddBytes;

    // How long a hand-over's bytes may take to arrive.
    int handOverTimeoutMs = 10000;

signals:
    // A later start asked to see the window.
    void showRequested();
    // A hand-over text arrived on the socket, with the address of the page it came from ("" when the
    // sender named none).
    void handOverReceived(const QString &text, const QString &address);

private:
    void onConnection();
    class Request;

    QString m_dir;
    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
};

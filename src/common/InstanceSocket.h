#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <QCoro/QCoroTask>

class QLocalSocket;

struct Paths;

// Where the running program of a profile listens, and what a browser hand-over says there. The program
// (shell/SingleInstance) and the browser's companion host both find the socket through these functions,
// so the two can never disagree on the place.
namespace InstanceSocket {

// The folder of the sockets: $XDG_RUNTIME_DIR, or without it a folder of the user's own in the temporary
// folder ("quillon-<uid>"). Whatever it is, it must be the user's alone (ownFolderProblem).
QString runtimeDir();
// The instance's name for a profile: programs with different data folders run side by side.
QString instanceName(const Paths &paths);
// The socket in a folder for an instance name, and the one of a profile in the runtime folder.
QString socketPath(const QString &dir, const QString &name);
QString socketPath(const Paths &paths);

// Why a socket folder can't be trusted with the program's socket: not a folder (a link counts as none),
// owned by another user, or writable by others (who could put their own socket in its place). Empty
// when it is the user's own. With create, a missing folder is made, private to the user.
QString ownFolderProblem(const QString &dir, bool create);

// A hand-over: "ADD <n>\n" and then exactly n bytes of UTF-8 hand-over text; the program answers
// "OK\n" when it took the text and "NO\n" when it did not (a malformed request, or a text that is no
// hand-over of the browser's). A connection it closes without an answer did not hand anything over. A page carries the address the browser
// read it from: "ADD <n> <a>\n", the n bytes of text, then a bytes of UTF-8 address.
inline const QByteArray AddCommand = QByteArrayLiteral("ADD ");
inline const QByteArray AddTaken = QByteArrayLiteral("OK\n");
inline const QByteArray AddRefused = QByteArrayLiteral("NO\n");
// The longest hand-over text the program takes (a whole page with its title).
constexpr qint64 MaxAddBytes = 16 * 1024 * 1024;
// The longest page address that goes with it.
constexpr qint64 MaxAddressBytes = 64 * 1024;


// Connects socket to the program's socket at path, trying again until the deadline: a program still
// starting does not listen yet, and a socket nobody listens on fails at once. Awaits with the event
// loop running; true when connected.
QCoro::Task<bool> connectTo(QLocalSocket &socket, QString path, QDeadlineTimer deadline);
// The program's answer to a request written on socket: what arrived by its end of line, the connection's
// close or the deadline. The connection is closed after it.
QCoro::Task<QByteArray> answerOn(QLocalSocket &socket, QDeadlineTimer deadline);
} // namespace InstanceSocket

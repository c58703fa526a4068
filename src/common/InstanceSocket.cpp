/*
 * Works out the per-user folder and the per-profile name of the local socket where a running
 * program is reached, checks that the folder belongs to the user alone, and runs the client's side
 * of a request as coroutines. A caller connects with connectTo, which keeps retrying until it
 * connects or the deadline passes, writes its request, and then reads the one-line reply with
 * answerOn, which closes the connection. Both await SignalWait on the socket's signals, so the
 * event loop keeps running while they wait.
 */
#include "common/InstanceSocket.h"

#include "common/Paths.h"
#include "common/SignalWait.h"
#include "common/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>


#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceSocket {

QString runtimeDir()
{
    // Not QStandardPaths: without $XDG_RUNTIME_DIR it falls back to a shared temporary name that another
    // user can take first, and then answers with the bare temporary folder.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative $XDG_RUNTIME_DIR is ignored, just like a missing one.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    // The effective user id keeps users apart: for uid 1000 with a temporary folder of /tmp this
    // is "/tmp/quillon-1000".
    return QDir::tempPath() + QStringLiteral("/quillon-") + QString::number(::geteuid());
}

QString instanceName(const Paths &paths)
{
    // The absolute data folder is hashed, so the same folder reached through different relative
    // paths gives one name; 16 hex digits, the first 8 bytes of SHA-256, keep the name the same
    // length for any folder.
    const QByteArray key = QDir(paths.dataDir).absolutePath().toUtf8();
    return QStringLiteral("quillon-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

QString socketPath(const QString &dir, const QString &name)
{
    return dir + QLatin1Char('/') + name + QStringLiteral(".sock");
}

QString socketPath(const Paths &paths)
{
    return socketPath(runtimeDir(), instanceName(paths));
}

QString ownFolderProblem(const QString &dir, bool create)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st{};
    // lstat, not stat: a symbolic link is examined as itself, so it fails the folder test below.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || !create)
            return QStringLiteral("%1 can't be read (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        // Made private from the start: no moment in which another user could put a socket into it.
        if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return QStringLiteral("%1 can't be created (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        // The folder is examined again after being made, or after another process made it first
        // (EEXIST), so the same checks apply either way.
        if (::lstat(path.constData(), &st) != 0)
            return QStringLiteral("%1 can't be read (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(dir);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(dir);
    // Only write access for group or others is refused; read and search access do not count.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 is open to other users").arg(dir);
    return {};
}

QCoro::Task<bool> connectTo(QLocalSocket &socket, QString path, QDeadlineTimer deadline)
{
    while (true) {
        socket.connectToServer(path);
        // A connection under way (the program's queue of connections is full) is given a second at least.
        if (socket.state() == QLocalSocket::ConnectingState) {
            // The wait is the longer of one second and the time left: with 200 ms left it waits
            // 1000 ms, so it can run past the deadline.
            const std::chrono::milliseconds atLeastASecond(qMax<qint64>(1000, deadline.remainingTime()));
            SignalWait connecting;
            connecting.on(&socket, &QLocalSocket::connected)
                .on(&socket, &QLocalSocket::errorOccurred)
                .on(&socket, &QLocalSocket::disconnected);
            co_await connecting.until(atLeastASecond);
        }
        if (socket.state() == QLocalSocket::ConnectedState)
            co_return true;
        // Abort resets the socket, so the next connectToServer starts from an unconnected state.
        socket.abort();
        if (deadline.hasExpired())
            co_return false;
        // The pause between tries is 50 ms at most, and shorter when less time is left.
        co_await pauseMs(int(qMin<qint64>(50, deadline.remainingTime())));
    }
}

QCoro::Task<QByteArray> answerOn(QLocalSocket &socket, QDeadlineTimer deadline)
{
    QByteArray answer;
    SignalWait readable;
    readable.on(&socket, &QLocalSocket::readyRead)
        .on(&socket, &QLocalSocket::disconnected)
        .on(&socket, &QLocalSocket::errorOccurred);
    // Reading stops at the first LF, at the deadline, or once the socket is no longer connected.
    while (!answer.contains('\n') && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState) {
        answer += socket.readAll();
        if (answer.contains('\n'))
            break;
        // At least 1 ms, so the wait is never asked for with no time at all.
        const std::chrono::milliseconds remaining(qMax<qint64>(1, deadline.remainingTime()));
        co_await readable.until(remaining);
    }
    // Picks up bytes that arrived together with the close or after the last wait; the answer may
    // hold more than the first line.
    answer += socket.readAll();
    socket.disconnectFromServer();
    co_return answer;
}

} // namespace InstanceSocket

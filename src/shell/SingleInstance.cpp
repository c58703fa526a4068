#include "shell/SingleInstance.h"

#include "common/InstanceSocket.h"
#include "common/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

QString SingleInstance::runtimeDir()
{
    return InstanceSocket::runtimeDir();
}

QString SingleInstance::instanceName(const Paths &paths)
{
    return InstanceSocket::instanceName(paths);
}

SingleInstance::SingleInstance(const QString &runtimeDir, const QString &name, QObject *parent)
    : QObject(parent), m_dir(runtimeDir), m_name(name), m_lock(lockPath())
{
    // The lock is held for the whole run; only a lock whose process is gone counts as stale.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

bool SingleInstance::acquire()
{
    QDir().mkpath(m_dir);
    if (!m_lock.tryLock(0) && m_lock.error() == QLockFile::LockFailedError)
        return false;
    // Holding the lock, any socket left behind belongs to a start that is gone.
    QLocalServer::removeServer(socketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(socketPath());
    return true;
}

bool SingleInstance::askFirstToShow(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer == ShowAnswer;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A request is one short line; anything longer is not ours.
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            if (line == ShowRequest) {
                socket->write(ShowAnswer);
                socket->flush();
                emit showRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

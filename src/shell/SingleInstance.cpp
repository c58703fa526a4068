#include "shell/SingleInstance.h"

#include "common/InstanceSocket.h"
#include "common/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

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

// Waits on the socket on purpose: this runs only in a second start that found the program already
// running, before its event loop exists, with no window, list or bid of its own. The process is there
// to ask and end, so a wait here holds nothing of the running program's (which answers from its own
// event loop, Request below); the deadline bounds it.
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

// One connection's request: its line, then for a hand-over the text's bytes, with a deadline.
class SingleInstance::Request : public QObject
{
public:
    Request(SingleInstance &owner, QLocalSocket *socket) : QObject(socket), m_owner(owner), m_socket(socket)
    {
        connect(socket, &QLocalSocket::readyRead, this, &Request::read);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { answer(RefusedAnswer); });
    }

private:
    void read()
    {
        if (m_done)
            return;
        if (m_expected < 0) {
            if (!m_socket->canReadLine()) {
                // A request line is short; anything longer is not ours.
                if (m_socket->bytesAvailable() > 64)
                    m_socket->abort();
                return;
            }
            const QByteArray line = m_socket->readLine();
            if (line == ShowRequest) {
                answer(ShowAnswer);
                emit m_owner.showRequested();
                return;
            }
            if (!line.startsWith(AddRequest) || !line.endsWith('\n')) {
                m_done = true;
                m_socket->disconnectFromServer();
                return;
            }
            // The text's length, and the page address's after a blank.
            const QList<QByteArray> counts = line.mid(AddRequest.size(), line.size() - AddRequest.size() - 1).split(' ');
            const auto number = [](const QByteArray &count) -> qint64 {
                bool ok = !count.isEmpty() && count.size() <= 9;
                for (const char c : count)
                    ok = ok && c >= '0' && c <= '9';
                return ok ? count.toLongLong() : -1;
            };
            const qint64 n = number(counts.value(0));
            const qint64 a = counts.size() == 2 ? number(counts.value(1)) : counts.size() == 1 ? 0 : -1;
            if (n < 0 || n > MaxHandOverBytes || a < 0 || a > InstanceSocket::MaxAddressBytes) {
                answer(RefusedAnswer);
                return;
            }
            m_expected = n;
            m_addressBytes = a;
            m_deadline.start(m_owner.handOverTimeoutMs);
        }
        m_text += m_socket->read(m_expected + m_addressBytes - m_text.size());
        if (m_text.size() < m_expected + m_addressBytes)
            return;
        m_deadline.stop();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(m_text.left(m_expected));
        QStringDecoder addressUtf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString address = addressUtf8.decode(m_text.mid(m_expected));
        if (utf8.hasError() || addressUtf8.hasError()) {
            answer(RefusedAnswer);
            return;
        }
        // Answered once the intake has the text, so the sender knows it can let go of it.
        emit m_owner.handOverReceived(text, address);
        answer(ShowAnswer);
    }

    void answer(const QByteArray &reply)
    {
        m_done = true;
        m_deadline.stop();
        m_socket->write(reply);
        m_socket->flush();
        m_socket->disconnectFromServer();
    }

    SingleInstance &m_owner;
    QLocalSocket *m_socket;
    QTimer m_deadline;
    QByteArray m_text;
    qint64 m_expected = -1; // bytes of the hand-over text; -1 until the request line is read
    qint64 m_addressBytes = 0; // bytes of the page address after it
    bool m_done = false;
};

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        new Request(*this, socket);
    }
}

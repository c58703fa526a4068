#include "shell/SingleInstance.h"

#include "common/FileWrite.h"
#include "common/InstanceSocket.h"
#include "common/Paths.h"
#include "shell/ClipboardIntake.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

QString SingleInstance::runtimeDir()
{
    return InstanceSocket::runtimeDir();
}

QString SingleInstance::instanceName(const Paths &paths)
{
    return InstanceSocket::instanceName(paths);
}

QString SingleInstance::lockFile(const Paths &paths)
{
    return paths.system(QStringLiteral("quillon.lock"));
}

SingleInstance::SingleInstance(const QString &lockFile, const QString &runtimeDir, const QString &name,
                               QObject *parent)
    : QObject(parent), m_lockPath(lockFile), m_dir(runtimeDir), m_name(name), m_lock(lockFile)
{
    // The lock is held for the whole run; only a lock whose process is gone counts as stale.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

namespace {
// Why nothing can be written in a folder (or the nearest of its parents that exists), as far as the
// system tells: the reason and what the user can do.
std::pair<QString, QString> unwritableFolder(const QString &folder)
{
    QString dir = folder;
    while (!QFileInfo(dir).isDir() && QFileInfo(dir).absolutePath() != dir)
        dir = QFileInfo(dir).absolutePath();
    const QByteArray native = QFile::encodeName(dir);
    struct statvfs fs {};
    if (::statvfs(native.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY)
            return {QStringLiteral("the file system of %1 is read-only").arg(dir),
                    QStringLiteral("Start Quillon once that file system can be written again.")};
        if (fs.f_bavail == 0 || (fs.f_favail == 0 && fs.f_files != 0))
            return {QStringLiteral("the disk that holds %1 is full").arg(dir),
                    QStringLiteral("Make room on that disk and start Quillon again.")};
    }
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return {QStringLiteral("%1 can't be written to (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno))),
                QStringLiteral("Give yourself write access to that folder and start Quillon again.")};
    return {QStringLiteral("the file could not be written in %1").arg(dir),
            QStringLiteral("Check that folder and its disk, and start Quillon again.")};
}

// The process that left a lock behind when it is known to have ended: the lock names this computer and a
// process that no longer runs (or a number that another program has taken since). 0 when the holder
// may still run or is unknown.
qint64 endedHolder(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return 0;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return 0;
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH)
        return pid;
    // The number taken by another program since, as the lock itself judges it: the running program is not
    // the one the lock names (a program replaced on disk while it runs is still that one).
    char exe[4096];
    const ssize_t size = ::readlink(QByteArray("/proc/" + QByteArray::number(pid) + "/exe").constData(), exe, sizeof exe);
    if (size <= 0 || size == ssize_t(sizeof exe))
        return 0;
    QByteArray running(exe, size);
    if (running.endsWith(" (deleted)"))
        running.chop(10);
    // The lock names the program by its file name.
    return QFileInfo(QFile::decodeName(running)).fileName() != QFileInfo(app).fileName() ? pid : 0;
}
} // namespace

SingleInstance::Start SingleInstance::acquire()
{
    m_problem.clear();
    const QString lockDir = QFileInfo(m_lockPath).absolutePath();
    // Made before the profile's other folders, parents included (~/.local/state and ~/.local on a fresh
    // account): each one the user's alone whatever the umask.
    makePrivateFolder(lockDir);
    // A lock left by a program that ended is cleared by the lock itself; the second try covers a holder
    // that ended between the first try and the look at who holds it.
    for (int attempt = 0; !m_lock.tryLock(0); ++attempt) {
        if (m_lock.error() != QLockFile::LockFailedError) {
            // Without its lock nothing would stop a second start from running on this profile as well, and
            // both would bid: this start doesn't run.
            const auto [why, remedy] = unwritableFolder(lockDir);
            m_problem = QStringLiteral("Quillon can't create its lock %1: %2. Without it a second start could run "
                                       "on the same profile and bid as well, so Quillon does not start. %3")
                            .arg(m_lockPath, why, remedy);
            return Start::Refused;
        }
        const qint64 ended = endedHolder(m_lock);
        if (ended == 0)
            return Start::Second;
        if (attempt > 0) {
            const auto [why, remedy] = unwritableFolder(lockDir);
            m_problem = QStringLiteral("Quillon's lock %1 is stale: process %2, which held it, has ended, but the lock "
                                       "can't be cleared because %3. %4")
                            .arg(m_lockPath)
                            .arg(ended)
                            .arg(why, remedy);
            return Start::Refused;
        }
    }
    if (const QString why = InstanceSocket::ownFolderProblem(m_dir, true); !why.isEmpty()) {
        m_lock.unlock();
        m_problem = QStringLiteral("Quillon can't open its instance socket: %1. Remove that folder, or set "
                                   "XDG_RUNTIME_DIR to a folder of your own, and start Quillon again.")
                        .arg(why);
        return Start::Refused;
    }
    // Holding the lock, any socket left behind belongs to a start that is gone.
    QLocalServer::removeServer(socketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(socketPath()))
        m_problem = QStringLiteral("Quillon could not listen on %1 (%2): items handed over from the web browser "
                                   "can't reach it, and a second start can't bring its window forward.")
                        .arg(socketPath(), m_server.errorString());
    return Start::First;
}

qint64 SingleInstance::holder() const
{
    qint64 pid = 0;
    QString host;
    QString app;
    return m_lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QCoro::Task<bool> SingleInstance::askFirstToShow(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    const bool connected = co_await InstanceSocket::connectTo(socket, socketPath(), deadline);
    if (!connected)
        co_return false;
    // Written out while the answer is awaited.
    socket.write(ShowRequest);
    const QByteArray answer = co_await InstanceSocket::answerOn(socket, deadline);
    co_return answer == ShowAnswer;
}

// One connection's request: its line, then for a hand-over the text's bytes, with a deadline.
class SingleInstance::Request : public QObject
{
public:
    Request(SingleInstance &owner, QLocalSocket *socket) : QObject(socket), m_owner(owner), m_socket(socket)
    {
        ++m_owner.m_connections;
        connect(socket, &QLocalSocket::readyRead, this, &Request::read);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_expected < 0) {
                // No request line in time: not a peer of ours, or one that hung.
                m_done = true;
                m_socket->abort();
                m_socket->deleteLater();
                return;
            }
            answer(RefusedAnswer);
        });
        m_deadline.start(m_owner.requestTimeoutMs);
    }
    ~Request() override { --m_owner.m_connections; }

private:
    void read()
    {
        if (m_done)
            return;
        if (m_expected < 0) {
            if (!m_socket->canReadLine()) {
                // A request line is short; anything longer is not ours.
                if (m_socket->bytesAvailable() > 64) {
                    m_done = true;
                    m_socket->abort();
                    m_socket->deleteLater();
                }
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
        // A number hand-over without an item number would add nothing: the browser is told so.
        if (ClipboardIntake::namesNoItemNumber(text)) {
            answer(RefusedAnswer);
            return;
        }
        // Answered once the intake has the text, so the sender knows it can let go of it; a text it
        // leaves is said to be refused, never taken.
        const bool taken = m_owner.m_taker && m_owner.m_taker(text, address);
        answer(taken ? ShowAnswer : RefusedAnswer);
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
        if (m_connections >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Request(*this, socket);
    }
}

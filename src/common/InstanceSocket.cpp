#include "common/InstanceSocket.h"

#include "common/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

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
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::tempPath() + QStringLiteral("/quillon-") + QString::number(::geteuid());
}

QString instanceName(const Paths &paths)
{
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
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || !create)
            return QStringLiteral("%1 can't be read (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        // Made private from the start: no moment in which another user could put a socket into it.
        if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return QStringLiteral("%1 can't be created (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(path.constData(), &st) != 0)
            return QStringLiteral("%1 can't be read (%2)").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(dir);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(dir);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 is open to other users").arg(dir);
    return {};
}

} // namespace InstanceSocket

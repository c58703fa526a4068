#include "common/InstanceSocket.h"

#include "common/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

namespace InstanceSocket {

QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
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

} // namespace InstanceSocket

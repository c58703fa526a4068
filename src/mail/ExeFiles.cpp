/*
 * Gives the path an ini file lists for a name, and starts such a path. The ini file is read only
 * when stat shows a regular file owned by the current user with no group or other write bit. An
 * executable file is started directly, and anything else goes through xdg-open.
 */
#include "mail/ExeFiles.h"

#include "common/IniFile.h"

#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace ExeFiles {

namespace {
// Owned by the user and writable by nobody else (a link is judged by the file it names).
bool trusted(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

QString allowedPath(const QString &iniPath, const QString &name, Lookup &lookup)
{
    // Every early empty return reports NotListed unless a later step changes it, so an empty name
    // or a missing ini file counts as not listed.
    lookup = Lookup::NotListed;
    if (name.isEmpty() || !QFileInfo::exists(iniPath))
        return {};
    if (!trusted(iniPath)) {
        lookup = Lookup::NotTrusted;
        return {};
    }
    IniFile ini(iniPath);
    ini.reload();
    const QString path = ini.value(QStringLiteral("ALLOW EXE"), name).trimmed();
    if (path.isEmpty())
        return {};
    lookup = Lookup::Found;
    return path;
}

bool open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.exists())
        return false;
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(path, {});
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace ExeFiles

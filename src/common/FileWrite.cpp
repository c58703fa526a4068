#include "common/FileWrite.h"

#include "common/Win1252.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CommitGate::CommitGate(std::function<void()> beforeReplace)
    : m_beforeReplace(std::move(beforeReplace))
{
}

bool CommitGate::pass(const std::function<bool()> &replace)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_shut)
            return false;
        m_passing = true;
    }
    // Outside the lock: the replacing waits for the disk, and whoever shuts the gate must not.
    if (m_beforeReplace)
        m_beforeReplace();
    const bool landed = replace();
    const std::lock_guard lock(m_lock);
    m_passing = false;
    m_landed = landed;
    return landed;
}

CommitGate::Outcome CommitGate::shut()
{
    const std::lock_guard lock(m_lock);
    m_shut = true;
    if (m_passing)
        return Outcome::Landing;
    return m_landed ? Outcome::Landed : Outcome::KeptOut;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error, FileAccess access, CommitGate *gate)
{
    // Unbuffered: a buffered QSaveFile can commit a file that a short write cut off without noticing;
    // written straight through, a short write shows in the count and the old file stays.
    QSaveFile out(path);
    // The new copy takes the older file's modes when it opens, or the umask's: a private or read-only
    // file's are set before a byte of it is written, and the rename carries them.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || (access == FileAccess::Private && !out.setPermissions(PrivateFileModes))
        || (access == FileAccess::SharedReadOnly
            && !out.setPermissions(out.permissions() & ~(QFile::WriteGroup | QFile::WriteOther)))) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    qint64 written = out.write(bytes);
    // A write cut short (a full disk, the file size limit) keeps no cause: the rest is written once more,
    // which either goes on or fails at once with the system's reason.
    while (written >= 0 && written < bytes.size()) {
        const qint64 more = out.write(bytes.constData() + written, bytes.size() - written);
        if (more <= 0)
            break;
        written += more;
    }
    // With a gate, the bytes go to the disk before it: a disk slow to take them holds the write short of
    // the gate, where shutting it still keeps the file from landing; only the replacing is left after it.
    const bool whole = written == bytes.size();
    const int syncError = whole && gate && ::fdatasync(int(out.handle())) != 0 ? errno : 0;
    const auto replace = [&out] { return out.commit(); };
    if (whole && syncError == 0 && (gate ? gate->pass(replace) : replace()))
        return true;
    if (error)
        *error = written >= 0 && written < bytes.size()
                     ? QStringLiteral("only %1 of %2 bytes written (%3)").arg(written).arg(bytes.size()).arg(out.errorString())
                 : syncError != 0 ? qt_error_string(syncError)
                                  : out.errorString();
    out.cancelWriting();
    return false;
}

bool writeTextFile(const QString &path, const QString &text, CommitGate *gate)
{
    return writeWholeFile(path, Win1252::fromUnicode(text) + "\r\n", nullptr, FileAccess::Private, gate);
}

bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makePrivateFolder(parent))
        return false;
    // The umask can only take bits away from 0700.
    return ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), S_IRWXU) == 0 || errno == EEXIST;
}

namespace {
bool tightenOne(const QByteArray &path, bool followLink)
{
    struct stat st {};
    if ((followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
        return errno == ENOENT; // gone meanwhile
    if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
        return true;
    const mode_t mode = st.st_mode & 07777;
    const mode_t tight = mode & ~mode_t(S_IRWXG | S_IRWXO);
    return tight == mode || ::chmod(path.constData(), tight) == 0;
}
} // namespace

QStringList tightenFolder(const QString &folder)
{
    QStringList failed;
    // The folder itself may be a link the user made to where the profile really is.
    if (!tightenOne(QFile::encodeName(folder), true))
        failed.append(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!tightenOne(QFile::encodeName(path), false))
            failed.append(path);
    }
    return failed;
}

QStringList tightenFolderShallow(const QString &folder, const QStringList &ownSubfolders)
{
    QStringList failed;
    if (!tightenOne(QFile::encodeName(folder), true))
        failed.append(folder);
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(entry);
        if (!tightenOne(QFile::encodeName(path), false))
            failed.append(path);
    }
    for (const QString &sub : ownSubfolders) {
        const QString path = dir.filePath(sub);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            failed += tightenFolder(path);
    }
    return failed;
}

QStringList removeInterruptedSaves(const QString &folder, const std::function<bool(const QString &name)> &ours)
{
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z]{6}$"));
    QStringList removed;
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = temporary.match(entry);
        if (!m.hasMatch() || !ours(m.captured(1)))
            continue;
        const QString path = dir.filePath(entry);
        if (QFile::remove(path))
            removed.append(path);
    }
    return removed;
}

#include "updater/Updater.h"

#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/UpdateVerify.h"
#include "common/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <unistd.h>

namespace Updater {

namespace {

struct Staged
{
    QString target;
    QString temporary;
    QString kept; // the file it replaces, kept beside it until all are in place; "" when none
};

// Removes what the install left beside the files: the temporaries, and the kept old files once the
// new ones stand (or were put back).
void discard(const QList<Staged> &staged)
{
    for (const Staged &s : staged) {
        QFile::remove(s.temporary);
        if (!s.kept.isEmpty())
            QFile::remove(s.kept);
    }
}

// A second name for the file at target, beside it: a hard link costs nothing, a copy where the file
// system has none.
bool keep(const QString &target, const QString &kept)
{
    QFile::remove(kept);
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) == 0)
        return true;
    return QFileInfo(target).isFile() && QFile::copy(target, kept);
}

// The folders below the install folder that have to be made for path, outermost first.
QStringList missingFolders(const QString &path)
{
    QStringList missing;
    for (QString dir = QFileInfo(path).absolutePath(); !QFileInfo::exists(dir); dir = QFileInfo(dir).absolutePath())
        missing.prepend(dir);
    return missing;
}

} // namespace

bool Run::renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString historyEntry(const QString &version, const QDateTime &now)
{
    return (version.isEmpty() ? QStringLiteral("Update") : version) + QStringLiteral(" - ")
           + OpLog::generalDateTime(now.toLocalTime());
}

QString install(const Run &run, const QDateTime &now)
{
    IniFile settings(run.settingsFile);
    if (const QString why = UpdateVerify::checkStoredInfo(run.updateFolder, UpdateVerify::publicKey(settings));
        !why.isEmpty())
        return why;
    const UpdateVerify::Info info =
        UpdateVerify::Info::read(IniFile(run.updateFolder + QLatin1Char('/') + UpdateVerify::InfoFile));
    if (run.programVersion.isEmpty()) {
        const auto order = UpdateVerify::compareRelease(info, Product::Version, Product::Revision);
        if (!order || *order < 0)
            return UpdateVerify::checkNewer(info, Product::Version, Product::Revision);
    } else if (const QString why = UpdateVerify::checkNewer(info, run.programVersion, run.programRevision);
               !why.isEmpty()) {
        return why;
    }

    // Every file is checked, from the bytes that will be written, before the first is staged.
    QList<QByteArray> contents;
    QStringList targets;
    for (const UpdateVerify::FileEntry &e : info.files) {
        const QString source = UpdateVerify::confinedPath(run.updateFolder, e.FileName);
        const QString target = UpdateVerify::confinedPath(run.installFolder, e.FileName);
        if (source.isEmpty() || target.isEmpty())
            return QStringLiteral("the file name \"%1\" leaves its folder").arg(e.FileName);
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("the file \"%1\" can't be read").arg(e.FileName);
        const QByteArray bytes = f.readAll();
        if (bytes.size() != e.FileSize || e.sha256.size() != 64 || UpdateVerify::sha256Hex(bytes) != e.sha256)
            return QStringLiteral("the file \"%1\" is not the one the update information lists").arg(e.FileName);
        contents.append(bytes);
        targets.append(target);
    }

    QList<Staged> staged;
    QStringList madeFolders;
    // Everything the install made goes again: nothing of a failed install stays in the program's folder.
    const auto undo = [&] {
        discard(staged);
        for (auto it = madeFolders.crbegin(); it != madeFolders.crend(); ++it)
            QDir().rmdir(*it);
    };
    for (int i = 0; i < targets.size(); ++i) {
        const QString &target = targets.at(i);
        const QStringList missing = missingFolders(target);
        QDir().mkpath(QFileInfo(target).absolutePath());
        madeFolders += missing;
        Staged s{target, target + QStringLiteral(".quillon-update"), {}};
        QFile out(s.temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(contents.at(i)) != contents.at(i).size()
            || !out.flush()) {
            out.close();
            QFile::remove(s.temporary);
            undo();
            return QStringLiteral("\"%1\" can't be written").arg(target);
        }
        out.close();
        // A file that replaces one keeps its permissions (the program stays runnable).
        if (QFileInfo::exists(target))
            QFile::setPermissions(s.temporary, QFileInfo(target).permissions());
        staged.append(s);
    }
    // The way back: every file that will be replaced is kept before the first is.
    for (Staged &s : staged) {
        if (!QFileInfo::exists(s.target) && !QFileInfo(s.target).isSymLink())
            continue;
        const QString kept = s.target + QStringLiteral(".quillon-old");
        if (!keep(s.target, kept)) {
            undo();
            return QStringLiteral("\"%1\" can't be kept to put back").arg(s.target);
        }
        s.kept = kept;
    }
    for (int i = 0; i < staged.size(); ++i) {
        if (run.replace(staged.at(i).temporary, staged.at(i).target))
            continue;
        QString why = QStringLiteral("\"%1\" can't be replaced").arg(staged.at(i).target);
        // Back to the files as they were, the last replaced first.
        QStringList stranded;
        for (int j = i - 1; j >= 0; --j) {
            const Staged &back = staged.at(j);
            if (back.kept.isEmpty() ? QFile::remove(back.target) : Run::renameOver(back.kept, back.target))
                continue;
            stranded.append(back.target);
            // Its old file stays where it was kept, for the user to put back.
            staged[j].kept.clear();
        }
        undo();
        if (!stranded.isEmpty())
            why += QStringLiteral("; not put back: ") + stranded.join(QStringLiteral(", "));
        return why;
    }
    discard(staged);

    Keys::Options::UpdateStatus.set(settings, 1);
    QString history = Keys::Options::UpdateHistory.get(settings);
    if (!history.isEmpty())
        history += QLatin1Char(';');
    Keys::Options::UpdateHistory.set(settings, history + historyEntry(info.Version, now));

    QString notes = QStringLiteral("Quillon II ") + info.Version + CrLf + CrLf;
    if (!info.Description.isEmpty())
        notes += info.Description + CrLf + CrLf;
    notes += QStringLiteral("Files updated:");
    for (const UpdateVerify::FileEntry &e : info.files)
        notes += CrLf + QStringLiteral("  ") + e.FileName;
    writeTextFile(run.dataFolder + QStringLiteral("/UpdateSynop.txt"), notes);
    return {};
}

} // namespace Updater

#include "updater/Updater.h"

#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/UpdateVerify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace Updater {

namespace {

struct Staged
{
    QString target;
    QString temporary;
};

void discard(const QList<Staged> &staged)
{
    for (const Staged &s : staged)
        QFile::remove(s.temporary);
}

} // namespace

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
    for (int i = 0; i < targets.size(); ++i) {
        const QString &target = targets.at(i);
        QDir().mkpath(QFileInfo(target).absolutePath());
        Staged s{target, target + QStringLiteral(".quillon-update")};
        QFile out(s.temporary);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(contents.at(i)) != contents.at(i).size()
            || !out.flush()) {
            out.close();
            QFile::remove(s.temporary);
            discard(staged);
            return QStringLiteral("\"%1\" can't be written").arg(target);
        }
        out.close();
        // A file that replaces one keeps its permissions (the program stays runnable).
        if (QFileInfo::exists(target))
            QFile::setPermissions(s.temporary, QFileInfo(target).permissions());
        staged.append(s);
    }
    for (const Staged &s : staged) {
        if (::rename(QFile::encodeName(s.temporary).constData(), QFile::encodeName(s.target).constData()) != 0) {
            discard(staged);
            return QStringLiteral("\"%1\" can't be replaced").arg(s.target);
        }
    }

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

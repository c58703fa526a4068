/*
 * Works out where a profile's files live and keeps its folders private. forHome puts the data,
 * system and settings locations under one folder and records that folder in home. fromEnvironment
 * picks --home, then QUILLON_HOME, then the XDG folders, and in the XDG case home stays empty.
 * folders reduces the three locations to roots that do not lie inside one another. tighten walks
 * those roots, or for a --home profile only that folder and its named subfolders.
 */
#include "common/Paths.h"

#include "common/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {
// Prefers ../share/quillon beside the executable when it exists, else the source tree's share
// folder fixed at build time; the executable's folder is only asked for when an application object
// exists.
QString findShareDir()
{
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!exeDir.isEmpty()) {
        const QString installed = QDir(exeDir).absoluteFilePath(QStringLiteral("../share/quillon"));
        if (QFileInfo::exists(installed))
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(QUILLON_SOURCE_DIR "/share");
}

// An environment variable set to empty text counts as unset, and the fallback is appended to the
// home folder.
QString xdg(const char *var, const QString &fallback)
{
    const QString v = qEnvironmentVariable(var);
    return v.isEmpty() ? QDir::homePath() + fallback : v;
}
} // namespace

Paths Paths::forHome(const QString &home)
{
    const QString h = QDir(home).absolutePath();
    return {h, h + QStringLiteral("/system"), h + QStringLiteral("/QLRev12.ini"), findShareDir(), h};
}

Paths Paths::fromEnvironment(const QStringList &args)
{
    // A --home with nothing after it is ignored, and the search goes on to QUILLON_HOME.
    const int at = args.indexOf(QStringLiteral("--home"));
    if (at >= 0 && at + 1 < args.size())
        return forHome(args[at + 1]);
    const QString home = qEnvironmentVariable("QUILLON_HOME");
    if (!home.isEmpty())
        return forHome(home);
    return {xdg("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/quillon"),
            xdg("XDG_STATE_HOME", QStringLiteral("/.local/state")) + QStringLiteral("/quillon"),
            xdg("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/quillon/QLRev12.ini"),
            findShareDir(), QString()};
}

QStringList Paths::folders() const
{
    QStringList roots;
    for (const QString &folder : {dataDir, systemDir, QFileInfo(settingsFile).absolutePath()}) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        // The added slash keeps /p from counting /pq as inside it. Example: forHome("/p") gives
        // /p, /p/system and /p, so the result is just ["/p"]; a later folder that holds an earlier
        // root replaces that root.
        const auto within = [&clean](const QString &root) {
            return clean == root || clean.startsWith(root + QLatin1Char('/'));
        };
        if (std::any_of(roots.cbegin(), roots.cend(), within))
            continue;
        roots.erase(std::remove_if(roots.begin(), roots.end(),
                                   [&clean](const QString &root) { return root.startsWith(clean + QLatin1Char('/')); }),
                    roots.end());
        roots.append(clean);
    }
    return roots;
}

bool Paths::ensure() const
{
    bool ok = makePrivateFolder(dataDir) && makePrivateFolder(systemDir)
              && makePrivateFolder(QFileInfo(settingsFile).absolutePath());
    // The && chain stops at the first failure, so the system folder's modes are only set once all
    // three folders were made.
    ok = ok && QFile::setPermissions(systemDir, PrivateFolderModes);
    return ok;
}

QStringList Paths::tighten() const
{
    QStringList failed;
    if (!home.isEmpty()) {
        // A folder given with --home may hold more than the profile (it may be the user's home): the
        // profile's own files and subfolders are tightened, anything else in it is left as it is.
        return tightenFolderShallow(home, {QFileInfo(systemDir).fileName(), QStringLiteral("Saved Items"),
                                           QStringLiteral("Debug")});
    }
    for (const QString &root : folders())
        failed += tightenFolder(root);
    return failed;
}

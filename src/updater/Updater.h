#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// The updater: installs a downloaded program update, records it and starts the program again. It
// trusts nothing it did not check itself: the update information's signature (the key the settings
// name, else the built-in one), that the release it names is newer than the program that runs (an
// older signed release offered again is refused), then every listed file's size and SHA-256, and that
// every name stays inside both the update folder and the program's folder. Only when all of them hold
// is anything written.
//
// The install is all or nothing: every file first goes to a temporary copy beside its place; each file
// it replaces is kept (a link beside it) until every new file is in place; when one can't be put in
// place, the files already replaced are put back and the new ones that replaced nothing removed, so
// the program's folder is as it was.
//
// A successful install stores Options\UpdateStatus "1" (the program shows the notes at its next start),
// appends "<version> - <date time>" to Options\UpdateHistory (entries separated by ";") and writes the
// notes "UpdateSynop.txt" into the program's data folder.
namespace Updater {

struct Run
{
    QString updateFolder;  // "Update Files": UpdateInfo.dat, its signature and the files
    QString installFolder; // where the files go: the program's own folder
    QString settingsFile;  // the settings store
    QString dataFolder;    // the program's data folder (the notes, the operation log)
    // The program that runs, which the update must be newer than. A program that does not say (one
    // from before the updater asked) is taken to be at least this updater's own version; a release of
    // that very version then passes, as the updater may have come with it.
    QString programVersion{};
    QString programRevision{};
    // Puts one file in place over another (rename(2)); a test puts a failing one.
    std::function<bool(const QString &from, const QString &to)> replace = renameOver;

    static bool renameOver(const QString &from, const QString &to);
};

// "" when the update was installed and recorded, else why nothing was installed.
QString install(const Run &run, const QDateTime &now);

// The history entry of an update.
QString historyEntry(const QString &version, const QDateTime &now);

} // namespace Updater

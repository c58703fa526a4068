#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// The updater: installs a downloaded program update, records it and starts the program again. It
// trusts nothing it did not check itself: the update information's signature (the key the settings
// name, else the built-in one), then every listed file's size and SHA-256, and that every name stays
// inside both the update folder and the program's folder. Only when all of them hold is anything
// written; every file then goes to a temporary copy beside its place first, and only once all are
// written are they renamed into place, so a file that can't be written leaves the installed ones as
// they were.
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
};

// "" when the update was installed and recorded, else why nothing was installed.
QString install(const Run &run, const QDateTime &now);

// The history entry of an update.
QString historyEntry(const QString &version, const QDateTime &now);

} // namespace Updater

#pragma once
#include <QString>
#include <QStringList>

// Where the program keeps its files. The program's own folder holds the item file, logs, history,
// "Saved Items" and "Debug"; the system folder holds the cookie jar and item-file backups; the settings
// store is one INI file. QUILLON_HOME (or --home DIR) puts all three under one folder.
struct Paths
{
    QString dataDir;      // the program's folder
    QString systemDir;    // what the program calls the Windows directory
    QString settingsFile; // the settings store QLRev12
    QString shareDir;     // shipped read-only files (Sounds, Help)
    QString home;         // the folder of --home or QUILLON_HOME; empty for the default profile

    static Paths forHome(const QString &home);
    // From --home in the arguments, else QUILLON_HOME, else the XDG folders.
    static Paths fromEnvironment(const QStringList &args = {});
    // Creates the folders, each private to the user (0700).
    bool ensure() const;
    // The profile's own folders: the program's folder, the system folder and the settings store's folder
    // (one when they lie inside each other). Nothing outside them is the profile's.
    QStringList folders() const;
    // Takes other users' access away from everything in the profile's folders (tightenFolder): a profile
    // made under a looser umask, or by an older version, becomes private too. In a --home folder, only the
    // folder, its files and the program's own subfolders: such a folder may be shared with other things.
    // Returns what it could not change.
    QStringList tighten() const;

    QString data(const QString &name) const { return dataDir + QLatin1Char('/') + name; }
    QString system(const QString &name) const { return systemDir + QLatin1Char('/') + name; }
    QString share(const QString &name) const { return shareDir + QLatin1Char('/') + name; }
};

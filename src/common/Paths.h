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
    // Creates the folders (the system folder private to the user).
    bool ensure() const;

    QString data(const QString &name) const { return dataDir + QLatin1Char('/') + name; }
    QString system(const QString &name) const { return systemDir + QLatin1Char('/') + name; }
    QString share(const QString &name) const { return shareDir + QLatin1Char('/') + name; }
};

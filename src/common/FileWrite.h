#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Replaces a file whole or not at all: the old file stays when the new one cannot be written
// completely. False on failure, with the reason in error when given.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Writes text as the program keeps its page copies: Windows-1252, followed by CR LF, replacing an
// older file of that name whole or not at all.
bool writeTextFile(const QString &path, const QString &text);

// What an interrupted save leaves behind: the temporary copy "<name>.XXXXXX" (six letters) that a save
// writes beside the file it replaces. Removes those in folder whose <name> ours() accepts, and nothing
// else; returns the paths removed.
QStringList removeInterruptedSaves(const QString &folder, const std::function<bool(const QString &name)> &ours);

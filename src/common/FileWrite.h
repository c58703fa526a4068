#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file whole or not at all: the old file stays when the new one cannot be written
// completely. False on failure, with the reason in error when given.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Writes text as the program keeps its page copies: Windows-1252, followed by CR LF, replacing an
// older file of that name whole or not at all.
bool writeTextFile(const QString &path, const QString &text);

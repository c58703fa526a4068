#pragma once
#include <QString>

// Writes text as the program keeps its page copies: Windows-1252, followed by CR LF, replacing an older
// file of that name whole or not at all. False when the file could not be written.
bool writeTextFile(const QString &path, const QString &text);

#pragma once
#include <QString>

// "ExeFiles.ini" in the program's folder, kept by the user: section [ALLOW EXE], one key per name that a
// remote "EXE <name>" command may use, its value the program or document to open. The program never
// writes it. Because it decides what a mail may start, it is read only when it is the user's own file
// and nobody else may write it; the listed path must be absolute. A program is started directly with
// no arguments (never through a shell); a document is handed to the desktop's opener as one argument.
namespace ExeFiles {

enum class Lookup { Found, NotListed, NotTrusted };

// The path listed for name; why there is none in lookup.
QString allowedPath(const QString &iniPath, const QString &name, Lookup &lookup);

// Starts the listed path; true when it was started.
bool open(const QString &path);

} // namespace ExeFiles

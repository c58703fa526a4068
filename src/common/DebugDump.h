#pragma once
#include <QString>

struct AppState;

// Writes a fetched page (or its text) to "Debug/<DumpTag>.txt" in the program's folder, the text
// followed by CR LF in Windows-1252, replacing an older dump of the same name. With incremental file
// names on (setting Debug\IFN, the debug menu's "Incremental File Naming") the time of day "hhmmss"
// is put after the tag. The folder belongs to debug mode and is not created here; without it, or on
// any other failure, nothing is written and nothing is reported. Callers decide whether to dump.
void Save_Debug_Page(const AppState &state, const QString &DumpText, const QString &DumpTag);

// The file a dump of DumpTag goes to now.
QString debugPagePath(const AppState &state, const QString &DumpTag);

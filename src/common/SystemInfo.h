#pragma once
#include <QString>

// Small system services the whole program shares: the operating system's name, a file's version,
// the pattern search of the page readers and the INI value reader.

// The operating system's name and version as the system reports it ("Debian GNU/Linux 12 (bookworm)").
// There are no service packs here, so no " - SP: " part is ever added.
QString Get_OS_Version();
// The same text; what the reports and the listing-page add look at.
QString OSName();

// The version of a program file: our own version for our own executable and for the companion programs
// installed beside it (the updater, the browser host), "" for any other file (Linux executables carry
// no version resource).
QString Get_File_Version(const QString &Path);

// Searches Text from position Start (1-based) for Pattern, where "*" matches any one character (also
// past the end of the text), "#" one digit 0-9 and any other character itself, case included.
// Returns the first matching position at or after Start, or 0. Start is moved along: it ends at the
// match, or at the text's length + 1 when nothing matched. A Start below 1 counts as 1.
int Find_Pattern(int &Start, const QString &Text, const QString &Pattern);

// A value of an INI file by the profile-string rules (names without regard to case, first match
// wins, surrounding blanks and one pair of matching quotes removed); "" for a missing file, section
// or key and for an empty value alike.
QString Read_Ini_String(const QString &Section, const QString &Key, const QString &FilePath);

#pragma once
#include <QDateTime>

class IniFile;

// What the installation records for the program: Options\Installed, the date of the first run of the
// installed program (the system's short date text). Written once, when Installed is missing; never
// changed afterwards. True when it was written now. The version and revision the program was set up
// with are the first-run wizard's to store (its Finish), as they mark a profile that has been set up.
bool recordInstallation(IniFile &settings, const QDateTime &now);

#pragma once
#include <QDateTime>

class IniFile;

// What the installation records for the program: Options\Installed, the date of the first run of the
// installed program (the system's short date text), with the version and revision it was. Written once,
// when Installed is missing; never changed afterwards. True when it was written now.
bool recordInstallation(IniFile &settings, const QDateTime &now);

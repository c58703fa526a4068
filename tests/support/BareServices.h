#pragma once
// The services every AppState holds, for tests that use only some of them: a throwaway home folder,
// an empty settings store in it, the system clock and a log that was never opened.

#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"

#include <QTemporaryDir>

struct BareServices
{
    QTemporaryDir dir;
    Paths paths = Paths::forHome(dir.path());
    IniFile settings{paths.settingsFile};
    Clock clock;
    OpLog opLog{&clock};
};

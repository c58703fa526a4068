#pragma once
// A profile that has been set up: its settings hold what the first-run wizard's Finish marks a set-up
// profile with, so that the program starts without the wizard (which waits for the user on a profile
// that was never set up).
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Version.h"

#include <QDir>
#include <QFileInfo>

inline void setUpProfile(const QString &settingsFile)
{
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    IniFile settings(settingsFile);
    Keys::Options::InstallVersion.set(settings, Product::Version);
}

/*
 * Writes the install date only while Options\Installed is empty, as the system locale's short date
 * of now in local time.
 */
#include "shell/Installation.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <QLocale>

bool recordInstallation(IniFile &settings, const QDateTime &now)
{
    if (!Keys::Options::Installed.get(settings).isEmpty())
        return false;
    Keys::Options::Installed.set(settings, QLocale::system().toString(now.toLocalTime().date(), QLocale::ShortFormat));
    return true;
}

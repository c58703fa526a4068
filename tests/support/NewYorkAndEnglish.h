#pragma once
#include <QByteArray>
#include <QLocale>

#include <ctime>

// The zone and locale the site's pages are written in (US Eastern, English): the tests that read end
// times from them run in it.
inline void useNewYorkAndEnglish()
{
    qputenv("TZ", "America/New_York");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

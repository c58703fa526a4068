/*
 * Turns the time-format choice into HourFormat and a clock pattern, and writes a time in such a
 * pattern through Qt's C locale, so the text does not depend on the user's locale beyond the 12-
 * or 24-hour choice.
 */
#include "shell/ClockFormat.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/SettingKeys.h"
#include "shell/ShellState.h"

#include <QLocale>

namespace ClockFormat {

void optTimeFormat_Click(AppState &state, ShellState &shell, int index)
{
    Keys::Locale::TimeFormat.set(state.settings, index);
    state.HourFormat = index;
    // Choice 0 asks the locale: its answer "0" gives the 12-hour clock, any other answer the
    // 24-hour one.
    if (index == 0)
        state.HourFormat = Get_Locale_Time_Format() == QLatin1String("0") ? 1 : 2;
    const bool secs = Keys::Locale::ShowSecs.get(state.settings);
    if (state.HourFormat == 1)
        shell.ClockFormat = secs ? QStringLiteral("h:mm:ss am/pm") : QStringLiteral("h:mm am/pm");
    else
        shell.ClockFormat = secs ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
}

QString clockText(const QDateTime &time, const QString &format)
{
    // "am/pm" writes the lower-case marker; "hh" without it is the 24-hour clock.
    QString qt = format;
    // For example, "h:mm am/pm" becomes Qt's "h:mm ap", and the lower-casing keeps the marker as
    // "pm" in any case.
    const bool twelve = qt.contains(QLatin1String("am/pm"));
    if (twelve)
        qt.replace(QLatin1String("am/pm"), QLatin1String("ap"));
    else
        qt.replace(QLatin1String("hh"), QLatin1String("HH"));
    QString text = QLocale::c().toString(time, qt);
    return twelve ? text.toLower() : text;
}

} // namespace ClockFormat

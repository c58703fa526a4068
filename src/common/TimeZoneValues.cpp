#include "common/TimeZoneValues.h"

#include "common/AppState.h"

#include <cmath>

int tzOffsetHoursFromBias(int biasMinutes)
{
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double halfHours = std::nearbyint(biasMinutes / 30.0);
    return 8 - int(std::nearbyint(halfHours / 2.0));
}

void Get_Time_Zone(AppState &state, const QTimeZone &zone, QDateTime now)
{
    if (!now.isValid())
        now = state.now();
    if (!zone.isValid())
        return;
    state.TZBias = -zone.standardTimeOffset(now) / 60;
    // A zone that once kept summer time but no longer does (India) counts as one without it: what
    // matters is this year's rules.
    const int year = now.toTimeZone(zone).date().year();
    const auto summerIn = [&](int month) {
        return zone.isDaylightTime(QDateTime(QDate(year, month, 15), QTime(12, 0), zone));
    };
    if (zone.isDaylightTime(now))
        state.TZState = 2;
    else
        state.TZState = summerIn(1) || summerIn(7) ? 1 : 0;
    state.TZOffsetHours = tzOffsetHoursFromBias(state.TZBias);
    const QString name = state.TZState == 0 ? zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName)
                                            : zone.displayName(now, QTimeZone::LongName);
    if (!name.isEmpty())
        state.TimeZoneName = name;
}

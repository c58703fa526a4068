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
    // Standard and daylight time come from this year's offsets in January and July: the larger one
    // is daylight time. The zone data's own daylight flag can't be trusted for this: some zones
    // (Europe/Dublin) keep their summer time as "standard" and a winter time with a negative saving
    // as "daylight". A zone that once kept summer time but no longer does (India) has the same offset
    // in both months and counts as one without it.
    const int year = now.toTimeZone(zone).date().year();
    const auto offsetIn = [&](int month) {
        return zone.offsetFromUtc(QDateTime(QDate(year, month, 15), QTime(12, 0), zone));
    };
    const int january = offsetIn(1);
    const int july = offsetIn(7);
    if (january == july) {
        state.TZBias = -zone.standardTimeOffset(now) / 60;
        state.TZState = 0;
    } else {
        state.TZBias = -qMin(january, july) / 60;
        state.TZState = zone.offsetFromUtc(now) >= qMax(january, july) ? 2 : 1;
    }
    state.TZOffsetHours = tzOffsetHoursFromBias(state.TZBias);
    const QString name = state.TZState == 0 ? zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName)
                                            : zone.displayName(now, QTimeZone::LongName);
    if (!name.isEmpty())
        state.TimeZoneName = name;
}

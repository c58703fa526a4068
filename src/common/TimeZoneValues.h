#pragma once
#include <QDateTime>
#include <QTimeZone>

struct AppState;

// The PC's time zone as the labels, mails and clock setting name it. End times are not converted
// with these values (they go through the zone rules at the end instant); these are for display and
// for the parts that compare the zone from one check to the next.

// Whole hours that local standard time is ahead of US Pacific standard time, from the zone's bias in
// minutes (UTC = local standard time + bias): 8 - R(R(bias / 30) / 2), R rounding halves to even.
int tzOffsetHoursFromBias(int biasMinutes);

// Reads the zone at the instant now: TZBias, TZState (0 no daylight saving, 1 standard time,
// 2 daylight time), TZOffsetHours and TimeZoneName (the name of the time in force). now defaults to
// the state's clock, or the system time when there is none; zone defaults to the system's zone.
void Get_Time_Zone(AppState &state, const QTimeZone &zone = QTimeZone::systemTimeZone(), QDateTime now = {});

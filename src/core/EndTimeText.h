#pragma once
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>

// Reading an item's end-time text back into an instant. The text is local time: the date written
// with the date picture ShortDateFmt, two blanks, then the time of day as "hh:mm:ss" (24-hour) or
// "hh:mm:ss am/pm" (12-hour).
namespace EndTimeText {

// Splits the text into its date and its time of day. The date ends where the two blanks begin; a
// text without two blanks splits at its first blank. False when there is nothing to split.
bool split(QStringView text, QStringView *datePart, QStringView *timePart);

// Reads a date written with a date picture: "d"/"dd" day, "m"/"mm" month number, "mmm"/"mmmm" month
// name (English, or the locale's), "ddd"/"dddd" a weekday name (skipped), "y"/"yy" two-digit year,
// "yyyy" full year; letters in either case, text in single quotes and every other character literal.
// A two-digit year becomes the year of that century nearest to nearYear (2000 + yy when nearYear is
// 0). Invalid QDate when the text does not match the picture or names no real date.
QDate readDate(QStringView datePart, QStringView picture, int nearYear = 0);

// Reads "h:mm", "h:mm:ss", either followed by "am" or "pm" (any case, dots allowed, blank optional).
// Invalid QTime when it is no real time of day.
QTime readTime(QStringView timePart);

// The end as seconds since the epoch, through the given zone (the system's zone when omitted). A
// local time that the clock skips (the spring-forward gap) is read with the offset in force just
// before the gap; a repeated local hour takes its first occurrence. nullopt when the text cannot be
// read.
std::optional<qint64> toEpochSecs(QStringView text, QStringView picture, int nearYear, const QTimeZone &zone);
std::optional<qint64> toEpochSecs(QStringView text, QStringView picture, int nearYear = 0);

} // namespace EndTimeText

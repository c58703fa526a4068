#pragma once
#include <QDateTime>
#include <QString>

// A date written with one of the program's date pictures: "d"/"dd" day, "m"/"mm" month number,
// "mmm" English month abbreviation, "mmmm" English month name, "yy"/"yyyy" year (letters in either
// case); other characters are copied.
QString formatDatePicture(const QDate &date, const QString &picture);

// Writes an item's end in the text form it is kept and shown in: the date in the picture ShortDateFmt,
// two blanks, and the time of day as "hh:mm:ss" (24-hour) or "hh:mm:ss am/pm" (hourFormat 1, the
// 12-hour clock). local is written as the wall time of its own zone.
QString formatEndTimeText(const QDateTime &local, const QString &shortDateFmt, int hourFormat);

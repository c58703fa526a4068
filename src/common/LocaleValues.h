#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QtGlobal>

struct AppState;

// The user's locale as the program reads it: date order, separators, clock format and the date picture
// in which end times are kept. Every reader takes the locale to read (QLocale() by default, which
// follows QLocale::setDefault and else the system locale).

// The locale items the program asks for, by their Windows item codes.
namespace LocaleItem {
constexpr quint32 Country = 0x1002;    // English country name
constexpr quint32 DateOrder = 0x21;    // "0" month-day-year, "1" day-month-year, "2" year-month-day
constexpr quint32 Decimal = 0x0E;      // decimal separator
constexpr quint32 Thousand = 0x0F;     // thousands separator
constexpr quint32 TimeFormat = 0x23;   // "0" 12-hour clock, "1" 24-hour clock
constexpr quint32 ShortDate = 0x1F;    // the short date picture
} // namespace LocaleItem

// One locale item as text; "" for an item this program does not know or a locale that has none.
// Separators that Windows-1252 cannot hold (the narrow no-break space of some locales) come back as
// the no-break space, so amounts written with them survive the item file.
QString Get_Locale_Info(const QLocale &locale, quint32 lcType);

QString Get_Locale_Country(const QLocale &locale = QLocale());
QString Get_Locale_Date_Order(const QLocale &locale = QLocale());
QString Get_Locale_Decimal(const QLocale &locale = QLocale());
QString Get_Locale_Thousand(const QLocale &locale = QLocale());
QString Get_Locale_Time_Format(const QLocale &locale = QLocale());

// The picture end times are written in: "mmm", "dd" and "yy" in the locale's date order, joined by "-"
// (or "." when the locale's short date uses dots and no hyphens). A DateOrder other than 0, 1 or 2
// returns the locale's own short date picture.
QString Get_Short_Date_Format(int DateOrder, const QLocale &locale = QLocale());

// The date of dt in the locale's own words; flags 2 is the long date, anything else the short one.
// "" for an invalid date.
QString Format_Locale_Date(const QDateTime &dt, const QLocale &locale = QLocale(), quint32 flags = 2);

// The month (1 to 12, as text) named in text: the first full English month name found in calendar
// order, else the first three-letter abbreviation; "" when none occurs. Letter case is ignored.
QString Get_Month_Number(const QString &text);

// Start-up: fills DateOrder, DecimalSep, ThousandsSep and then ShortDateFmt (which needs DateOrder).
void loadLocaleValues(AppState &state, const QLocale &locale = QLocale());

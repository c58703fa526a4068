/*
 * Reads locale items from a QLocale in the text forms that the program's Windows item codes stand
 * for, and builds from them the date picture that end times are kept in. Get_Locale_Info chooses
 * by item code and scans Qt's format strings with small helpers, and the named readers only pass
 * their code on to it. loadLocaleValues fills AppState in an order that matters: ShortDateFmt is
 * built from the DateOrder set just before it.
 */
#include "common/LocaleValues.h"

#include "common/AppState.h"
#include "common/Win1252.h"

namespace {
// Amounts with the user's separators are stored in Windows-1252 files; a separator outside that code
// page (fr_FR groups with U+202F) would come back as '?'.
QString storable(const QString &sep)
{
    QString out;
    for (const QChar c : sep) {
        // Only a space character that encodes as "?" becomes U+00A0, which Windows-1252 holds; any
        // other character passes unchanged.
        if (c.isSpace() && Win1252::fromUnicode(QString(c)) == QByteArrayLiteral("?"))
            out += QChar(0x00A0);
        else
            out += c;
    }
    return out;
}

// The order of day, month and year in a Qt date format, quoted literals skipped.
QString dateOrderOf(const QString &format)
{
    // The first of M, d or y outside quotes decides: "M/d/yy" gives "0", "dd.MM.yy" "1" and
    // "yyyy-MM-dd" "2"; a format with none of them gives "".
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('M'))
            return QStringLiteral("0");
        if (c == QLatin1Char('d'))
            return QStringLiteral("1");
        if (c == QLatin1Char('y'))
            return QStringLiteral("2");
    }
    return {};
}

bool twelveHour(const QString &format)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        // An 'a' or 'A' outside quotes is the AM/PM marker, so "h:mm AP" reads as a 12-hour clock.
        if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}
} // namespace

QString Get_Locale_Info(const QLocale &locale, quint32 lcType)
{
    switch (lcType) {
    case LocaleItem::Country:
        // A locale with no territory gives "" rather than Qt's name for the wildcard territory.
        return locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToString(locale.territory());
    case LocaleItem::DateOrder:
        return dateOrderOf(locale.dateFormat(QLocale::ShortFormat));
    case LocaleItem::Decimal:
        return storable(locale.decimalPoint());
    case LocaleItem::Thousand:
        return storable(locale.groupSeparator());
    case LocaleItem::TimeFormat:
        // The codes run against intuition: a 12-hour clock is "0" and a 24-hour clock "1".
        return twelveHour(locale.timeFormat(QLocale::ShortFormat)) ? QStringLiteral("0") : QStringLiteral("1");
    case LocaleItem::ShortDate:
        return locale.dateFormat(QLocale::ShortFormat);
    default:
        return {};
    }
}

QString Get_Locale_Country(const QLocale &locale) { return Get_Locale_Info(locale, LocaleItem::Country); }
QString Get_Locale_Date_Order(const QLocale &locale) { return Get_Locale_Info(locale, LocaleItem::DateOrder); }
QString Get_Locale_Decimal(const QLocale &locale) { return Get_Locale_Info(locale, LocaleItem::Decimal); }
QString Get_Locale_Thousand(const QLocale &locale) { return Get_Locale_Info(locale, LocaleItem::Thousand); }
QString Get_Locale_Time_Format(const QLocale &locale) { return Get_Locale_Info(locale, LocaleItem::TimeFormat); }

QString Get_Short_Date_Format(int DateOrder, const QLocale &locale)
{
    const QString picture = Get_Locale_Info(locale, LocaleItem::ShortDate);
    QString sep = QStringLiteral("-");
    // A hyphen is used unless the locale's picture has dots and no hyphen, so "dd.MM.yy" with
    // order 1 gives "dd.mmm.yy", while "M/d/yy" still gets hyphens.
    if (!picture.contains(QLatin1Char('-')) && picture.contains(QLatin1Char('.')))
        sep = QStringLiteral(".");
    switch (DateOrder) {
    case 0:
        return QStringLiteral("mmm") + sep + QStringLiteral("dd") + sep + QStringLiteral("yy");
    case 1:
        return QStringLiteral("dd") + sep + QStringLiteral("mmm") + sep + QStringLiteral("yy");
    case 2:
        return QStringLiteral("yy") + sep + QStringLiteral("mmm") + sep + QStringLiteral("dd");
    default:
        return picture;
    }
}

QString Format_Locale_Date(const QDateTime &dt, const QLocale &locale, quint32 flags)
{
    if (!dt.isValid())
        return {};
    return locale.toString(dt.date(), flags == 2 ? QLocale::LongFormat : QLocale::ShortFormat);
}

QString Get_Month_Number(const QString &text)
{
    static const char *const full[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    // Full names are looked for first, in calendar order: "Mar 3, May" gives 5, although "Mar"
    // comes first in the text.
    for (int i = 0; i < 12; ++i)
        if (text.contains(QLatin1String(full[i]), Qt::CaseInsensitive))
            return QString::number(i + 1);
    for (int i = 0; i < 12; ++i)
        if (text.contains(QLatin1String(full[i], 3), Qt::CaseInsensitive))
            return QString::number(i + 1);
    return {};
}

void loadLocaleValues(AppState &state, const QLocale &locale)
{
    bool ok = false;
    // When the locale gives no order, the empty text fails toInt and state.DateOrder keeps its
    // earlier value, which the picture below then uses.
    const int order = Get_Locale_Date_Order(locale).toInt(&ok);
    if (ok)
        state.DateOrder = order;
    state.DecimalSep = Get_Locale_Decimal(locale);
    state.ThousandsSep = Get_Locale_Thousand(locale);
    state.ShortDateFmt = Get_Short_Date_Format(state.DateOrder, locale);
}

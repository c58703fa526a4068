/*
 * Writes dates and item end times as text. A date picture is read as runs of one repeated letter,
 * each replaced by a date part or copied unchanged. The end text then joins that date to a 12- or
 * 24-hour time.
 */
#include "core/EndTimeFormat.h"

#include <QLocale>

QString formatDatePicture(const QDate &date, const QString &picture)
{
    // The C locale keeps month names English, whatever the system locale is.
    const QLocale c = QLocale::c();
    QString out;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar ch = picture[i].toLower();
        qsizetype run = 1;
        // Letters are compared in lower case, so "Dd" is a single run of two.
        while (i + run < picture.size() && picture[i + run].toLower() == ch)
            ++run;
        if (ch == QLatin1Char('d') && run <= 2) {
            out += run == 1 ? QString::number(date.day()) : QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
        } else if (ch == QLatin1Char('m') && run <= 4) {
            if (run == 1)
                out += QString::number(date.month());
            else if (run == 2)
                out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
            else
                out += c.monthName(date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (ch == QLatin1Char('y') && (run == 2 || run == 4)) {
            out += run == 2 ? QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                            : QString::number(date.year());
        } else {
            // A run with no meaning, such as "ddd", "yyy" or a separator, is copied as it stands.
            out += picture.mid(i, run);
        }
        i += run;
    }
    return out;
}

QString formatEndTimeText(const QDateTime &local, const QString &shortDateFmt, int hourFormat)
{
    const QTime t = local.time();
    QString time;
    if (hourFormat == 1) {
        // Hour 0 is written as 12 am and hour 13 as 01 pm.
        const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        time = QStringLiteral("%1:%2:%3 %4")
                   .arg(h, 2, 10, QLatin1Char('0'))
                   .arg(t.minute(), 2, 10, QLatin1Char('0'))
                   .arg(t.second(), 2, 10, QLatin1Char('0'))
                   .arg(t.hour() < 12 ? QLatin1String("am") : QLatin1String("pm"));
    } else {
        time = t.toString(QStringLiteral("HH:mm:ss"));
    }
    // Two blanks always separate the date from the time.
    return formatDatePicture(local.date(), shortDateFmt) + QStringLiteral("  ") + time;
}

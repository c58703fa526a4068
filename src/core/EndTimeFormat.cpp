#include "core/EndTimeFormat.h"

#include "core/DebugEndTimes.h"

QString formatEndTimeText(const QDateTime &local, const QString &shortDateFmt, int hourFormat)
{
    const QTime t = local.time();
    QString time;
    if (hourFormat == 1) {
        const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
        time = QStringLiteral("%1:%2:%3 %4")
                   .arg(h, 2, 10, QLatin1Char('0'))
                   .arg(t.minute(), 2, 10, QLatin1Char('0'))
                   .arg(t.second(), 2, 10, QLatin1Char('0'))
                   .arg(t.hour() < 12 ? QLatin1String("am") : QLatin1String("pm"));
    } else {
        time = t.toString(QStringLiteral("HH:mm:ss"));
    }
    return formatDatePicture(local.date(), shortDateFmt) + QStringLiteral("  ") + time;
}

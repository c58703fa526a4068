#include "core/DebugEndTimes.h"

#include "common/Clock.h"
#include "core/ItemList.h"

#include <QLocale>

QString formatDatePicture(const QDate &date, const QString &picture)
{
    const QLocale c = QLocale::c();
    QString out;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar ch = picture[i].toLower();
        qsizetype run = 1;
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
            out += picture.mid(i, run);
        }
        i += run;
    }
    return out;
}

void Set_Debug_End_Times(ItemList &items, const QVector<int> &rowMap, const Clock &clock,
                         const QString &ShortDateFmt, int RowCount, int FirstSecs, int StepSecs)
{
    const QDateTime now = clock.now().toLocalTime();
    for (qint64 row = 1; row <= RowCount && row < rowMap.size(); ++row) {
        const int index = rowMap[row];
        if (index < 1 || index > items.ItemCount())
            continue;
        const QDateTime end = now.addSecs(qint64(FirstSecs) + (row - 1) * qint64(StepSecs));
        items[index].EndTime = formatDatePicture(end.date(), ShortDateFmt) + QStringLiteral("  ")
                               + end.time().toString(QStringLiteral("HH:mm:ss"));
    }
}

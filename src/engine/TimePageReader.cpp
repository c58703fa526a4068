/*
 * Pulls the US Pacific date and time out of the plain text of the site's time page. read() finds a
 * "PDT" or "PST" word with a clock time just before it, then walks back from that time over two
 * commas to the year, day and month. It checks every part, and only then fills the UTC instant and
 * sets ok. Any failure returns the result with ok false, though daylight may already be set by
 * then.
 */
#include "engine/TimePageReader.h"

#include "common/LocaleValues.h"
#include "core/PageReaders.h"

#include <QStringList>

namespace {

QString withoutBlanks(QString s)
{
    return s.remove(QLatin1Char(' '));
}

// "14:23:05" or "9:05:03"; an invalid time otherwise.
QTime clockTime(const QString &text)
{
    // Exactly three colon-separated parts of one or two digits each: "9:05:03" gives 9, 5 and 3,
    // and QTime rejects a part out of range, such as minute 75.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return {};
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || p.size() > 2)
            return {};
        // isDigit also accepts other scripts' digits, which all lie above '9', so only '0' to '9'
        // pass.
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > '9')
                return {};
        v[i] = p.toInt();
    }
    return QTime(v[0], v[1], v[2]);
}

} // namespace

TimePageTime TimePageReader::read(const QString &text)
{
    TimePageTime t;
    // The zone word with the time's hour at most 10 characters before it. "PDT" is looked for first.
    qsizetype pos = 0;
    qsizetype h = -1;
    qsizetype z = -1;
    for (;;) {
        z = text.indexOf(QLatin1String("PDT"), pos, Qt::CaseInsensitive);
        if (z < 0)
            z = text.indexOf(QLatin1String("PST"), pos, Qt::CaseInsensitive);
        if (z < 0)
            return t;
        const qsizetype c = text.lastIndexOf(QLatin1Char(':'), z);
        const qsizetype c2 = c > 0 ? text.lastIndexOf(QLatin1Char(':'), c - 1) : -1;
        if (c < 0 || c2 < 0)
            return t;
        // The hour starts two characters before the minutes' colon: in "2005 14:23:05 PST" that is
        // the "1", and "14:23:05 " is 9 characters, so z - h is 9 and the word is taken. For
        // "9:05:03" it is the blank before the 9, which withoutBlanks drops.
        h = c2 - 2;
        if (z - h <= 10)
            break;
        pos = z + 1;
    }
    t.daylight = text.mid(z, 3).compare(QLatin1String("PDT"), Qt::CaseInsensitive) == 0;
    if (h < 0)
        return t;
    const QTime time = clockTime(withoutBlanks(text.mid(h, 8)));

    const qsizetype k = text.lastIndexOf(QLatin1Char(','), h);
    // k of at least 2 keeps the day's two characters inside the text. In "March 15, 2005 " the
    // year is "2005" and the day "15"; for "March 5," it is " 5", read as 5.
    if (k < 2)
        return t;
    const QString yearText = withoutBlanks(text.mid(k + 2, 4));
    const QString dayText = withoutBlanks(text.mid(k - 2, 2));
    const qsizetype k2 = text.lastIndexOf(QLatin1Char(','), k - 1);
    if (k2 < 0)
        return t;
    // The text from after the earlier comma up to the time, blanks removed, goes to
    // Get_Month_Number, and its result is read as the month number.
    const QString month = Get_Month_Number(withoutBlanks(text.mid(k2 + 1, h - 1 - k2)));

    bool yOk = false, dOk = false;
    const int year = yearText.toInt(&yOk);
    const int day = dayText.toInt(&dOk);
    // A year or day that did not parse becomes 0, which QDate rejects as invalid.
    const QDate date(yOk ? year : 0, month.toInt(), dOk ? day : 0);
    if (!yOk || !dOk || yearText.size() != 4 || !date.isValid() || !time.isValid())
        return t;

    t.date = date;
    t.time = time;
    // The zone word says which offset the page's time has; the PC's own zone plays no part.
    t.utc = pacificPageTime(date, time, t.daylight);
    t.ok = true;
    return t;
}

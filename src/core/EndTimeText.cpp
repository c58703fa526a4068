/*
 * Turns an item's end-time text into seconds since the epoch. split cuts the text into a date and
 * a time of day, readDate walks a date picture against the date, readTime reads the clock time
 * with an optional am/pm marker, and toEpochSecs joins the two and places the wall time in a time
 * zone. Each reader makes a single left-to-right pass with one cursor into the text, and any
 * mismatch gives an invalid value that the next step checks before going on.
 */
#include "core/EndTimeText.h"

#include <QDateTime>
#include <QLocale>

namespace EndTimeText {

namespace {

// Only ASCII letters can start a day, month or year field; any other picture character, letters of
// other scripts included, is matched literally.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Reads up to maxDigits decimal digits at pos; -1 when there is none.
int readNumber(QStringView s, qsizetype &pos, int maxDigits, int *digits = nullptr)
{
    int value = 0;
    int n = 0;
    // Stops after maxDigits, so "123" read with 2 gives 12 and leaves the "3" for the next picture
    // item.
    while (pos < s.size() && n < maxDigits && s[pos].unicode() >= '0' && s[pos].unicode() <= '9') {
        value = value * 10 + (s[pos].unicode() - '0');
        ++pos;
        ++n;
    }
    if (digits)
        *digits = n;
    // "00" reads as 0, which callers must tell apart from -1 for no digit.
    return n ? value : -1;
}

// The run of letters at pos (a trailing dot of an abbreviation is left for the picture).
QStringView readWord(QStringView s, qsizetype &pos)
{
    const qsizetype start = pos;
    // isLetter accepts any script, so a locale's month names in non-Latin letters are read whole.
    while (pos < s.size() && s[pos].isLetter())
        ++pos;
    return s.mid(start, pos - start);
}

bool sameName(QStringView word, QString name)
{
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // A name that is empty after the chop matches nothing, so an empty word never counts as a
    // month.
    return !name.isEmpty() && word.compare(name, Qt::CaseInsensitive) == 0;
}

// Month 1..12 named by word: English first (the form the program writes), then the locales' names.
int monthByName(QStringView word)
{
    if (word.isEmpty())
        return 0;
    static constexpr const char *English[12] = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m) {
        const QLatin1String full(English[m - 1]);
        // Either the first three letters or the full name: "sep" and "September" match, "Sept"
        // does not.
        if (word.compare(full.left(3), Qt::CaseInsensitive) == 0 || word.compare(full, Qt::CaseInsensitive) == 0)
            return m;
    }
    // The application's default locale is tried before the system's, each with short and long,
    // in-sentence and standalone forms.
    for (const QLocale &loc : {QLocale(), QLocale::system()}) {
        for (int m = 1; m <= 12; ++m)
            for (auto f : {QLocale::ShortFormat, QLocale::LongFormat})
                if (sameName(word, loc.monthName(m, f)) || sameName(word, loc.standaloneMonthName(m, f)))
                    return m;
    }
    return 0;
}

int windowYear(int yy, int nearYear)
{
    if (nearYear <= 0)
        return 2000 + yy;
    // The year with these two digits in this century or a neighbouring one, whichever lies
    // nearest; a tie goes to the later year. With nearYear 2024 and yy 99, 1999 beats 2099; with
    // nearYear 2050 and yy 0, 2000 and 2100 tie and 2100 wins.
    const int century = nearYear - nearYear % 100;
    int best = century + yy;
    for (int c : {century - 100, century + 100}) {
        const int y = c + yy;
        const int d = qAbs(y - nearYear), bd = qAbs(best - nearYear);
        if (d < bd || (d == bd && y > best))
            best = y;
    }
    return best;
}

} // namespace

bool split(QStringView text, QStringView *datePart, QStringView *timePart)
{
    text = text.trimmed();
    qsizetype p = text.indexOf(QLatin1String("  "));
    if (p < 0)
        p = text.indexOf(QLatin1Char(' '));
    if (p <= 0)
        return false;
    *datePart = text.left(p);
    *timePart = text.mid(p).trimmed();
    // A text holding only a date gives false.
    return !timePart->isEmpty();
}

QDate readDate(QStringView s, QStringView picture, int nearYear)
{
    // -1 marks a field the picture has not read yet; a weekday name sets none of them.
    int day = -1, month = -1, year = -1;
    qsizetype pos = 0;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar pc = picture[i];
        if (pc == QLatin1Char('\'')) {
            // Quoted literal text ('' is one quote).
            ++i;
            while (i < picture.size()) {
                if (picture[i] == QLatin1Char('\'')) {
                    // Inside a quote, a doubled quote matches one quote character in the text.
                    if (i + 1 < picture.size() && picture[i + 1] == QLatin1Char('\'')) {
                        if (pos >= s.size() || s[pos] != QLatin1Char('\''))
                            return {};
                        ++pos;
                        i += 2;
                        continue;
                    }
                    // A single quote closes the literal; an unclosed quote runs to the end of the
                    // picture.
                    ++i;
                    break;
                }
                if (pos >= s.size() || s[pos] != picture[i])
                    return {};
                ++pos;
                ++i;
            }
            continue;
        }
        const QChar lc = pc.toLower();
        if (isAsciiLetter(pc) && (lc == QLatin1Char('d') || lc == QLatin1Char('m') || lc == QLatin1Char('y'))) {
            qsizetype run = 1;
            // The run is counted without regard to case, so "dD" is one two-letter day field.
            while (i + run < picture.size() && picture[i + run].toLower() == lc)
                ++run;
            i += run;
            if (lc == QLatin1Char('d')) {
                if (run <= 2) {
                    day = readNumber(s, pos, 2);
                    if (day < 0)
                        return {};
                } else if (readWord(s, pos).isEmpty()) {
                    return {};
                }
            } else if (lc == QLatin1Char('m')) {
                if (run <= 2) {
                    month = readNumber(s, pos, 2);
                } else {
                    month = monthByName(readWord(s, pos));
                }
                // Catches both a missing number (-1) and month 0.
                if (month < 1)
                    return {};
            } else {
                int digits = 0;
                // "yyyy" reads up to four digits; if only one or two are written they are still
                // windowed, so "24" under "yyyy" gives 2024 with nearYear 0.
                year = readNumber(s, pos, run <= 2 ? 2 : 4, &digits);
                if (year < 0)
                    return {};
                if (digits <= 2)
                    year = windowYear(year, nearYear);
            }
            continue;
        }
        if (pos >= s.size() || s[pos] != pc)
            return {};
        ++pos;
        ++i;
    }
    // The whole text must be used up: trailing characters make the date invalid.
    if (pos != s.size() || day < 0 || month < 0 || year < 0)
        return {};
    const QDate d(year, month, day);
    return d.isValid() ? d : QDate();
}

QTime readTime(QStringView s)
{
    s = s.trimmed();
    qsizetype pos = 0;
    // The hour takes one or two digits, but the minutes and seconds need exactly two each: "9:05"
    // reads, "9:5" does not.
    const int h = readNumber(s, pos, 2);
    if (h < 0 || pos >= s.size() || s[pos] != QLatin1Char(':'))
        return {};
    ++pos;
    int digits = 0;
    const int m = readNumber(s, pos, 2, &digits);
    if (digits != 2)
        return {};
    int sec = 0;
    if (pos < s.size() && s[pos] == QLatin1Char(':')) {
        ++pos;
        sec = readNumber(s, pos, 2, &digits);
        if (digits != 2)
            return {};
    }
    QStringView rest = s.mid(pos).trimmed();
    int hour = h;
    if (!rest.isEmpty()) {
        QString marker = rest.toString().toLower();
        // Dots are dropped so "p.m." reads as "pm"; the locale's own markers are compared against
        // the untouched rest.
        marker.remove(QLatin1Char('.'));
        bool pm;
        if (marker == QLatin1String("am"))
            pm = false;
        else if (marker == QLatin1String("pm"))
            pm = true;
        else if (!QLocale().amText().isEmpty() && rest.compare(QLocale().amText(), Qt::CaseInsensitive) == 0)
            pm = false;
        else if (!QLocale().pmText().isEmpty() && rest.compare(QLocale().pmText(), Qt::CaseInsensitive) == 0)
            pm = true;
        else
            return {};
        if (h < 1 || h > 12)
            return {};
        // 12 am gives 0, 12 pm gives 12, 1 pm gives 13.
        hour = h % 12 + (pm ? 12 : 0);
    }
    // Without a marker the hour may be up to 99; QTime rejects anything above 23:59:59.
    const QTime t(hour, m, sec);
    return t.isValid() ? t : QTime();
}

std::optional<qint64> toEpochSecs(QStringView text, QStringView picture, int nearYear, const QTimeZone &zone)
{
    QStringView datePart, timePart;
    if (!split(text, &datePart, &timePart))
        return std::nullopt;
    const QDate date = readDate(datePart, picture, nearYear);
    if (!date.isValid())
        return std::nullopt;
    const QTime time = readTime(timePart);
    if (!time.isValid())
        return std::nullopt;
    // The wall time read with the offsets in force a day before and a day after: one answer
    // normally, two in a repeated hour (the earlier is taken), none in a skipped one (the offset
    // before the gap is taken).
    const qint64 naive = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const auto offsetAt = [&zone](qint64 secs) {
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
    };
    const int before = offsetAt(naive - 86400);
    const int after = offsetAt(naive + 86400);
    std::optional<qint64> best;
    for (const int offset : {before, after}) {
        const qint64 candidate = naive - offset;
        // A candidate counts only if the zone really has that offset at that instant. Springing
        // from +1h to +2h, 02:30 gives 01:30 UTC (offset +2h) and 00:30 UTC (offset +1h), neither
        // matching, so the fallback naive - before is used.
        if (offsetAt(candidate) == offset && (!best || candidate < *best))
            best = candidate;
    }
    return best ? best : std::optional<qint64>(naive - before);
}

std::optional<qint64> toEpochSecs(QStringView text, QStringView picture, int nearYear)
{
    return toEpochSecs(text, picture, nearYear, QTimeZone::systemTimeZone());
}

} // namespace EndTimeText

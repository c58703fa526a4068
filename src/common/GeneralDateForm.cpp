/*
 * Turns a locale's short date and long time pictures into a flat list of parts in fixed arrays,
 * with every text they need copied into one byte pool. of() fills the form while Qt is usable: the
 * ten digits go into the name table first, then the date picture, a blank and the zone-less time
 * picture are read part by part. addText() and addNames() copy bytes into the pool, addPart()
 * appends parts, and each stops quietly when its array is full. write() then only walks the parts
 * and copies bytes.
 */
#include "common/GeneralDateForm.h"

#include "common/Win1252.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace {
// How many times the picture's character at i comes in a row.
qsizetype repeatAt(const QString &picture, qsizetype i)
{
    // Counts from 1, so "MMM" at 0 gives 3.
    qsizetype n = 1;
    while (i + n < picture.size() && picture[i + n] == picture[i])
        ++n;
    return n;
}

// Quoted text from the quote at i, as Qt reads it ('' is a quote, inside or outside); i moves past it.
QString quotedAt(const QString &picture, qsizetype &i)
{
    ++i;
    if (i == picture.size())
        return {};
    // Two quotes right after the opening one are a single quote: "''" gives "'".
    if (picture[i] == QLatin1Char('\'')) {
        ++i;
        return QStringLiteral("'");
    }
    QString text;
    while (i < picture.size()) {
        if (picture[i] == QLatin1Char('\'')) {
            // Inside quoted text a doubled quote is kept as one and does not end it: "'o''clock'"
            // gives "o'clock".
            if (i + 1 < picture.size() && picture[i + 1] == QLatin1Char('\'')) {
                text.append(QLatin1Char('\''));
                i += 2;
                continue;
            }
            break;
        }
        text.append(picture[i++]);
    }
    // Steps over the closing quote; unclosed text runs to the picture's end.
    if (i < picture.size())
        ++i;
    return text;
}

// Whether a time picture has an AM/PM outside its quoted text (its hours "h" then count to 12).
bool hasAmPm(const QString &picture)
{
    // Quoted text is skipped whole, so the "a" of a literal "'at'" does not make the hours
    // 12-hour.
    for (qsizetype i = 0; i < picture.size();) {
        if (picture[i] == QLatin1Char('\'')) {
            quotedAt(picture, i);
            continue;
        }
        if (picture[i].toLower() == QLatin1Char('a'))
            return true;
        ++i;
    }
    return false;
}
} // namespace

GeneralDateForm GeneralDateForm::of(const QLocale &locale)
{
    GeneralDateForm form;
    QList<QByteArray> digits;
    // Each digit is how the locale writes second d, so write() uses the locale's own digits, found
    // as ten consecutive entries from m_digits.
    for (int d = 0; d <= 9; ++d)
        digits.append(Win1252::fromUnicode(locale.toString(QTime(0, 0, d), QStringLiteral("s"))));
    form.m_digits = form.addNames(digits);
    form.addPicture(locale, locale.dateFormat(QLocale::ShortFormat), true);
    form.addText(" ");
    form.addPicture(locale, timePicture(locale), false);
    return form;
}

QString GeneralDateForm::timePicture(const QLocale &locale)
{
    // Qt's long time carries the zone ("t"), sometimes in brackets, which the general date-and-time text
    // never shows. Quoted literals stay.
    QString out;
    bool quoted = false;
    const QString picture = locale.timeFormat(QLocale::LongFormat);
    for (const QChar c : picture) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            out.append(c);
    }
    out.remove(QStringLiteral("()"));
    out.remove(QStringLiteral("[]"));
    return out.simplified();
}

void GeneralDateForm::addPicture(const QLocale &locale, const QString &picture, bool date)
{
    // Decided once before the loop, so an AM/PM that comes after the hours still makes them
    // 12-hour.
    const bool twelveHours = !date && hasAmPm(picture);
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == QLatin1Char('\'')) {
            addText(Win1252::fromUnicode(quotedAt(picture, i)));
            continue;
        }
        qsizetype repeat = repeatAt(picture, i);
        Part part;
        bool field = true;
        // Only one of the two letters is non-zero, so a date picture reads only date letters and a
        // time picture only time letters.
        const char16_t letter = date ? c.unicode() : char16_t(0);
        const char16_t timeLetter = date ? char16_t(0) : c.unicode();
        if (letter == u'y' && repeat >= 2) {
            // A longer run leaves its rest for the next pass: "yyy" gives a 2-digit year, then a
            // literal "y", since a single "y" is text.
            repeat = repeat >= 4 ? 4 : 2;
            part.field = Field::Year;
            part.width = (unsigned char)repeat;
        } else if (letter == u'M' || letter == u'd') {
            // One or two letters are a number, three or four are names; letters past four start a
            // new run.
            repeat = std::min<qsizetype>(repeat, 4);
            if (repeat <= 2) {
                part.field = letter == u'M' ? Field::Month : Field::Day;
                part.width = (unsigned char)repeat;
            } else {
                QList<QByteArray> names;
                const QString token(repeat, c);
                if (letter == u'M') {
                    for (int m = 1; m <= 12; ++m)
                        names.append(Win1252::fromUnicode(locale.toString(QDate(2001, m, 1), token)));
                    part.field = Field::MonthName;
                } else {
                    // 7 January 2001 was a Sunday: tm_wday 0 first.
                    for (int d = 7; d <= 13; ++d)
                        names.append(Win1252::fromUnicode(locale.toString(QDate(2001, 1, d), token)));
                    part.field = Field::DayName;
                }
                // A field's names form one consecutive group, so write() finds month m at first +
                // m - 1.
                part.first = addNames(names);
            }
        } else if (timeLetter == u'h' || timeLetter == u'H' || timeLetter == u'm' || timeLetter == u's') {
            repeat = std::min<qsizetype>(repeat, 2);
            part.field = timeLetter == u'h' ? (twelveHours ? Field::Hour12 : Field::Hour)
                         : timeLetter == u'H' ? Field::Hour
                         : timeLetter == u'm' ? Field::Minute
                                              : Field::Second;
            part.width = (unsigned char)repeat;
        } else if (timeLetter == u'z') {
            repeat = std::min<qsizetype>(repeat, 3);
            part.field = Field::Millis;
            // Only "zzz" keeps three digits; "z" and "zz" give width 1, written without trailing
            // zeros.
            part.width = repeat == 3 ? 3 : 1;
        } else if (timeLetter == u'a' || timeLetter == u'A') {
            // "ap" or "AP" is one two-letter token; the names are how the locale writes it at
            // 01:00 and 13:00.
            repeat = i + 1 < picture.size() && picture[i + 1].toLower() == QLatin1Char('p') ? 2 : 1;
            const QString token = picture.mid(i, repeat);
            part.field = Field::AmPm;
            part.first = addNames({Win1252::fromUnicode(locale.toString(QTime(1, 0), token)),
                                   Win1252::fromUnicode(locale.toString(QTime(13, 0), token))});
        } else {
            field = false;
            addText(Win1252::fromUnicode(QString(repeat, c)));
        }
        if (field)
            addPart(part);
        i += repeat;
    }
}

void GeneralDateForm::addText(const QByteArray &bytes)
{
    const std::size_t length = std::min<std::size_t>(std::size_t(bytes.size()), PoolSize - m_poolUsed);
    if (length == 0)
        return;
    Part part;
    part.first = (unsigned short)m_poolUsed;
    part.length = (unsigned short)length;
    // The part is added before the bytes are copied, so a full part list uses no pool room.
    if (!addPart(part))
        return;
    std::memcpy(m_pool + m_poolUsed, bytes.constData(), length);
    m_poolUsed += length;
}

unsigned short GeneralDateForm::addNames(const QList<QByteArray> &texts)
{
    const unsigned short first = (unsigned short)m_nameCount;
    for (const QByteArray &text : texts) {
        if (m_nameCount == MaxNames)
            break;
        // A name cut short, even to nothing, still takes its entry, so offsets from first stay
        // right.
        const std::size_t length = std::min<std::size_t>(std::size_t(text.size()), PoolSize - m_poolUsed);
        std::memcpy(m_pool + m_poolUsed, text.constData(), length);
        m_names[m_nameCount++] = Name{(unsigned short)m_poolUsed, (unsigned short)length};
        m_poolUsed += length;
    }
    return first;
}

bool GeneralDateForm::addPart(const Part &part)
{
    if (m_partCount == MaxParts)
        return false;
    m_parts[m_partCount++] = part;
    return true;
}

std::size_t GeneralDateForm::write(const std::tm &at, int milliseconds, char *out, std::size_t cap) const noexcept
{
    std::size_t used = 0;
    const auto put = [&](const char *bytes, std::size_t length) {
        // Copies only what cap leaves; once out is full, later parts add nothing.
        const std::size_t n = std::min(length, cap - used);
        std::memcpy(out + used, bytes, n);
        used += n;
    };
    const auto name = [&](std::size_t entry) {
        // An entry never added, past MaxNames, writes nothing.
        if (entry < m_nameCount)
            put(m_pool + m_names[entry].offset, m_names[entry].length);
    };
    // In the locale's digits, at least width of them.
    const auto number = [&](int value, int width) {
        char reversed[12];
        int n = 0;
        unsigned v = unsigned(value < 0 ? 0 : value);
        do {
            reversed[n++] = char(v % 10);
            v /= 10;
        } while (v != 0 && n < 10);
        // Pads with zero digits: number(7, 2) stores 7 then 0 and writes "07".
        while (n < width && n < 10)
            reversed[n++] = 0;
        // Digits were gathered lowest first, so they are written from the end.
        while (n > 0)
            name(std::size_t(m_digits) + std::size_t(reversed[--n]));
    };
    for (std::size_t k = 0; k < m_partCount; ++k) {
        const Part &part = m_parts[k];
        switch (part.field) {
        case Field::Text: put(m_pool + part.first, part.length); break;
        case Field::Day: number(at.tm_mday, part.width); break;
        case Field::DayName: name(std::size_t(part.first) + std::size_t(at.tm_wday % 7)); break;
        case Field::Month: number(at.tm_mon + 1, part.width); break;
        case Field::MonthName: name(std::size_t(part.first) + std::size_t(at.tm_mon % 12)); break;
        case Field::Year: number(part.width == 2 ? (at.tm_year + 1900) % 100 : at.tm_year + 1900, part.width); break;
        case Field::Hour: number(at.tm_hour, part.width); break;
        // 0 gives 12, 12 stays 12, 13 gives 1.
        case Field::Hour12: number(at.tm_hour > 12 ? at.tm_hour - 12 : at.tm_hour == 0 ? 12 : at.tm_hour, part.width); break;
        case Field::Minute: number(at.tm_min, part.width); break;
        case Field::Second: number(at.tm_sec, part.width); break;
        case Field::Millis: {
            // As Qt writes it: three digits, of which the trailing zeros go unless all three are asked for.
            int ms = milliseconds;
            int digits = 3;
            // Up to two trailing zeros go: 250 gives "25", 500 gives "5", 0 gives "0".
            if (part.width != 3)
                for (int drop = 0; drop < 2 && ms % 10 == 0; ++drop) {
                    ms /= 10;
                    --digits;
                }
            number(ms, digits);
            break;
        }
        case Field::AmPm: name(std::size_t(part.first) + (at.tm_hour < 12 ? 0 : 1)); break;
        }
    }
    // Never more than cap, with no terminating zero.
    return used;
}

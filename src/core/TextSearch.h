#pragma once
#include <QString>

// Searches the page readers share. Positions are 0-based; -1 is "not found". A start before the text
// finds nothing (a scan that ran off the front of the text must not wrap to its end).
namespace TextSearch {

inline qsizetype find(const QString &text, const QString &what, qsizetype from,
                      Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    if (from < 0 || from > text.size())
        return -1;
    return text.indexOf(what, from, cs);
}

inline qsizetype find(const QString &text, QLatin1String what, qsizetype from,
                      Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    if (from < 0 || from > text.size())
        return -1;
    return text.indexOf(what, from, cs);
}

// The first `c` among the n characters from `from`, -1 when none stands there: a search that needs a
// character close by stops there instead of running on through the text.
inline qsizetype findWithin(const QString &text, QChar c, qsizetype from, qsizetype n)
{
    if (from < 0 || from > text.size())
        return -1;
    const qsizetype at = QStringView(text).mid(from, n).indexOf(c);
    return at < 0 ? -1 : from + at;
}

// Where the text behind a marker found at `at` starts.
template<typename Marker>
constexpr qsizetype posAfter(qsizetype at, const Marker &marker)
{
    return at + qsizetype(marker.size());
}

inline qsizetype findLast(const QString &text, const QString &what)
{
    return text.lastIndexOf(what, -1, Qt::CaseInsensitive);
}

inline qsizetype findLast(const QString &text, QLatin1String what)
{
    return text.lastIndexOf(what, -1, Qt::CaseInsensitive);
}

// The n characters from position p, as far as the text reaches.
inline QString mid(const QString &text, qsizetype p, qsizetype n)
{
    if (p < 0 || n <= 0 || p >= text.size())
        return {};
    return text.mid(p, n);
}

inline bool isDigit(const QString &text, qsizetype p)
{
    return p >= 0 && p < text.size() && text[p] >= QLatin1Char('0') && text[p] <= QLatin1Char('9');
}

inline bool isCapital(const QString &text, qsizetype p)
{
    return p >= 0 && p < text.size() && text[p] >= QLatin1Char('A') && text[p] <= QLatin1Char('Z');
}

inline bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00A0);
}

// Blanks, tabs and no-break spaces removed from both ends: names compared with a member ID must not
// keep a stray tab or no-break space from the page.
inline QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

inline QString digitRun(const QString &text, qsizetype p)
{
    qsizetype e = p;
    while (isDigit(text, e))
        ++e;
    return text.mid(p, e - p);
}

} // namespace TextSearch

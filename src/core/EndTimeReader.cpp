#include "common/CrLf.h"
#include "common/LocaleValues.h"
#include "common/SystemInfo.h"
#include "core/EndTimeFormat.h"
#include "core/PageMarkers.h"
#include "core/PageReaders.h"
#include "core/TextSearch.h"
#include "net/SiteTable.h"
#include "pagetext/HtmlText.h"
#include "pagetext/PageText.h"

#include <optional>
#include <vector>

using namespace TextSearch;

namespace {
// The page's end as it stands in one line of text: date, time of day and Pacific zone.
struct PageEnd
{
    QDate date;
    QTime time;
    bool daylight = false;
};

// The first "Mon-DD-YY" date of s whose three letters name a month, else the first "MM/DD/YY" one
// (month first, as the site writes it). Years are of this century. A date that is not a real one is
// not a date. A title may hold a date-like number before the real end ("stub 05-12-78 (item 1 end
// time Jul-14-06 ...)"): only a month name makes the match the end's date.
QDate readPageDate(const QString &s)
{
    for (int start = 1;; ++start) {
        const int p = Find_Pattern(start, s, QStringLiteral("***-##-##"));
        if (p <= 0)
            break;
        const QString d = s.mid(p - 1, 9);
        bool ok = false;
        const int month = Get_Month_Number(d.left(3)).toInt(&ok);
        if (!ok)
            continue;
        return QDate(2000 + d.mid(7, 2).toInt(), month, d.mid(4, 2).toInt());
    }
    int start = 1;
    const int p = Find_Pattern(start, s, QStringLiteral("##/##/##"));
    if (p > 0) {
        const QString d = s.mid(p - 1, 8);
        return QDate(2000 + d.mid(6, 2).toInt(), d.mid(0, 2).toInt(), d.mid(3, 2).toInt());
    }
    return {};
}

QTime readPageTime(const QString &s)
{
    int start = 1;
    const int p = Find_Pattern(start, s, QStringLiteral("##:##:##"));
    if (p <= 0)
        return {};
    const QString t = s.mid(p - 1, 8);
    return QTime(t.mid(0, 2).toInt(), t.mid(3, 2).toInt(), t.mid(6, 2).toInt());
}

// The markup between the page's <title> and </title> as one line (tabs and line breaks left out), or
// nothing when the page has no title line. Found and copied once for both of its readers: a broken
// page's title line may run to megabytes.
std::optional<QString> titleLineOf(const QString &html)
{
    const qsizetype close = find(html, PageMarker::TitleClose, 0);
    const qsizetype open = find(html, PageMarker::TitleOpen, 0);
    const qsizetype start = posAfter(open, PageMarker::TitleOpen);
    if (close < 0 || open < 0 || close < start)
        return std::nullopt;
    QString line = html.mid(start, close - start);
    line.removeIf([](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; });
    return line;
}

// The title line of the markup: date and time anywhere, the zone among its last 11 characters.
bool readTitleLine(const std::optional<QString> &line, PageEnd &end, QString &source)
{
    if (!line)
        return false;
    qsizetype s = 0;
    while (s < line->size() && line->at(s).unicode() < 32)
        ++s;
    const QString title = line->mid(s);

    end.date = readPageDate(title);
    end.time = readPageTime(title);
    if (!end.date.isValid() || !end.time.isValid())
        return false;
    const QString tail = title.right(11);
    if (tail.contains(QLatin1String("PST"), Qt::CaseInsensitive))
        end.daylight = false;
    else if (tail.contains(QLatin1String("PDT"), Qt::CaseInsensitive))
        end.daylight = true;
    else
        return false;
    source = title;
    return true;
}

// Whether `s` begins with the site's "(item N end time": "(", "item", an optional "#", the number, "end"
// and "time", with blanks between them (none needed around the "#", some needed after the number and
// after "end"), letter case ignored.
bool startsWithItemEnd(QStringView s)
{
    qsizetype p = 1;
    const auto blanks = [&] {
        const qsizetype from = p;
        while (p < s.size() && s[p].isSpace())
            ++p;
        return p > from;
    };
    const auto word = [&](QLatin1String w) {
        if (s.mid(p, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        p += w.size();
        return true;
    };
    blanks();
    if (!word(QLatin1String("item")))
        return false;
    blanks();
    if (p < s.size() && s[p] == u'#')
        ++p;
    blanks();
    const qsizetype digits = p;
    while (p < s.size() && s[p].isDigit())
        ++p;
    return p > digits && blanks() && word(QLatin1String("end")) && blanks() && word(QLatin1String("time"));
}

// Where the last "(item N end time" of the line starts, -1 when there is none. Each "(" is tried once,
// from the right, and a try ends at the next "(" at the latest: a line of any length is read in one pass.
qsizetype lastItemEnd(QStringView line)
{
    for (qsizetype open = line.lastIndexOf(u'('); open >= 0;) {
        if (startsWithItemEnd(line.mid(open)))
            return open;
        open = open > 0 ? line.lastIndexOf(u'(', open - 1) : -1;
    }
    return -1;
}

// The item title inside the page's title line, read from the line's own fixed parts and nothing the
// seller wrote: the site's "(item N end time ..." closing it, found from the right (a title may hold
// "(Item #B1147)" of its own), and the site's name before the title ("eBay: TITLE") or after it
// ("TITLE - eBay"). The title may hold colons and dashes of its own. Untouched markup; "" when the line
// has neither form.
QString titleLineTitle(const std::optional<QString> &titleLine)
{
    if (!titleLine)
        return {};
    const QString &line = *titleLine;

    const qsizetype item = lastItemEnd(line);
    if (item < 0)
        return {};
    const QString before = trimBlanks(line.left(item));
    for (const QString &site : SiteTable::siteNames()) {
        const QString prefix = site + QLatin1Char(':');
        if (before.startsWith(prefix, Qt::CaseInsensitive))
            return before.mid(prefix.size());
        const QString suffix = QStringLiteral(" - ") + site;
        if (before.endsWith(suffix, Qt::CaseInsensitive))
            return before.left(before.size() - suffix.size());
    }
    return {};
}

// A title as it reads: entities decoded, blanks collapsed, letter case aside. The title line is
// markup and the body title is text, so each is decoded as what it is.
QString readableTitle(const QString &title, bool markup)
{
    const QString text = markup ? HtmlText::innerText(title) : title;
    return PageText::CheckSpecChar(text).simplified().toCaseFolded();
}

// Whether `text` holds `part`, in time that grows with their lengths' sum (Knuth-Morris-Pratt). Qt's own
// search can take time in proportion to their product, and a broken page's title line and body title can
// both run to megabytes and be nearly alike.
bool holds(QStringView text, QStringView part)
{
    if (part.size() > text.size())
        return false;
    if (part.isEmpty())
        return true;
    // border[i]: the length of the longest proper prefix of part[0..i] that is also its suffix.
    std::vector<qsizetype> border(part.size(), 0);
    for (qsizetype i = 1, k = 0; i < part.size(); ++i) {
        while (k > 0 && part[i] != part[k])
            k = border[k - 1];
        if (part[i] == part[k])
            ++k;
        border[i] = k;
    }
    for (qsizetype i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != part[k])
            k = border[k - 1];
        if (text[i] == part[k] && ++k == part.size())
            return true;
    }
    return false;
}

// The "End time:" line of the text: "PST" anywhere in it, "PDT" among its last 11 characters.
bool readEndTimeLine(const QString &text, PageEnd &end, QString &source)
{
    const qsizetype label = find(text, PageMarker::EndTime, 0);
    if (label < 0)
        return false;
    const qsizetype lineStart = posAfter(label, PageMarker::EndTime);
    const qsizetype lineEnd = find(text, CrLf, lineStart);
    if (lineEnd < 0)
        return false;
    const QString line = text.mid(lineStart, lineEnd - lineStart);

    end.date = readPageDate(line);
    end.time = readPageTime(line);
    if (!end.date.isValid() || !end.time.isValid())
        return false;
    if (line.contains(QLatin1String("PST"), Qt::CaseInsensitive))
        end.daylight = false;
    else if (line.right(11).contains(QLatin1String("PDT"), Qt::CaseInsensitive))
        end.daylight = true;
    else
        return false;
    source = line;
    return true;
}
} // namespace

QDateTime pacificPageTime(const QDate &date, const QTime &time, bool daylightTime)
{
    const QTimeZone pacific(daylightTime ? -7 * 3600 : -8 * 3600);
    return QDateTime(date, time, pacific).toUTC();
}

QString ExtractItemTitle(const QString &pageText)
{
    const qsizetype category = find(pageText, QStringLiteral("listed in category:"), 0);
    if (category < 0)
        return {};
    // The first empty line after the category line.
    qsizetype p = category;
    for (;;) {
        const qsizetype lineEnd = find(pageText, CrLf, p);
        if (lineEnd < 0)
            return {};
        p = posAfter(lineEnd, CrLf);
        if (pageText.mid(p, 2) == CrLf)
            break;
    }
    while (pageText.mid(p, 2) == CrLf)
        p = posAfter(p, CrLf);
    const qsizetype titleEnd = find(pageText, CrLf, p);
    if (titleEnd < 0)
        return {};
    const QString line = trimBlanks(pageText.mid(p, titleEnd - p));
    const qsizetype number = line.indexOf(QLatin1String("Item number:"), 0, Qt::CaseInsensitive);
    return number < 0 ? line : line.left(number);
}

namespace {
EndTimeRead readDateAndTitle(const QString &pageHtml, const QString &pageText, const ReaderValues &values,
                             ParseResults &results)
{
    PageEnd end;
    QString source;
    const std::optional<QString> titleLine = titleLineOf(pageHtml);
    const bool fromTitleLine = readTitleLine(titleLine, end, source);
    if (!fromTitleLine && !readEndTimeLine(pageText, end, source))
        return EndTimeRead::Failed;

    const QDateTime utc = pacificPageTime(end.date, end.time, end.daylight);
    const QTimeZone zone = values.localZone.isValid() ? values.localZone : QTimeZone::systemTimeZone();
    results.ItemEndUtc = utc;
    results.ItemEndTime = formatEndTimeText(utc.toTimeZone(zone), values.ShortDateFmt, values.HourFormat);

    const QString title = ExtractItemTitle(pageText);
    const QString named = titleLineTitle(titleLine);
    if (!title.isEmpty()) {
        results.ItemTitle = trimBlanks(PageText::CheckSpecChar(title));
        // The body reader takes the first line after the first empty line below the category line;
        // when the page's layout puts no empty line there (a content-free block before the title
        // bar), that is some other line of the page. The page's own title line settles it, but only
        // against a body title it does not hold at all: a body title found in the title line is the
        // item's, whatever else the line carries around it.
        const bool elsewhere = !trimBlanks(named).isEmpty()
                               && !holds(readableTitle(named, true), readableTitle(results.ItemTitle, false));
        if (!results.ItemTitle.isEmpty() && !elsewhere)
            return EndTimeRead::Read;
        if (elsewhere) {
            results.ItemTitle = trimBlanks(PageText::CheckSpecChar(named));
            if (!results.ItemTitle.isEmpty())
                return EndTimeRead::Read;
        }
    }
    // No body title: the title line's title, where the end was read from it and the line has the
    // site's form.
    if (fromTitleLine && !named.isEmpty()) {
        results.ItemTitle = trimBlanks(PageText::CheckSpecChar(named));
        if (!results.ItemTitle.isEmpty())
            return EndTimeRead::Read;
    }
    // Otherwise the line the end was read from, as "site: the title (item 123 ...)".
    const qsizetype item = source.indexOf(QLatin1String("(item"), 0, Qt::CaseInsensitive);
    const qsizetype colon = source.indexOf(QLatin1Char(':'));
    if (item >= 0 && colon >= 0 && colon < item) {
        results.ItemTitle = trimBlanks(PageText::CheckSpecChar(source.mid(colon + 1, item - colon - 1)));
        if (!results.ItemTitle.isEmpty())
            return EndTimeRead::Read;
    }
    results.ItemTitle.clear();
    return EndTimeRead::Failed;
}
} // namespace

EndTimeRead GetItemDateTitle(const QString &pageHtml, const QString &pageText, const ReaderValues &values,
                             ParseResults &results)
{
    results.titleCutFrom = 0;
    const EndTimeRead read = readDateAndTitle(pageHtml, pageText, values, results);
    if (read == EndTimeRead::Read && results.ItemTitle.size() > MaxTitleLength) {
        results.titleCutFrom = results.ItemTitle.size();
        qsizetype keep = MaxTitleLength;
        // A character outside the basic plane is kept whole or not at all.
        if (results.ItemTitle[keep - 1].isHighSurrogate())
            --keep;
        results.ItemTitle.truncate(keep);
        results.ItemTitle = trimBlanks(results.ItemTitle);
    }
    return read;
}

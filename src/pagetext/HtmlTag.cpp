/*
 * Splits the text of one tag into name and value pairs. attributes() walks the text once with an
 * index and stops at the first ">" outside a quoted value. value() then picks one attribute from
 * that list by name.
 */
#include "pagetext/HtmlTag.h"

namespace HtmlTag {

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
           || c == QLatin1Char('\f');
}

QList<Attribute> attributes(QStringView tag)
{
    QList<Attribute> out;
    qsizetype p = 0;
    const qsizetype n = tag.size();
    while (p < n) {
        // Blanks and "/" between attributes are skipped, so "/ checked/>" still gives "checked"
        // with no value.
        while (p < n && (isSpace(tag[p]) || tag[p] == QLatin1Char('/')))
            ++p;
        if (p >= n || tag[p] == QLatin1Char('>'))
            break;
        const qsizetype nameStart = p;
        while (p < n && !isSpace(tag[p]) && tag[p] != QLatin1Char('=') && tag[p] != QLatin1Char('>')
               && tag[p] != QLatin1Char('/'))
            ++p;
        Attribute a;
        a.name = tag.mid(nameStart, p - nameStart).toString();
        qsizetype q = p;
        while (q < n && isSpace(tag[q]))
            ++q;
        if (q < n && tag[q] == QLatin1Char('=')) {
            p = q + 1;
            while (p < n && isSpace(tag[p]))
                ++p;
            if (p < n && (tag[p] == QLatin1Char('"') || tag[p] == QLatin1Char('\''))) {
                const QChar quote = tag[p];
                // The close is the next quote of the same kind, so quoted values may hold blanks,
                // ">" and the other quote: type='a"b' keeps the double quote.
                const qsizetype close = tag.indexOf(quote, p + 1);
                if (close < 0) {
                    a.value = QLatin1String("");
                    p = n;
                } else {
                    a.value = tag.mid(p + 1, close - p - 1).toString();
                    p = close + 1;
                }
            } else {
                // An unquoted value ends only at a blank or ">", so "/" stays in it: href=/a/b
                // gives "/a/b".
                const qsizetype start = p;
                while (p < n && !isSpace(tag[p]) && tag[p] != QLatin1Char('>'))
                    ++p;
                a.value = tag.mid(start, p - start).toString();
            }
        } else if (p == nameStart) {
            ++p; // a stray character: step over it
            continue;
        }
        // A leading "=" gives an empty name. Its value is still read so that the scan gets past
        // it, but it is not kept.
        if (!a.name.isEmpty())
            out.append(a);
    }
    return out;
}

// The first match in tag order wins, so a repeated attribute keeps its first value.
QString value(const QList<Attribute> &attributes, QStringView name)
{
    for (const Attribute &a : attributes)
        if (QStringView(a.name).compare(name, Qt::CaseInsensitive) == 0)
            return a.value;
    return {};
}

} // namespace HtmlTag

#include "pagetext/PageText.h"

#include "pagetext/HtmlText.h"

namespace PageText {
namespace {

struct CutMarker
{
    QStringView text;
    bool anywhere;
};

constexpr CutMarker kCutMarkers[] = {
    {u"Description", false},
    {u"Description ", false},
    {u"Ships to:", true},
    {u"Item location:", true},
};

constexpr QStringView kBidBox = u">Your maximum bid:<";

// Going from `from` in steps of `step`, past characters below code 32: is the first other one `want`?
bool nextVisibleIs(QStringView src, qsizetype from, qsizetype step, char16_t want)
{
    for (qsizetype i = from; i >= 0 && i < src.size(); i += step) {
        if (src[i].unicode() >= 32)
            return src[i].unicode() == want;
    }
    return false;
}

bool isEntity(QStringView tail, QStringView entity)
{
    return tail.size() >= entity.size()
           && tail.right(entity.size()).compare(entity, Qt::CaseInsensitive) == 0;
}

} // namespace

PageTextResult ParseHTML(QStringView pageHtml)
{
    PageTextResult result;
    for (int i = 0; i < int(std::size(kCutMarkers)); ++i) {
        const CutMarker &m = kCutMarkers[i];
        const qsizetype at = ParseText(0, pageHtml, m.text, m.anywhere, true);
        if (at >= 0) {
            result.cutMarker = i + 1;
            result.cutAt = at;
            break;
        }
    }
    if (result.cutAt >= 0)
        result.converted = result.cutAt + 1;
    else
        result.converted = std::min(pageHtml.size(), MaxUncutLength);
    result.text = HtmlText::innerText(pageHtml.left(result.converted));

    result.bidBoxAt = pageHtml.lastIndexOf(kBidBox, -1, Qt::CaseInsensitive);
    if (result.bidBoxAt >= 0) {
        result.text += QLatin1String("\r\n");
        result.text += HtmlText::innerText(pageHtml.mid(result.bidBoxAt + 1));
    }
    return result;
}

QString ParseDocument(QStringView markup)
{
    return HtmlText::innerText(markup);
}

qsizetype ParseText(qsizetype start, QStringView src, QStringView findStr, bool partialMatch, bool matchCase)
{
    if (start < 0 || start > src.size() || findStr.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype from = start;;) {
        const qsizetype at = src.indexOf(findStr, from, cs);
        if (at < 0)
            return -1;
        if (partialMatch
            || (nextVisibleIs(src, at - 1, -1, u'>') && nextVisibleIs(src, at + findStr.size(), 1, u'<')))
            return at;
        from = at + 1;
    }
}

QString CheckSpecChar(QStringView titleStr)
{
    // Replacing one entity can complete another ("&amp;lt;" gives "&lt;"), and the passes repeat until
    // none is left. No two of the four can overlap, so the order of replacing does not change the end
    // result, and one pass from left to right that looks back at each ";" reaches it directly.
    static constexpr struct
    {
        QStringView entity;
        QChar sign;
    } kEntities[] = {{u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}};

    QString out;
    out.reserve(titleStr.size());
    // Copied a run up to each ";" at a time: only there can an entity end.
    for (qsizetype from = 0; from < titleStr.size();) {
        const qsizetype semicolon = titleStr.indexOf(u';', from);
        const qsizetype end = semicolon < 0 ? titleStr.size() : semicolon + 1;
        out.append(titleStr.mid(from, end - from));
        from = end;
        if (semicolon < 0)
            break;
        const QStringView tail(out);
        for (const auto &e : kEntities) {
            if (isEntity(tail, e.entity)) {
                out.chop(e.entity.size());
                out.append(e.sign);
                break;
            }
        }
    }
    return out;
}

} // namespace PageText

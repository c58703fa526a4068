#include "common/AppState.h"
#include "common/CrLf.h"
#include "core/PageMarkers.h"
#include "core/PageReaders.h"
#include "core/TextSearch.h"

#include <algorithm>
#include <iterator>

using namespace TextSearch;

namespace {
// A page comma as the user's thousands separator (its first character; the comma stays when the
// user has none).
QChar thousandsChar(const ReaderValues &v)
{
    return v.ThousandsSep.isEmpty() ? QChar(QLatin1Char(',')) : v.ThousandsSep[0];
}

// A price read behind a marker counts only when its currency code starts close behind the marker.
bool closeBehind(const PriceRead &p, qsizetype sp)
{
    return !p.text.isEmpty() && p.parsePos >= 0 && p.parsePos - sp < 20;
}
} // namespace

ReaderValues ReaderValues::fromState(const AppState &state)
{
    ReaderValues v;
    v.DecimalSep = state.DecimalSep;
    v.ThousandsSep = state.ThousandsSep;
    v.HomeCurrency = state.HomeCurrency;
    v.ShortDateFmt = state.ShortDateFmt;
    v.HourFormat = state.HourFormat;
    v.localZone = QTimeZone::systemTimeZone();
    return v;
}

QString GetNumBid(const QString &text)
{
    const qsizetype h = find(text, PageMarker::History, 0);
    if (h < 0)
        return {};
    const qsizetype p = posAfter(h, PageMarker::History);
    qsizetype start = p;
    QString result;
    for (qsizetype q = p; q <= p + 5; ++q) {
        if (isDigit(text, q)) {
            result = digitRun(text, q);
            start = q;
            break;
        }
    }
    const QString window = mid(text, start, 25);
    if (window.contains(QLatin1String("Purchases"), Qt::CaseInsensitive))
        return QStringLiteral("Purchases");
    if (window.contains(QLatin1String("Winning bidders list"), Qt::CaseInsensitive))
        return QStringLiteral("Winning bidders list");
    return result;
}

QString GetQty(const QString &text)
{
    const qsizetype q = find(text, PageMarker::Quantity, 0);
    if (q < 0)
        return {};
    const qsizetype p = posAfter(q, PageMarker::Quantity);
    for (qsizetype d = p; d <= p + 5; ++d)
        if (isDigit(text, d))
            return digitRun(text, d);
    return {};
}

QString GetHighBidder(const QString &text)
{
    // Tried by marker, not by position: the shorter markers also match the text of the longer ones.
    static constexpr QLatin1String markers[] = {QLatin1String("High bidder:"), QLatin1String("Winning bidder:"),
                                                QLatin1String("High Bidder"), QLatin1String("High Bid")};
    // Each marker's next place is kept and searched again only once the reading has passed it, and the
    // "(" is looked for only as far as it may stand: a page full of markers is still read in one pass.
    constexpr qsizetype kNotSearched = -2;
    qsizetype next[std::size(markers)];
    std::fill(std::begin(next), std::end(next), kNotSearched);
    qsizetype start = 0;
    for (;;) {
        qsizetype nameStart = -1;
        for (size_t k = 0; k < std::size(markers); ++k) {
            if (next[k] == kNotSearched || (next[k] >= 0 && next[k] < start))
                next[k] = find(text, markers[k], start);
            if (next[k] >= 0) {
                nameStart = posAfter(next[k], markers[k]);
                break;
            }
        }
        if (nameStart < 0)
            return {};
        start = nameStart;
        const qsizetype paren = findWithin(text, QLatin1Char('('), nameStart, 41);
        if (paren < 0)
            continue;
        // A member ID never spans a line end nor is blank: a "(" on a later line belongs to another
        // line ("User ID kept private" followed by a short "Seller:" line).
        const QString name = trimBlanks(text.mid(nameStart, paren - nameStart));
        if (name.isEmpty() || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
            continue;
        qsizetype k = paren + 1;
        while (k < text.size() && isBlank(text[k]))
            ++k;
        // A feedback score, which may be negative, or a private listing's "(private)" marks a
        // bidder's name.
        const bool sign = mid(text, k, 1) == QLatin1String("-") || mid(text, k, 1) == QLatin1String("+");
        if (isDigit(text, sign ? k + 1 : k) || mid(text, k, 7).toUpper() == QLatin1String("PRIVATE"))
            return name;
    }
}

QString GetSeller(const QString &text)
{
    const qsizetype s = find(text, PageMarker::Seller, 0);
    if (s < 0)
        return {};
    const qsizetype nameStart = posAfter(s, PageMarker::Seller);
    const qsizetype paren = find(text, QStringLiteral("("), nameStart);
    if (paren < 0 || paren - nameStart > 40)
        return {};
    const QString name = trimBlanks(text.mid(nameStart, paren - nameStart));
    const qsizetype close = find(text, QStringLiteral(")"), paren);
    if (close < 0)
        return name;
    QString score = trimBlanks(text.mid(paren, close - paren + 1));
    score.remove(QLatin1Char(' '));
    const QString result = name + QLatin1Char(' ') + score;
    const qsizetype fb = find(text, PageMarker::Feedback, close);
    if (fb < 0)
        return result;
    const qsizetype ratingStart = posAfter(fb, PageMarker::Feedback);
    const qsizetype lineEnd = find(text, CrLf, ratingStart);
    if (lineEnd < 0)
        return result;
    return result + QStringLiteral("  Rating: ") + trimBlanks(text.mid(ratingStart, lineEnd - ratingStart));
}

PriceRead GetPrice(const QString &text, qsizetype sp, bool denomType, const ReaderValues &values)
{
    if (sp < 0)
        return {};
    const QChar thousands = thousandsChar(values);

    // Whole amounts of the Taiwan site: "NT$1,234".
    if (mid(text, sp, 8).contains(QLatin1String("NT$"), Qt::CaseSensitive)) {
        qsizetype p = find(text, QStringLiteral("NT$"), sp, Qt::CaseSensitive);
        while (p < text.size() && !isDigit(text, p))
            ++p;
        if (p >= text.size())
            return {};
        QString amount;
        for (; p < text.size(); ++p) {
            if (isDigit(text, p))
                amount += text[p];
            else if (text[p] == QLatin1Char(','))
                amount += thousands;
            else
                break;
        }
        return {denomType ? QStringLiteral("NT$ ") + amount : amount, p};
    }

    // The first "." with two digits behind it is the decimal point.
    qsizetype dot = sp;
    for (;;) {
        dot = find(text, QStringLiteral("."), dot, Qt::CaseSensitive);
        if (dot < 0)
            return {};
        if (isDigit(text, dot + 1) && isDigit(text, dot + 2))
            break;
        ++dot;
    }
    // The digits and commas before the point, found first and copied once (a page may hold a run of
    // any length).
    qsizetype k = dot - 1;
    while (k >= 0 && (isDigit(text, k) || text[k] == QLatin1Char(',')))
        --k;
    QString amount = text.mid(k + 1, dot - k - 1);
    amount.replace(QLatin1Char(','), thousands);
    amount += values.DecimalSep + text.mid(dot + 1, 2);
    if (!denomType)
        return {amount, k};

    // The currency code: the nearest run of capitals before the amount ("US $", "EUR ").
    while (k >= 0 && !isCapital(text, k))
        --k;
    if (k < 0)
        return {};
    const qsizetype codeEnd = k;
    while (k >= 0 && isCapital(text, k))
        --k;
    return {text.mid(k + 1, codeEnd - k) + QLatin1Char(' ') + amount, k};
}

qint16 Check_For_Reserve_Price(const QString &text, qsizetype st)
{
    return mid(text, st, 100).contains(QLatin1String("Reserve not met"), Qt::CaseInsensitive) ? 1 : 0;
}

CurBidRead GetCurBid(const QString &text, const ReaderValues &values)
{
    static constexpr QLatin1String markers[] = {
        QLatin1String("Current bid:"), QLatin1String("Winning bid:"), QLatin1String("Winning bid"),
        QLatin1String("Starting bid:"), QLatin1String("Price:"), QLatin1String("Currently"),
        QLatin1String("Price Buy It Now for"), QLatin1String("Starts at"), QLatin1String("Sold for:"),
        QLatin1String("Lowest")};
    for (const QLatin1String m : markers) {
        const qsizetype pos = find(text, m, 0);
        if (pos < 0)
            continue;
        // The price is read from the marker's last character on.
        const qsizetype sp = posAfter(pos, m) - 1;
        const PriceRead price = GetPrice(text, sp, true, values);
        if (closeBehind(price, sp))
            return {price.text, Check_For_Reserve_Price(text, sp)};
    }
    // No marker with a price: the first price of the page, with no reserve state to read.
    return {GetPrice(text, 0, true, values).text, 0};
}

QString GetConvAmt(const QString &text, const QString &homeCurrency)
{
    const qsizetype lineStart = find(text, PageMarker::Approximately, 0);
    if (lineStart < 0)
        return {};
    const qsizetype home = find(text, homeCurrency, posAfter(lineStart, PageMarker::Approximately));
    if (home < 0)
        return {};
    const qsizetype lineEnd = find(text, CrLf, home);
    if (lineEnd < 0)
        return {};
    return text.mid(lineStart, lineEnd - lineStart);
}

QString GetMinBid(const QString &text, const ReaderValues &values)
{
    const qsizetype box = findLast(text, PageMarker::MaximumBid);
    if (box < 0)
        return {};
    const qsizetype enter = find(text, PageMarker::EnterAmount, box);
    if (enter < 0)
        return {};
    const qsizetype sp = posAfter(enter, PageMarker::EnterAmount);
    const PriceRead price = GetPrice(text, sp, false, values);
    const qsizetype gap = price.parsePos - sp;
    return !price.text.isEmpty() && gap >= 1 && gap <= 15 ? price.text : QString();
}

QString GetShipCost(const QString &text, const QString &html, const QString &curBid, const ReaderValues &values)
{
    const qsizetype costs = find(text, PageMarker::ShippingCosts, 0);
    if (costs >= 0) {
        // Read from behind the label's stem: the closeness of the price counts from there.
        const qsizetype sp = posAfter(costs, PageMarker::ShippingCost);
        const PriceRead price = GetPrice(text, sp, true, values);
        return closeBehind(price, sp) ? price.text : QStringLiteral("See Listing");
    }

    // The shipping details further down the markup, in the price's own currency.
    const qsizetype blank = curBid.indexOf(QLatin1Char(' '));
    const QString prefix = blank < 0 ? QString() : curBid.left(blank);
    const qsizetype details = findLast(html, PageMarker::ShippingDetails);
    if (details < 0)
        return {};
    const qsizetype cost = find(html, PageMarker::ShippingCost, details);
    if (cost < 0)
        return {};
    const QString piece = mid(html, posAfter(cost, PageMarker::ShippingCost), 1000);
    const qsizetype start = find(piece, prefix, 0);
    if (start < 0)
        return {};
    return GetPrice(piece, start, true, values).text;
}

void GetItemStats(const QString &pageText, const QString &pageHtml, const ReaderValues &values,
                  ParseResults &results)
{
    results.ItemNumBids = GetNumBid(pageText);
    if (results.ItemNumBids == QLatin1String("Winning bidders list")) {
        results.ItemNumBids = GetQty(pageText);
        results.ItemHighBidder = QStringLiteral("(Dutch Auction)");
    } else if (results.ItemNumBids == QLatin1String("Purchases")) {
        results.ItemNumBids = GetQty(pageText);
        results.ItemHighBidder = QStringLiteral("(Buy It Now Auction)");
    } else if (results.ItemNumBids != QLatin1String("0")) {
        results.ItemHighBidder = GetHighBidder(pageText);
    } else {
        results.ItemHighBidder = QStringLiteral("(No Bids Yet)");
    }

    const CurBidRead cur = GetCurBid(pageText, values);
    results.ItemCurBid = cur.price;
    results.ItemReserveNotMet = cur.reserveNotMet;

    if (results.ItemCurBid.startsWith(values.HomeCurrency, Qt::CaseSensitive))
        results.ItemConvAmt.clear();
    else
        results.ItemConvAmt = GetConvAmt(pageText, values.HomeCurrency);

    results.ItemMinBid = GetMinBid(pageText, values);
    results.ItemSeller = GetSeller(pageText);
    results.ItemShipCost = GetShipCost(pageText, pageHtml, results.ItemCurBid, values);
}

QString ConvertLocale(const QString &Amt, const QString &decimalSep, const QString &thousandsSep)
{
    const qsizetype n = Amt.size();
    if (n < 3 || (Amt[n - 3] != QLatin1Char('.') && Amt[n - 3] != QLatin1Char(',')))
        return Amt;
    // The decimal point is placed by its position from the end; only the commas before it are
    // thousands separators (so an empty or longer separator cannot move a digit across it).
    QString head = Amt.left(n - 3);
    head.replace(QLatin1Char(','), thousandsSep);
    const QChar point = decimalSep.isEmpty() ? Amt[n - 3] : decimalSep[0];
    QString s = head + point + Amt.right(2);
    const QChar first = s[0];
    if (!(first.isDigit() && first.unicode() < 128) && first != QLatin1Char('.') && first != QLatin1Char(','))
        s.remove(0, 1);
    return s;
}

QString ConvertLocale(const QString &Amt, const AppState &state)
{
    return ConvertLocale(Amt, state.DecimalSep, state.ThousandsSep);
}

/*
 * Reads the amounts on an auction row and ranks the member's snipe against the current price.
 * readCurrency turns text into a whole count of ten-thousandths. leadingNumber reads the bid
 * count. bidStanding joins both with the high-bidder test, and standingColor maps the result to a
 * colour from GridColors.
 */
#include "itemlist/BidStanding.h"

#include "core/AuctionItem.h"
#include "core/PageReaders.h"
#include "itemlist/GridColors.h"

#include <limits>

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0xA0) || c == QLatin1Char('\t');
}
} // namespace

std::optional<qint64> readCurrency(QStringView text, const QString &decimalSep, const QString &thousandsSep)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    // Only the first character of each separator is used; with no thousands separator, any group
    // mark makes the text unreadable.
    const QChar point = decimalSep.isEmpty() ? QLatin1Char('.') : decimalSep[0];
    const QChar group = thousandsSep.isEmpty() ? QChar() : thousandsSep[0];
    qint64 whole = 0, frac = 0;
    int fracDigits = 0, digits = 0;
    bool inFraction = false;
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            const int d = c.unicode() - '0';
            ++digits;
            if (!inFraction) {
                // Rejects a whole part that would no longer fit in qint64 once multiplied by
                // 10000.
                if (whole > (std::numeric_limits<qint64>::max() / 10000 - d) / 10)
                    return std::nullopt;
                whole = whole * 10 + d;
            } else if (fracDigits < 5) {
                frac = frac * 10 + d;
                ++fracDigits;
            }
        } else if (c == point && !inFraction) {
            inFraction = true;
        } else if (!group.isNull() && c == group && !inFraction) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // Four places, the fifth rounds half away from zero.
    while (fracDigits < 5) {
        frac *= 10;
        ++fracDigits;
    }
    return whole * 10000 + (frac + 5) / 10;
}

qint64 leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    qint64 n = 0;
    // Reading stops once n reaches 2^50, so a long run of digits can't overflow.
    for (; i < text.size() && isDigit(text[i]) && n < (qint64(1) << 50); ++i)
        n = n * 10 + (text[i].unicode() - '0');
    return n;
}

bool memberIsHighBidder(const AuctionItem &item)
{
    return !item.HighBidder.isEmpty() && item.HighBidder.compare(item.ItemUserID, Qt::CaseInsensitive) == 0;
}

BidStanding bidStanding(const AuctionItem &item, const QString &decimalSep, const QString &thousandsSep)
{
    if (item.MyBid.isEmpty())
        return BidStanding::NoSnipe;
    if (memberIsHighBidder(item))
        return BidStanding::HighBidder;
    qsizetype first = 0;
    // Starting at the first digit drops any currency mark before the price.
    while (first < item.CurBid.size() && !isDigit(item.CurBid[first]))
        ++first;
    const auto price = readCurrency(QStringView(item.CurBid).mid(first), decimalSep, thousandsSep);
    const auto snipe = readCurrency(ConvertLocale(item.MyBid, decimalSep, thousandsSep), decimalSep, thousandsSep);
    // A price equal to the snipe counts as reached and goes on to the bid count.
    if (!price || !snipe || *price < *snipe)
        return BidStanding::Below;
    // At or above the snipe with no bid yet is a starting price, not an outbid.
    if (leadingNumber(item.NumBids) == 0)
        return BidStanding::Below;
    return BidStanding::OutBid;
}

std::optional<quint32> standingColor(BidStanding standing, const AuctionItem &item, const GridColors &colors)
{
    switch (standing) {
    case BidStanding::NoSnipe: return std::nullopt;
    case BidStanding::HighBidder: return colors.ColorHiBid;
    // An item with IntelliBidFlag 1 takes ColorIntel instead of ColorBid.
    case BidStanding::Below: return item.IntelliBidFlag == 1 ? colors.ColorIntel : colors.ColorBid;
    case BidStanding::OutBid: return colors.ColorOutBid;
    }
    // Reached only by a value outside the four named ones.
    return std::nullopt;
}

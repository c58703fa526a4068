/*
 * Applies the proxy-bidding rules to an Auction kept by Auctions and offers them as the "bid"
 * control command. placeBid first turns away ended, non-auction and multi-quantity bids, lets the
 * leader only raise the hidden maximum, turns away bids under the minimum, and otherwise picks
 * leader and price. settle then caps the price at the leader's maximum and lifts it to a reached
 * reserve. check runs the same steps on a copy. The command looks up the item, reads the amount as
 * a number or as text, and reports the auction's state after the bid.
 */
#include "sandbox/ProxyBidding.h"

#include "sandbox/Site.h"

#include <QJsonObject>

#include <cmath>

namespace sandbox::ProxyBidding {

namespace {
Cents roundWhole(const Auction &a, Cents amount)
{
    // Rounds up to the next 100 cents: 1501 becomes 1600, while 1500 stays.
    return a.wholeAmounts() ? (amount + 99) / 100 * 100 : amount;
}

bool sameMember(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The price after a change of maxima: not above the leader's maximum, lifted to a reserve the
// leader's maximum reaches.
void settle(Auction &a)
{
    // Rounding comes before the cap, so with whole amounts, price 1501 and highMax 1550 the price
    // becomes 1550.
    a.price = qMin(roundWhole(a, a.price), a.highMax);
    // A reserve of 0 means none. Example: reserve 5000, price 3000 and highMax 6000 give 5000;
    // with highMax 4000 the price stays at 3000.
    if (a.reserve > 0 && a.price < a.reserve && a.highMax >= a.reserve)
        a.price = a.reserve;
}
} // namespace

QString kindText(BidResult::Kind kind)
{
    switch (kind) {
    case BidResult::Kind::HighBidder: return QStringLiteral("high bidder");
    case BidResult::Kind::Outbid: return QStringLiteral("outbid");
    case BidResult::Kind::Ended: return QStringLiteral("ended");
    case BidResult::Kind::TooLow: return QStringLiteral("too low");
    case BidResult::Kind::NotBiddable: return QStringLiteral("not biddable");
    case BidResult::Kind::BadQuantity: return QStringLiteral("bad quantity");
    }
    return {};
}

BidResult placeBid(Auction &a, const QString &bidder, Cents maxBid, int quantity, qint64 nowMs)
{
    BidResult r;
    // Taken before any change, so even a turned-away bid reports the minimum and price it met.
    r.minimum = Auctions::minimumBid(a);
    r.price = a.price;
    // Ended is checked first, so an ended Dutch auction reports Ended, not NotBiddable.
    if (a.endedAt(nowMs)) {
        r.kind = BidResult::Kind::Ended;
        return r;
    }
    if (a.type != Auction::Type::Auction) {
        r.kind = BidResult::Kind::NotBiddable;
        return r;
    }
    if (quantity != 1) {
        r.kind = BidResult::Kind::BadQuantity;
        return r;
    }

    // With no bids there is no leader, whatever highBidder holds.
    const bool leads = a.bids > 0 && sameMember(a.highBidder, bidder);
    if (leads) {
        // The leader may only raise the hidden maximum; the price stays unless a reserve is reached.
        if (maxBid > a.highMax)
            a.highMax = maxBid;
        settle(a);
        r.kind = BidResult::Kind::HighBidder;
        r.price = a.price;
        return r;
    }
    if (maxBid < r.minimum) {
        r.kind = BidResult::Kind::TooLow;
        return r;
    }

    if (a.bids == 0) {
        a.highBidder = bidder;
        a.highMax = maxBid;
        // The price is lifted to at least the start price; maxBid already met the minimum.
        a.price = qMax(a.startPrice, a.price);
        a.bids = 1;
        r.kind = BidResult::Kind::HighBidder;
    } else if (maxBid > a.highMax) {
        a.price = qMin(maxBid, a.highMax + Auctions::increment(a.highMax));
        a.highBidder = bidder;
        a.highMax = maxBid;
        a.bids += 1;
        r.kind = BidResult::Kind::HighBidder;
    } else {
        // The standing maximum answers at once: one increment above this bid, at most its own.
        a.price = qMin(a.highMax, maxBid + Auctions::increment(maxBid));
        // An outbid bid still adds to the bid count.
        a.bids += 1;
        r.kind = BidResult::Kind::Outbid;
    }
    settle(a);
    r.price = a.price;
    return r;
}

BidResult check(const Auction &auction, const QString &bidder, Cents maxBid, int quantity, qint64 nowMs)
{
    // Only the copy changes; the caller's auction stays as it was.
    Auction copy = auction;
    return placeBid(copy, bidder, maxBid, quantity, nowMs);
}

void install(Site &site)
{
    Auctions &auctions = Auctions::of(site);
    site.onCommand(QStringLiteral("bid"), [&auctions](const QJsonObject &o) {
        QJsonObject out;
        Auction *a = auctions.find(o.value(QLatin1String("item")).toString());
        if (!a) {
            out.insert(QLatin1String("ok"), false);
            out.insert(QLatin1String("error"), QStringLiteral("no such auction"));
            return out;
        }
        const QJsonValue v = o.value(QLatin1String("maxBid"));
        // A JSON number is in currency units, rounded to cents (12.5 gives 1250); text goes
        // through Auctions::parseAmount, and any negative result counts as no amount.
        const Cents maxBid = v.isDouble() ? Cents(std::llround(v.toDouble() * 100)) : Auctions::parseAmount(v.toString());
        if (maxBid < 0) {
            out.insert(QLatin1String("ok"), false);
            out.insert(QLatin1String("error"), QStringLiteral("no amount"));
            return out;
        }
        // Quantity defaults to 1 and a missing bidder to an empty ID; the time comes from
        // Auctions, not the clock.
        const BidResult r = placeBid(*a, o.value(QLatin1String("bidder")).toString(), maxBid,
                                     o.value(QLatin1String("quantity")).toInt(1), auctions.nowMs());
        out.insert(QLatin1String("result"), kindText(r.kind));
        // Price and minimum are written as text in the auction's own amount style, whole or with
        // cents.
        out.insert(QLatin1String("price"), Auctions::amountText(a->price, a->wholeAmounts()));
        out.insert(QLatin1String("minimum"), Auctions::amountText(r.minimum, a->wholeAmounts()));
        out.insert(QLatin1String("highBidder"), a->highBidder);
        out.insert(QLatin1String("bids"), a->bids);
        return out;
    });
}

} // namespace sandbox::ProxyBidding

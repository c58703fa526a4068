/*
 * Keeps the simulated site's auctions in a map keyed by item number. It computes bid increments
 * and minimum bids, formats and parses money, and converts auctions to and from the JSON objects
 * of the control commands. Auctions::of gives each Site a single instance as a QObject child. Its
 * constructor registers the "auction", "auctions", "clearauctions" and "auctionclock" commands,
 * whose handlers work through set, find, remove, applyJson and toJson. Besides the map, the clock
 * offset is the only state; nowMs adds it to every "now", so tests can move time without touching
 * the auctions.
 */
#include "sandbox/Auctions.h"

#include "sandbox/Site.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace sandbox {

namespace {
// Gives the type's name in the JSON form, which applyJson reads back; Type::Auction leaves the
// switch to share the final return.
QString typeName(Auction::Type t)
{
    switch (t) {
    case Auction::Type::Dutch:
        return QStringLiteral("dutch");
    case Auction::Type::BuyItNow:
        return QStringLiteral("bin");
    case Auction::Type::Auction:
        break;
    }
    return QStringLiteral("auction");
}

// Gives the shipping mode's JSON name, the names the shipping parsing in applyJson reads back;
// InText takes the final return.
QString shippingName(Auction::Shipping s)
{
    switch (s) {
    case Auction::Shipping::MarkupOnly:
        return QStringLiteral("markup");
    case Auction::Shipping::SeeListing:
        return QStringLiteral("listing");
    case Auction::Shipping::None:
        return QStringLiteral("none");
    case Auction::Shipping::InText:
        break;
    }
    return QStringLiteral("text");
}

// True only for a non-empty string of ASCII digits, so "", "12a" and "-5" are all refused.
bool digitsOnly(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

// Looks only at direct children of the site, so every call returns the same instance and the
// commands are registered once; the first call creates it with the site as QObject parent, which
// owns it.
Auctions &Auctions::of(Site &site)
{
    if (auto *existing = site.findChild<Auctions *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new Auctions(site);
}

Auctions::Auctions(Site &site)
    : QObject(&site)
{
    // Registering here is why construction goes through of and the constructor is private.
    addCommands(site);
}

void Auctions::set(const Auction &auction)
{
    // insert replaces an entry with the same item key, so the item number is the auction's
    // identity.
    m_auctions.insert(auction.item, auction);
}

Auction *Auctions::find(const QString &item)
{
    const auto it = m_auctions.find(item);
    // The pointer refers to the stored entry, so changes made through it change the auction
    // itself; nullptr when no auction has that number.
    return it == m_auctions.end() ? nullptr : &*it;
}

const Auction *Auctions::find(const QString &item) const
{
    const auto it = m_auctions.constFind(item);
    return it == m_auctions.constEnd() ? nullptr : &*it;
}

bool Auctions::remove(const QString &item)
{
    // QMap::remove returns how many entries went, so false means the number was unknown.
    return m_auctions.remove(item) > 0;
}

void Auctions::clear()
{
    m_auctions.clear();
}

QStringList Auctions::items() const
{
    // Keys come in QMap order, which compares strings, so "10" sorts before "9".
    return m_auctions.keys();
}

qint64 Auctions::nowMs() const
{
    // Every "now" of the site includes the offset; e.g. -3600000 puts the site an hour behind the
    // system clock.
    return QDateTime::currentMSecsSinceEpoch() + m_offsetMs;
}

// Walks the bands in ascending order and returns the step of the first whose bound the price is
// below: 1500 cents gives 50, 2500 itself gives 100, and anything from 500000 up gives 10000.
Cents Auctions::increment(Cents price)
{
    struct Step
    {
        Cents below;
        Cents increment;
    };
    static const Step steps[] = {{100, 5},       {500, 25},      {2500, 50},      {10000, 100},   {25000, 250},
                                 {50000, 500},   {100000, 1000}, {250000, 2500},  {500000, 5000}};
    for (const Step &s : steps)
        if (price < s.below)
            return s.increment;
    return 10000;
}

Cents Auctions::minimumBid(const Auction &a)
{
    // Without bids an auction opens at the higher of its start and current price; a Buy It Now
    // item always costs its start price, whatever the bid count.
    if (a.bids == 0 || a.type == Auction::Type::BuyItNow)
        return a.type == Auction::Type::BuyItNow ? a.startPrice : qMax(a.startPrice, a.price);
    // Otherwise the next bid is the current price plus its increment: 1500 + 50 = 1550 cents; on
    // an NT auction at 1210, 1260 rounds up to 1300.
    const Cents next = a.price + increment(a.price);
    // Whole-dollar sites round the next bid up to a whole amount.
    return a.wholeAmounts() ? (next + 99) / 100 * 100 : next;
}

QString Auctions::amountText(Cents amount, bool whole)
{
    // Works on the magnitude and puts the sign back, so -123456 gives "-1,234.56".
    const bool negative = amount < 0;
    const Cents v = negative ? -amount : amount;
    QString units = QString::number(v / 100);
    // Inserts commas from the right every three digits: "1234567" gets one at 4 and one at 1,
    // giving "1,234,567"; stopping before index 0 avoids a leading comma.
    for (qsizetype i = units.size() - 3; i > 0; i -= 3)
        units.insert(i, QLatin1Char(','));
    QString out = negative ? QLatin1String("-") + units : units;
    // Whole amounts drop the cents without rounding, so 1299 shows as "12"; otherwise the
    // remainder is padded to two digits, 5 cents giving "0.05".
    if (!whole)
        out += QLatin1Char('.') + QString::number(v % 100).rightJustified(2, QLatin1Char('0'));
    return out;
}

QString Auctions::moneyText(const Auction &a, Cents amount)
{
    // NT amounts take "NT$" with no space and no cents.
    if (a.wholeAmounts())
        return QStringLiteral("NT$") + amountText(amount, true);
    QString symbol;
    // Only these codes get a symbol; others such as EUR print the code, a space and the bare
    // number ("EUR 12.50"), while US gives "US $12.50".
    if (a.currency == QLatin1String("US") || a.currency == QLatin1String("AU") || a.currency == QLatin1String("C"))
        symbol = QStringLiteral("$");
    else if (a.currency == QLatin1String("GBP"))
        symbol = QString(QChar(0xA3));
    return a.currency + QLatin1Char(' ') + symbol + amountText(amount);
}

Cents Auctions::parseAmount(const QString &text)
{
    QString t = text.trimmed();
    // Commas are removed wherever they occur, so "1,2" reads as 12.
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Unparsable text, an empty string included, and negative values both give -1, which callers
    // treat as no amount.
    if (!ok || v < 0)
        return -1;
    // Rounds to the nearest cent: "12.5" becomes 1250.
    return Cents(std::llround(v * 100));
}

QJsonObject Auctions::toJson(const Auction &a)
{
    const bool whole = a.wholeAmounts();
    // Money fields are written without separators and, for NT, without cents ("1234.56" or
    // "1234"); parseAmount reads either back.
    const auto money = [whole](Cents c) { return amountText(c, whole).remove(QLatin1Char(',')); };
    // minimumBid is computed on each call and has no counterpart in applyJson; an approxUs of -1
    // is written as an empty string.
    return QJsonObject{{QLatin1String("item"), a.item},
                       {QLatin1String("title"), a.title},
                       {QLatin1String("category"), a.category},
                       {QLatin1String("description"), a.description},
                       {QLatin1String("seller"), a.seller},
                       {QLatin1String("sellerScore"), a.sellerScore},
                       {QLatin1String("sellerRating"), a.sellerRating},
                       {QLatin1String("endMs"), double(a.endMs)},
                       {QLatin1String("currency"), a.currency},
                       {QLatin1String("type"), typeName(a.type)},
                       {QLatin1String("startPrice"), money(a.startPrice)},
                       {QLatin1String("price"), money(a.price)},
                       {QLatin1String("bids"), a.bids},
                       {QLatin1String("highBidder"), a.highBidder},
                       {QLatin1String("highBidderScore"), a.highBidderScore},
                       {QLatin1String("privateFeedback"), a.privateFeedback},
                       {QLatin1String("highMax"), money(a.highMax)},
                       {QLatin1String("reserve"), money(a.reserve)},
                       {QLatin1String("quantity"), a.quantity},
                       {QLatin1String("purchases"), a.purchases},
                       {QLatin1String("shipCost"), money(a.shipCost)},
                       {QLatin1String("shipping"), shippingName(a.shipping)},
                       {QLatin1String("approxUs"), a.approxUs < 0 ? QString() : amountText(a.approxUs)},
                       {QLatin1String("adult"), a.adult},
                       {QLatin1String("longPage"), a.longPage},
                       {QLatin1String("minimumBid"), money(minimumBid(a))}};
}

// Changes only the fields whose keys the object holds, so a command can update a single field and
// keep the rest.
void Auctions::applyJson(Auction &a, const QJsonObject &o) const
{
    // A non-string value under a text key becomes an empty string, as QJsonValue::toString gives.
    const auto text = [&](const char *key, QString &field) {
        if (o.contains(QLatin1String(key)))
            field = o.value(QLatin1String(key)).toString();
    };
    const auto number = [&](const char *key, int &field) {
        if (o.contains(QLatin1String(key)))
            field = o.value(QLatin1String(key)).toInt();
    };
    const auto flag = [&](const char *key, bool &field) {
        if (o.contains(QLatin1String(key)))
            field = o.value(QLatin1String(key)).toBool();
    };
    // Amounts may be JSON numbers in currency units or strings such as "1,234.50"; a negative or
    // unreadable amount leaves the field unchanged.
    const auto money = [&](const char *key, Cents &field) {
        if (!o.contains(QLatin1String(key)))
            return;
        const QJsonValue v = o.value(QLatin1String(key));
        const Cents c = v.isDouble() ? Cents(std::llround(v.toDouble() * 100)) : parseAmount(v.toString());
        if (c >= 0)
            field = c;
    };
    text("title", a.title);
    text("category", a.category);
    text("description", a.description);
    text("seller", a.seller);
    number("sellerScore", a.sellerScore);
    text("sellerRating", a.sellerRating);
    if (o.contains(QLatin1String("endMs")))
        a.endMs = qint64(o.value(QLatin1String("endMs")).toDouble());
    // Read after endMs, so when both are given the relative end wins; 90 sets the end 90000 ms
    // after the site's now, clock offset included.
    if (o.contains(QLatin1String("endsInSecs")))
        a.endMs = nowMs() + qint64(o.value(QLatin1String("endsInSecs")).toDouble() * 1000);
    text("currency", a.currency);
    if (o.contains(QLatin1String("type"))) {
        // Compared in lower case; any other text, "auction" or an unknown name, selects
        // Type::Auction.
        const QString t = o.value(QLatin1String("type")).toString().toLower();
        a.type = t == QLatin1String("dutch") ? Auction::Type::Dutch
               : t == QLatin1String("bin")   ? Auction::Type::BuyItNow
                                             : Auction::Type::Auction;
    }
    money("startPrice", a.startPrice);
    money("price", a.price);
    number("bids", a.bids);
    text("highBidder", a.highBidder);
    number("highBidderScore", a.highBidderScore);
    flag("privateFeedback", a.privateFeedback);
    money("highMax", a.highMax);
    money("reserve", a.reserve);
    number("quantity", a.quantity);
    number("purchases", a.purchases);
    money("shipCost", a.shipCost);
    if (o.contains(QLatin1String("shipping"))) {
        // Any value other than markup, listing or none selects InText.
        const QString s = o.value(QLatin1String("shipping")).toString().toLower();
        a.shipping = s == QLatin1String("markup")    ? Auction::Shipping::MarkupOnly
                   : s == QLatin1String("listing") ? Auction::Shipping::SeeListing
                   : s == QLatin1String("none")    ? Auction::Shipping::None
                                                   : Auction::Shipping::InText;
    }
    // Unlike the other amounts, an unreadable or negative approxUs is stored as -1, returning the
    // auction to its rate-based default.
    if (o.contains(QLatin1String("approxUs"))) {
        const QJsonValue v = o.value(QLatin1String("approxUs"));
        a.approxUs = v.isDouble() ? Cents(std::llround(v.toDouble() * 100)) : parseAmount(v.toString());
    }
    flag("adult", a.adult);
    flag("longPage", a.longPage);
}

void Auctions::addCommands(Site &site)
{
    site.onCommand(QStringLiteral("auction"), [this](const QJsonObject &o) {
        const QString item = o.value(QLatin1String("item")).toString();
        // Checked first, so even a remove needs a well-formed number.
        if (!digitsOnly(item))
            return Site::refusal(QStringLiteral("auction: the item number must be digits"));
        // Removing an unknown item still answers, with "removed": false.
        if (o.value(QLatin1String("remove")).toBool())
            return QJsonObject{{QLatin1String("removed"), remove(item)}};
        Auction a;
        // Changes start from a copy of the stored auction so absent fields keep their values; a
        // new one starts from the struct defaults and ends seven days after the site's now.
        if (const Auction *existing = find(item)) {
            a = *existing;
        } else {
            a.item = item;
            a.endMs = nowMs() + 7LL * 24 * 3600 * 1000;
        }
        applyJson(a, o);
        set(a);
        return QJsonObject{{QLatin1String("auction"), toJson(a)}};
    });
    site.onCommand(QStringLiteral("auctions"), [this](const QJsonObject &) {
        QJsonArray list;
        // Listed in item-key order; nowMs lets the caller compare end times with the site clock
        // rather than its own.
        for (const Auction &a : std::as_const(m_auctions))
            list.append(toJson(a));
        return QJsonObject{{QLatin1String("auctions"), list}, {QLatin1String("nowMs"), double(nowMs())}};
    });
    site.onCommand(QStringLiteral("clearauctions"), [this](const QJsonObject &) {
        clear();
        return QJsonObject{};
    });
    site.onCommand(QStringLiteral("auctionclock"), [this](const QJsonObject &o) {
        // Without offsetMs the command only reports the current offset and clock.
        if (o.contains(QLatin1String("offsetMs")))
            setClockOffsetMs(qint64(o.value(QLatin1String("offsetMs")).toDouble()));
        return QJsonObject{{QLatin1String("offsetMs"), double(m_offsetMs)}, {QLatin1String("nowMs"), double(nowMs())}};
    });
}

} // namespace sandbox

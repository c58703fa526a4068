#pragma once
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace sandbox {

class Site;

// Money is kept in minor units (cents; for "NT" whole dollars times 100 as well) to stay exact.
using Cents = qint64;

// One auction of the simulated site.
struct Auction
{
    enum class Type { Auction, Dutch, BuyItNow };
    // Where the item page states the shipping cost: a "Shipping costs:" line in the page text, only in
    // the shipping details that follow the seller's description, a "see the description" line, or not at all.
    enum class Shipping { InText, MarkupOnly, SeeListing, None };

    QString item;                     // the item number (digits)
    QString title = QStringLiteral("Sandbox item");
    QString category = QStringLiteral("Collectibles > Sandbox");
    QString description = QStringLiteral("A fine item of the simulated site.");
    QString seller = QStringLiteral("sandbox_seller");
    int sellerScore = 1234;
    QString sellerRating = QStringLiteral("99.5% Positive");
    qint64 endMs = 0;                 // end instant, milliseconds since the epoch (UTC)
    QString currency = QStringLiteral("US"); // code as the page writes it: US, GBP, EUR, AU, C, CHF, NT
    Type type = Type::Auction;
    Cents startPrice = 100;           // opening bid (for Buy It Now: the price)
    Cents price = 100;                // current price
    int bids = 0;                     // bids placed
    QString highBidder;               // the leader ("" while nobody bid)
    int highBidderScore = 10;
    bool privateFeedback = false;     // the leader's feedback score is private: "( private )"
    Cents highMax = 0;                // the leader's hidden maximum
    Cents reserve = 0;                // 0 = no reserve price
    int quantity = 1;                 // items offered (Dutch, Buy It Now)
    int purchases = 0;                // Buy It Now: items sold
    Cents shipCost = 500;
    Shipping shipping = Shipping::InText;
    Cents approxUs = -1;              // the "Approximately US $" amount of a foreign price; -1 = by rate
    bool adult = false;               // listed in an adult-only category
    bool longPage = false;            // page over 32000 characters with no description heading

    bool reserveMet() const { return reserve <= 0 || price >= reserve; }
    bool endedAt(qint64 nowMs) const { return nowMs >= endMs; }
    bool wholeAmounts() const { return currency == QLatin1String("NT"); }
};

// The auctions of the simulated site, by item number. One per site, owned by it: Auctions::of(site)
// makes it on first use and registers its control commands:
//   {"cmd":"auction","item":"4512345678", field: value ...}   create (from defaults) or change
//   {"cmd":"auction","item":"...","remove":true}                remove
//   {"cmd":"auctions"}                                          {"auctions":[{...}...],"nowMs":n}
//   {"cmd":"clearauctions"}
//   {"cmd":"auctionclock","offsetMs":n}                         the site clock's offset
// Fields (each optional): title, category, description, seller, sellerScore, sellerRating, endMs or
// endsInSecs (from the site's now), currency, type ("auction"|"dutch"|"bin"), startPrice, price,
// bids, highBidder, highBidderScore, privateFeedback, highMax, reserve, quantity, purchases,
// shipCost, shipping ("text"|"markup"|"listing"|"none"), approxUs, adult, longPage. Amounts are
// decimal texts or numbers in the currency's units ("12.50", 12.5).
class Auctions : public QObject
{
    Q_OBJECT
public:
    static Auctions &of(Site &site);

    // Adds the auction or replaces the one with its number.
    void set(const Auction &auction);
    Auction *find(const QString &item);
    const Auction *find(const QString &item) const;
    bool remove(const QString &item);
    void clear();
    QStringList items() const;

    // The site's clock: the system clock plus a settable offset.
    qint64 nowMs() const;
    void setClockOffsetMs(qint64 ms) { m_offsetMs = ms; }
    qint64 clockOffsetMs() const { return m_offsetMs; }

    // The site's bid increment at a price, and the least next bid of an auction.
    static Cents increment(Cents price);
    static Cents minimumBid(const Auction &auction);
    // "1,234.56" (or "1,234" for whole amounts).
    static QString amountText(Cents amount, bool whole = false);
    // An amount as the site's pages write it, with the auction's currency: "US $1,234.56", "NT$1,234".
    static QString moneyText(const Auction &auction, Cents amount);
    // Reads "1,234.56", "12.5", "12": cents; -1 when it is no amount.
    static Cents parseAmount(const QString &text);

    // The JSON form of the control commands; fromJson changes only the fields the object holds.
    static QJsonObject toJson(const Auction &auction);
    void applyJson(Auction &auction, const QJsonObject &o) const;

private:
    explicit Auctions(Site &site);
    void addCommands(Site &site);

    QMap<QString, Auction> m_auctions;
    qint64 m_offsetMs = 0;
};

} // namespace sandbox

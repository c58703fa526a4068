#pragma once
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

struct AuctionItem;
struct GridColors;

// Where an item's snipe stands against its current price.
enum class BidStanding {
    NoSnipe,    // no snipe amount set
    HighBidder, // the item's member is the high bidder
    Below,      // the price is below the snipe, no one bid yet, or the amounts can't be compared
    OutBid,     // the price reached the snipe and someone has bid
};

// The item's member is its high bidder. Member IDs are one account whatever their letter case.
bool memberIsHighBidder(const AuctionItem &item);

// Decides the standing. The member leads when the high bidder is the item's member (letter case
// aside); otherwise the price (the current bid from its first digit on) is set against the snipe,
// both read as amounts in the user's separators.
BidStanding bidStanding(const AuctionItem &item, const QString &decimalSep, const QString &thousandsSep);

// The row colour of a standing; nullopt for NoSnipe (the row keeps its background).
std::optional<quint32> standingColor(BidStanding standing, const AuctionItem &item, const GridColors &colors);

// An amount with four decimal places (1.5 gives 15000): digits with thousands separators, one decimal
// separator, blanks around. nullopt for anything else.
std::optional<qint64> readCurrency(QStringView text, const QString &decimalSep, const QString &thousandsSep);

// The whole number a text begins with (blanks skipped, digits only); 0 when it begins with none.
qint64 leadingNumber(QStringView text);

/*
 * One watched item's record and the fixed texts its bid status takes. Most fields are text, while
 * BidSecs, AutoDialFlag, IntelliBidFlag and ReserveFlag are fixed-width integers that start at 0.
 */
#pragma once
#include <QString>
#include <QtGlobal>

// One watched item. The field order is also the item file's layout.
struct AuctionItem
{
    QString ItemNumber;
    QString Title;
    QString EndTime;
    QString CurBid;
    QString NumBids;
    QString Reserved1;
    QString MinBid;
    QString HighBidder;
    QString Seller;
    QString UserComment;
    QString ShipCost;
    QString Category;
    QString ItemUserID;
    QString ChangeFlags;
    QString MyBid;
    qint32 BidSecs = 0;
    QString BidQty;
    qint16 AutoDialFlag = 0;
    QString BidStatus;
    qint16 IntelliBidFlag = 0;
    QString BidKey;
    // Decimal text that Decode_Alarm reads as minutes times 256 plus alert bits.
    QString AlarmWord;
    QString FinalFlag;
    qint16 ReserveFlag = 0;
    QString BidUiid;
    QString NotifyFlags;
    QString Reserved2;

    // The defaulted comparison checks all 27 fields in declaration order, so two records are equal
    // only when every field matches.
    bool operator==(const AuctionItem &) const = default;
};

// The texts of an item's bid status.
namespace SnipeStatus {
// A default-constructed, empty QString, so a bid status with no text compares equal to None.
inline const QString None;
inline const QString BidPending = QStringLiteral("BidPending");
inline const QString ValidatingBid = QStringLiteral("Validating Bid");
inline const QString BidValidated = QStringLiteral("Bid Validated");
inline const QString ValidationFailed = QStringLiteral("Validation Failed");
inline const QString PlacingBid = QStringLiteral("Placing Bid");
inline const QString BidPlaced = QStringLiteral("Bid Placed");
inline const QString OutBid = QStringLiteral("OutBid");
inline const QString Completed = QStringLiteral("Completed");
} // namespace SnipeStatus

#pragma once

// The one way tests make an item record.

#include "core/AuctionItem.h"

#include <QString>

// An AuctionItem built field by field. It starts as the add road stores a new item before its page is
// read: the item number, quantity "1", change and notify flags "0", every other field empty or 0.
// Each setter is named after its field and returns the builder, which turns into the AuctionItem:
//     AuctionItem r = ItemBuilder(QStringLiteral("4511111111")).title(QStringLiteral("Lamp")).bidSecs(30);
class ItemBuilder
{
public:
    explicit ItemBuilder(const QString &itemNumber)
    {
        m_item.ItemNumber = itemNumber;
        m_item.ChangeFlags = QStringLiteral("0");
        m_item.BidQty = QStringLiteral("1");
        m_item.NotifyFlags = QStringLiteral("0");
    }

    ItemBuilder &title(const QString &v) { return set(m_item.Title, v); }
    ItemBuilder &endTime(const QString &v) { return set(m_item.EndTime, v); }
    ItemBuilder &curBid(const QString &v) { return set(m_item.CurBid, v); }
    ItemBuilder &numBids(const QString &v) { return set(m_item.NumBids, v); }
    ItemBuilder &minBid(const QString &v) { return set(m_item.MinBid, v); }
    ItemBuilder &highBidder(const QString &v) { return set(m_item.HighBidder, v); }
    ItemBuilder &seller(const QString &v) { return set(m_item.Seller, v); }
    ItemBuilder &userComment(const QString &v) { return set(m_item.UserComment, v); }
    ItemBuilder &shipCost(const QString &v) { return set(m_item.ShipCost, v); }
    ItemBuilder &category(const QString &v) { return set(m_item.Category, v); }
    ItemBuilder &itemUserID(const QString &v) { return set(m_item.ItemUserID, v); }
    ItemBuilder &changeFlags(const QString &v) { return set(m_item.ChangeFlags, v); }
    ItemBuilder &myBid(const QString &v) { return set(m_item.MyBid, v); }
    ItemBuilder &bidSecs(qint32 v) { return set(m_item.BidSecs, v); }
    ItemBuilder &bidQty(const QString &v) { return set(m_item.BidQty, v); }
    ItemBuilder &autoDialFlag(qint16 v) { return set(m_item.AutoDialFlag, v); }
    ItemBuilder &bidStatus(const QString &v) { return set(m_item.BidStatus, v); }
    ItemBuilder &intelliBidFlag(qint16 v) { return set(m_item.IntelliBidFlag, v); }
    ItemBuilder &bidKey(const QString &v) { return set(m_item.BidKey, v); }
    ItemBuilder &alarmWord(const QString &v) { return set(m_item.AlarmWord, v); }
    ItemBuilder &finalFlag(const QString &v) { return set(m_item.FinalFlag, v); }
    ItemBuilder &reserveFlag(qint16 v) { return set(m_item.ReserveFlag, v); }
    ItemBuilder &bidUiid(const QString &v) { return set(m_item.BidUiid, v); }
    ItemBuilder &notifyFlags(const QString &v) { return set(m_item.NotifyFlags, v); }

    const AuctionItem &build() const { return m_item; }
    operator AuctionItem() const { return m_item; }

private:
    template<class T>
    ItemBuilder &set(T &field, const T &v)
    {
        field = v;
        return *this;
    }

    AuctionItem m_item;
};

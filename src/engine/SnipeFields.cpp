/*
 * Writes a snipe's bid fields in the item list, first taking back any bid armed for that item on
 * the bid thread. release decides whether the record may change; setUp, clear and setForValidation
 * each call it first and write nothing when it refuses.
 */
#include "engine/SnipeFields.h"

#include "core/ItemList.h"
#include "engine/BidPlacement.h"

SnipeFields::SnipeFields(AppState &state, ItemList &items)
    : m_state(state)
    , m_items(items)
{
}

bool SnipeFields::release(int index)
{
    // With no placement set nothing can be armed, so every record may be written.
    if (!m_placement)
        return true;
    const AuctionItem &item = std::as_const(m_items)[index];
    // Taken back or never armed both count as released; only a bid already sent keeps its record.
    return m_placement->disarmPlacement(item.ItemNumber, item.ItemUserID) != BidThread::Disarm::AlreadySent;
}

bool SnipeFields::setUp(int index, const SnipeSetUp &values)
{
    if (!release(index))
        return false;
    AuctionItem &item = m_items[index];
    item.MyBid = values.MyBid;
    item.ItemUserID = values.member;
    item.BidStatus = SnipeStatus::None;
    item.BidKey.clear();
    item.BidSecs = values.BidSecs;
    item.BidQty = values.BidQty;
    item.NotifyFlags = QString::number(values.notify);
    // A choice not given leaves the record's flag as it was.
    if (values.IntelliBidFlag)
        item.IntelliBidFlag = *values.IntelliBidFlag;
    if (values.AutoDialFlag)
        item.AutoDialFlag = *values.AutoDialFlag;
    return true;
}

bool SnipeFields::clear(int index)
{
    if (!release(index))
        return false;
    AuctionItem &item = m_items[index];
    item.MyBid.clear();
    item.BidKey.clear();
    item.BidUiid.clear();
    item.BidStatus = SnipeStatus::None;
    item.NotifyFlags = QStringLiteral("0");
    item.IntelliBidFlag = 0;
    item.BidSecs = 0;
    item.BidQty = QStringLiteral("1");
    item.AutoDialFlag = 0;
    return true;
}

void SnipeFields::setForValidation(int index, const QString &MyBid, const QString &BidQty, const QString &member)
{
    // A bid already on its way keeps the amount it went with; the validation then reads that one.
    if (!release(index))
        return;
    AuctionItem &item = m_items[index];
    item.MyBid = MyBid;
    item.BidQty = BidQty;
    item.ItemUserID = member;
}

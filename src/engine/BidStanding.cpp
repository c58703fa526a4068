/*
 * Checks an item the refresh run has just read and, when its standing reads as outbid, raises a
 * notice once: Update_Bid_Status guards the index and asks bidStanding, then outbidNotice acts
 * only while the auction still runs and the item is not yet marked OutBid.
 */
#include "engine/BidStanding.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "engine/MailQueues.h"
#include "itemlist/BidStanding.h"

BidStandingUpdate::BidStandingUpdate(AppState &state, ItemList &items, RemainingTime &remaining,
                                     MailQueues &queues)
    : m_state(state)
    , m_items(items)
    , m_remaining(remaining)
    , m_queues(queues)
{
}

QString BidStandingUpdate::outbidText(const AuctionItem &item)
{
    return QStringLiteral("Outbid Warning ! User \"") + item.ItemUserID + QStringLiteral("\" - Item ")
           + item.ItemNumber;
}

void BidStandingUpdate::Update_Bid_Status(int I)
{
    // Indices are 1-based: 0, negatives and anything past ItemCount are passed over.
    if (I < 1 || I > m_items.ItemCount())
        return;
    if (bidStanding(m_items[I], m_state.DecimalSep, m_state.ThousandsSep) == BidStanding::OutBid)
        outbidNotice(I);
}

void BidStandingUpdate::outbidNotice(int I)
{
    // Only while the auction runs, and once per outbid: an unknown end is not a running auction.
    const auto secs = m_remaining.Get_Remaining_Secs(I);
    if (!secs || *secs <= 0)
        return;
    AuctionItem &item = m_items[I];
    if (item.BidStatus == SnipeStatus::OutBid)
        return;
    m_state.status(outbidText(item));
    const IniFile *settings = &m_state.settings;
    m_state.playEventSound(QStringLiteral("Alert"));
    // Saved at once, so the next refresh of this item stops at the OutBid check above and repeats
    // no notice.
    item.BidStatus = SnipeStatus::OutBid;
    m_items.Save_Auction_Items(false);
    // The mail goes only when the item asks for result mail and the member's outbid-mail setting
    // is on.
    if ((flagWord(item.NotifyFlags) & NotifyBits::MailResult) && settings
        && Keys::Member::EmailAutoOutBid.of(item.ItemUserID).get(*settings))
        m_queues.queueOutbid(I, itemKeyAt(m_items, I));
}

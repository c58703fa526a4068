#include "core/ItemReadings.h"

#include "core/AuctionItem.h"
#include "core/PageReaders.h"

void copyReadings(const ParseResults &r, Readings which, AuctionItem &item)
{
    if (which & Reading::Title)
        item.Title = r.ItemTitle;
    if (which & Reading::EndTime)
        item.EndTime = r.ItemEndTime;
    if (which & Reading::CurBid)
        item.CurBid = r.ItemCurBid;
    if (which & Reading::ReserveFlag)
        item.ReserveFlag = r.ItemReserveNotMet;
    if (which & Reading::NumBids)
        item.NumBids = r.ItemNumBids;
    if (which & Reading::MinBid)
        item.MinBid = r.ItemMinBid;
    if (which & Reading::HighBidder)
        item.HighBidder = r.ItemHighBidder;
    if (which & Reading::Seller)
        item.Seller = r.ItemSeller;
    if (which & Reading::ShipCost)
        item.ShipCost = r.ItemShipCost;
}

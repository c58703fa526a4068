/*
 * Copies a chosen set of page readings into an item record, leaving every field not named in which
 * unchanged.
 */
#include "core/ItemReadings.h"

#include "common/AppState.h"
#include "core/AuctionItem.h"
#include "core/PageReaders.h"

void copyReadings(const AppState &state, const ParseResults &r, Readings which, AuctionItem &item)
{
    if (which & Reading::Title) {
        // The cut is logged only when the record's title differs from the cut one, so refreshing a
        // page with the same cut title does not log again. For example, a 450-character title
        // gives "Item N Title Of 450 Characters Cut To 300".
        if (r.titleCutFrom > 0 && item.Title != r.ItemTitle)
            state.log(QStringLiteral("Item %1 Title Of %2 Characters Cut To %3")
                          .arg(item.ItemNumber)
                          .arg(r.titleCutFrom)
                          .arg(r.ItemTitle.size()));
        item.Title = r.ItemTitle;
    }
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

#pragma once
#include <QFlags>

struct AppState;
struct AuctionItem;
struct ParseResults;

// The readings of an item page that a record takes, one flag per field.
enum class Reading : unsigned {
    Title = 0x1,
    EndTime = 0x2,
    CurBid = 0x4,
    ReserveFlag = 0x8,
    NumBids = 0x10,
    MinBid = 0x20,
    HighBidder = 0x40,
    Seller = 0x80,
    ShipCost = 0x100,
};
Q_DECLARE_FLAGS(Readings, Reading)
Q_DECLARE_OPERATORS_FOR_FLAGS(Readings)

// Which readings each reader of an item page takes into the record.
namespace ItemReadings {
// An add fills the new record with everything the page tells.
inline constexpr Readings Added = Reading::Title | Reading::EndTime | Reading::CurBid | Reading::ReserveFlag
                                  | Reading::NumBids | Reading::MinBid | Reading::HighBidder | Reading::Seller
                                  | Reading::ShipCost;
// A refresh keeps the shipping cost, which the user may have edited in the grid.
inline constexpr Readings Refreshed = Added & ~Readings(Reading::ShipCost);
// A final result takes the figures of the end; end time, minimum bid, seller and shipping cost stay.
inline constexpr Readings Final =
    Reading::Title | Reading::CurBid | Reading::ReserveFlag | Reading::NumBids | Reading::HighBidder;
} // namespace ItemReadings

// Copies the readings named by which from a page's results into the record; the other fields keep
// their values. A title the reader cut to its longest is logged when the record takes it first.
void copyReadings(const AppState &state, const ParseResults &results, Readings which, AuctionItem &item);

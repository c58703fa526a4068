#pragma once
#include "sandbox/Auctions.h"

#include <QString>

namespace sandbox {

class Site;

// How the site takes one bid.
struct BidResult
{
    enum class Kind {
        HighBidder,  // the bidder leads (a new leader, or the leader raised the maximum)
        Outbid,      // an earlier maximum stands above (or equal to) this one
        Ended,       // the auction is over
        TooLow,      // below the least next bid (see minimum)
        NotBiddable, // Dutch auctions and Buy It Now listings take no bids here
        BadQuantity, // a quantity other than 1
    };

    Kind kind = Kind::Ended;
    Cents minimum = 0; // the least next bid before this one
    Cents price = 0;   // the current price after it
};

// Proxy bidding as the site does it: every bidder states a maximum; the leader is the highest
// maximum (the earlier one on a tie), and the price is the second-highest maximum plus one
// increment (Auctions::increment), never above the leader's maximum. A reserve price the leader's
// maximum reaches lifts the price to the reserve. Whole-dollar currencies ("NT") round up to whole
// amounts. Member IDs are compared without regard to letter case.
namespace ProxyBidding {

// Applies the bid to the auction (at the site's time nowMs) and says how it went.
BidResult placeBid(Auction &auction, const QString &bidder, Cents maxBid, int quantity, qint64 nowMs);
// What the bid would do, the auction left unchanged.
BidResult check(const Auction &auction, const QString &bidder, Cents maxBid, int quantity, qint64 nowMs);

// The control command of another bidder's bid on the site's auctions:
//   {"cmd":"bid","item":"4512345678","bidder":"carol","maxBid":"20.00","quantity":1}
//   -> {"result":"high bidder|outbid|ended|too low|not biddable|bad quantity","price":"15.00",
//       "highBidder":"...","bids":n,"minimum":"..."}
void install(Site &site);

QString kindText(BidResult::Kind kind);

} // namespace ProxyBidding

} // namespace sandbox

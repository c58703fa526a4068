#pragma once
#include <QByteArray>
#include <QJsonArray>

namespace sandbox {

class Site;

// The site's bid pages on the "bid" host, over the auctions (Auctions::of) and members (Members::of)
// of the site, with proxy bidding (ProxyBidding) deciding every outcome.
//
// POST /ws/eBayISAPI.dll with MfcISAPICommand=MakeBid, its fields in the query or in the body (one
// leading "?" of the body skipped):
//   validation (fields item, user, maxbid, quant; no "key"):
//     no session of "user" in the cookies        the sign-in page, <title>Sign In</title>
//     an adult item, the session not adult-verified  <title>Adult Login</title>
//     unknown item                               "The item you requested is invalid"
//     auction over                               "Auction ended"
//     below the least next bid                   "Your bid must be at least US $12.50"
//     another problem (quantity, Dutch, Buy It Now)  a bid error page
//     otherwise                                  the confirmation page with the hidden inputs "key" and
//                                                "uiid"; the key is issued for this member, item, amount
//                                                and quantity
//   placement (fields item, maxbid, quant, key, uiid, pass, user, mode=1):
//     no session of "user", or a wrong password  the sign-in page
//     a key this member was not issued for the item (or another uiid)  a bid error page
//     otherwise the bid goes to proxy bidding, and the answer says
//       "You are the current high bidder" | "You have been outbid by another bidder." with the line
//       "Current bid: US $15.00" | "Auction ended" | the bid error page (too low, ...)
//
// The variants: {"cmd":"bidpages", ...} with any of
//   "inputs": "unquoted" (name=key value=K...), "quoted" (name="key" value=" K... "), "decoy" (quoted,
//             behind an input named "keyword"), "nouiid" (the key alone), "nokey" (no hidden inputs)
//   "validate": "normal" | "signin" | "adult" | "empty" | "unknown"  answer of the next validations
//   "place": "normal" | "signin" | "unknown" | "empty"                answer of the next placements
//   "times": n   how many requests the "validate"/"place" variant of this command applies to (-1 all)
//   "signInHead": markup  the sign-in page's head (<title>Sign In</title>); "signInTeaser": text  a
//             line its body adds, quoting another page
//   "reset": true  back to "unquoted" and normal answers
// {"cmd":"placements"} -> {"placements":[{"item","user","maxBid","result","arrivalUs","endMs"}...]}
// lists every placement that reached the site, with its arrival time and the auction's end.
namespace BidPages {

inline constexpr const char *Path = "/ws/eBayISAPI.dll";
inline constexpr const char *OutbidText = "You have been outbid by another bidder";
inline constexpr const char *HighBidderText = "You are the current high bidder";
inline constexpr const char *EndedText = "Auction ended";
inline constexpr const char *MinimumText = "Your bid must be at least";

void install(Site &site);

// The placements the site has seen (as the "placements" command lists them).
QJsonArray placements(Site &site);

} // namespace BidPages

} // namespace sandbox

#pragma once
#include <QByteArray>

namespace sandbox {

class Site;
struct Auction;

// The item pages of the simulated site: GET "/ws/eBayISAPI.dll?ViewItem&item=<n>" on the "item" host,
// drawn from the site's auctions (Auctions::of) at the moment of the request, by the site clock.
//
// A page holds, in this order: the title line "eBay: <title> (item <n> end time <end>)", the category
// line with the title below it, the price line ("Current bid:", "Starting bid:", "Winning bid:" once
// ended, "Price:" for Buy It Now; "Reserve not met" behind it while the reserve is not met), the
// "Approximately US $" line of a foreign price, time left, "End time:", the shipping cost (see
// Auction::Shipping), "Quantity:" (Dutch and Buy It Now), "History:" ("<n> bids", "Winning bidders
// list" for a Dutch auction with bids, "<n> Purchases" for Buy It Now), the high bidder ("High
// bidder:", "Winning bidder:" once ended; "( private )" for a private feedback score), the seller with
// score and rating, then the "Description" heading, the seller's description, the shipping details
// and, while the auction runs, the bid box "Your maximum bid: ... (Enter <least bid> or more)". End
// times are US Pacific time, PST or PDT by the real rules at the end instant. Amounts are written
// "US $1,234.56", "GBP £10.00", "EUR 10.00", "NT$1,500".
//
// An auction marked adult is answered with the site's adult-login page ("<title>Adult Login</title>")
// unless the request carries a session that passed the adult sign-in (Members::adultForCookies). An
// unknown item number gets the site's invalid-item page.
namespace ItemPages {

inline constexpr const char *Path = "/ws/eBayISAPI.dll?ViewItem";

void install(Site &site);

QByteArray page(const Auction &auction, qint64 nowMs);
QByteArray adultLoginPage();
QByteArray invalidItemPage(const QByteArray &item);
// "Mar-12-05 18:30:00 PST"
QByteArray endTimeText(qint64 endMs);

} // namespace ItemPages

} // namespace sandbox

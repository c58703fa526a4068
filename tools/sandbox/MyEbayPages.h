#pragma once
#include <QByteArray>

namespace sandbox {

class Site;

// The member's "My eBay" lists, GET "/ws/eBayISAPI.dll?MyeBay&LogUID=<member>&CurrentPage=<list>[&pg=<n>]"
// on the "member" host. A request without a session of that member gets the sign-in page
// (<title>Sign In</title>). A list page holds the items of one page (pageSize per page, 25 by
// default) as links "...ViewItem&Item=<number>&ssPageName=<marker>" (the marker of the list:
// MyeBayBidding MEBI:IT, MyeBaySelling MESE:IT, MyeBaySold MESO:IT, MyeBayWatching MEWA:IT), some
// with a line break after "Item=", and a "Next" link "...&pg=<n+1>" while more pages follow. The
// sold list also states its period and total amount.
// Control command "myebay": {"list":"MyeBayWatching","items":["4500000001",...],"pageSize":n,
// "signInPages":n} (the next n requests for any list get the sign-in page, as after a lapsed session);
// the answer holds "fetches".
namespace MyEbayPages {
inline constexpr const char *Path = "/ws/eBayISAPI.dll?MyeBay";
void install(Site &site);
} // namespace MyEbayPages

} // namespace sandbox

#pragma once
#include <QByteArray>

namespace sandbox {

class Site;

// The site's listing page (search results), GET "/sch/i.html" on the "item" host, also its home page
// (the address the program's site table writes: "/?ssPageName=h:h:home:<site>", or "/"): one row per
// auction of the site, in item-number order, each with a check box named "coitem" whose value is the item
// number, written in the several forms real pages use (quoted or not, upper-case markers). The boxes
// arrive unticked but for the first row's, which the markup ticks ("checked"): the user's ticks live
// only in the page's state.
class ListingPages
{
public:
    static const QByteArray Path;
    static const QByteArray HomePrefix; // a home address's start, letter case ignored
    static void install(Site &site);
};

} // namespace sandbox

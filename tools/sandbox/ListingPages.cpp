#include "sandbox/ListingPages.h"

#include "sandbox/Auctions.h"
#include "sandbox/Site.h"

namespace sandbox {

const QByteArray ListingPages::Path = QByteArrayLiteral("/sch/i.html");
const QByteArray ListingPages::HomePrefix = QByteArrayLiteral("/?ssPageName=h:h:home:");

namespace {
Response listingOfAuctions(Site &site)
{
    const Auctions &auctions = Auctions::of(site);
    QByteArray rows;
    int k = 0;
    for (const QString &item : auctions.items()) {
        const Auction *a = auctions.find(item);
        const QByteArray n = item.toLatin1();
        // Alternate markup forms, as listing pages have them.
        QByteArray box;
        switch (k % 3) {
        case 0: box = "<input type=\"checkbox\" name=\"coitem\" value=\"" + n + "\"" + (k == 0 ? " checked" : "") + ">"; break;
        case 1: box = "<INPUT TYPE=checkbox NAME=COITEM VALUE=" + n + ">"; break;
        default: box = "<input type='checkbox' value='" + n + "' name='coitem'>"; break;
        }
        rows += "<tr><td>" + box + "</td><td><a href=\"/ws/eBayISAPI.dll?ViewItem&item=" + n + "\">"
                + a->title.toHtmlEscaped().toUtf8() + "</a></td></tr>\n";
        ++k;
    }
    return Response::html("<html><head><title>eBay Search Results</title></head><body>\n"
                          "<form name=\"compare\"><table id=\"results\">\n"
                          + rows + "</table></form></body></html>\n");
}
} // namespace

void ListingPages::install(Site &site)
{
    Site *s = &site;
    site.on(QStringLiteral("item"), "GET", Path,
            [s](const Request &) -> std::optional<Response> { return listingOfAuctions(*s); });
    // The home address the program's site table writes: a site's home page by its page name, or the bare
    // "/" of the one site whose address has none. Any other address under "/" is left to the other routes.
    site.on(QStringLiteral("item"), "GET", "/", [s](const Request &r) -> std::optional<Response> {
        if (r.target != "/" && !r.target.toLower().startsWith(HomePrefix.toLower()))
            return std::nullopt;
        return listingOfAuctions(*s);
    });
}

} // namespace sandbox

/*
 * Serves the member's "My eBay" list pages on the "member" host from one State that the GET route
 * and the "myebay" control command share through a shared_ptr, so lists and settings sent by the
 * command shape the next page requests. Each GET counts a fetch. It answers the sign-in page while
 * forced sign-in pages remain, or when the member of the request's session differs (ignoring case)
 * from LogUID. Otherwise it cuts the named list into pages of pageSize and writes item links, plus
 * a Next link while items remain.
 */
#include "sandbox/MyEbayPages.h"

#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QUrlQuery>

#include <memory>

namespace sandbox {
namespace MyEbayPages {

namespace {
// Shared by the route and the command for as long as either is registered.
struct State
{
    // A list never set reads as empty, so its page is a table with no rows and no Next link.
    QMap<QString, QStringList> lists; // list name -> item numbers
    int pageSize = 25;
    // The next this many GETs get the sign-in page whatever their session; a value of zero or less
    // forces none.
    int signInPages = 0;
    // Counts every GET, including those answered with the sign-in page.
    int fetches = 0;
};

// Any list name but the three checked here, unknown or empty ones included, gets the watching
// marker.
QByteArray markerOf(const QString &list)
{
    if (list == QLatin1String("MyeBayBidding"))
        return "MEBI:IT";
    if (list == QLatin1String("MyeBaySelling"))
        return "MESE:IT";
    if (list == QLatin1String("MyeBaySold"))
        return "MESO:IT";
    return "MEWA:IT";
}

const QByteArray SignInPage = "<html><head><title>Sign In</title></head><body><form method=\"post\" "
                              "action=\"/ws/eBayISAPI.dll?SignIn\">User ID <input name=\"userid\"></form>"
                              "</body></html>\n";
} // namespace

void install(Site &site)
{
    auto state = std::make_shared<State>();
    // The handler reaches Members through the site, so it holds the site by pointer; the route
    // itself is stored in that site.
    Site *s = &site;
    site.on(QStringLiteral("member"), "GET", Path, [state, s](const Request &request) -> std::optional<Response> {
        ++state->fetches;
        const QString target = QString::fromLatin1(request.target);
        // Without a '?', indexOf gives -1 and mid(0) parses the whole target as the query.
        const QUrlQuery query(target.mid(target.indexOf(QLatin1Char('?')) + 1));
        const QString member = query.queryItemValue(QStringLiteral("LogUID"), QUrl::FullyDecoded);
        const auto signedIn = Members::of(*s).memberForCookies(request);
        if (state->signInPages > 0 || !signedIn || signedIn->compare(member, Qt::CaseInsensitive) != 0) {
            // A forced page is used up even when the request carries the right session, so
            // signInPages 2 makes the next two requests fail and the third succeed.
            if (state->signInPages > 0)
                --state->signInPages;
            return Response::html(SignInPage);
        }
        const QString list = query.queryItemValue(QStringLiteral("CurrentPage"));
        // A missing, non-numeric, zero or negative pg means page 1.
        const int page = qMax(1, query.queryItemValue(QStringLiteral("pg")).toInt());
        const QStringList items = state->lists.value(list);
        const QByteArray marker = markerOf(list);
        QByteArray body = "<html><head><title>My eBay</title></head><body><h1>My eBay</h1>\n";
        if (list == QLatin1String("MyeBaySold"))
            body += "<p>Period: <select name=\"period\"><option value=\"1\">Last day</option>"
                    "<option value=\"31\" selected=\"true\">Last\r\n 31 days</option></select></p>\n"
                    "<p>Total Amount: <b>US $1,210.00</b></p>\n";
        body += "<table>\n";
        // Example: pageSize 25 and pg=2 give items 25 to 49.
        const int first = (page - 1) * state->pageSize;
        for (int k = first; k < qMin(int(items.size()), first + state->pageSize); ++k) {
            const QByteArray n = items.at(k).toLatin1();
            // k counts over the whole list, so items 3, 7, 11… of the list, not of the page, get
            // the line break.
            const QByteArray itemPart = k % 4 == 3 ? "Item=\r\n" + n : "Item=" + n;
            body += "<tr><td><a href=\"http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&" + itemPart + "&ssPageName="
                    + marker + "\">Item " + n + "</a></td></tr>\n";
        }
        body += "</table>\n";
        // Example: 60 items at 25 a page: pages 1 and 2 link onward; page 3 (items 50 to 59) does
        // not.
        if (first + state->pageSize < items.size())
            body += "<a href=\"" + QByteArray(Path) + "&LogUID=" + member.toUtf8() + "&CurrentPage=" + list.toUtf8()
                    + "&pg=" + QByteArray::number(page + 1) + "\">Next</a>\n";
        body += "</body></html>\n";
        return Response::html(body);
    });
    site.onCommand(QStringLiteral("myebay"), [state](const QJsonObject &cmd) {
        if (cmd.contains(QLatin1String("list"))) {
            QStringList items;
            for (const QJsonValue &v : cmd.value(QLatin1String("items")).toArray())
                items.append(v.toString());
            // The list is replaced, not merged; without "items" it becomes empty.
            state->lists[cmd.value(QLatin1String("list")).toString()] = items;
        }
        if (cmd.contains(QLatin1String("pageSize")))
            state->pageSize = qMax(1, cmd.value(QLatin1String("pageSize")).toInt());
        if (cmd.contains(QLatin1String("signInPages")))
            state->signInPages = cmd.value(QLatin1String("signInPages")).toInt();
        // Site::command adds "ok":true, since this answer has no "ok".
        return QJsonObject{{QStringLiteral("fetches"), state->fetches}};
    });
}

} // namespace MyEbayPages
} // namespace sandbox

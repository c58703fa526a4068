/*
 * Serves fixed test pages for the HTTP layer. Each handler builds a Response from the Request
 * alone, except the absolute redirect, which asks the Site for its own URL. install registers them
 * for any host and method, plus a placeholder item page on the "item" host. cookieCase supplies
 * the Set-Cookie lines the cookie route sends.
 */
#include "sandbox/BasicPages.h"

#include "sandbox/Site.h"

namespace sandbox::BasicPages {

namespace {
// Cookie expiry attributes, one far ahead and one already past, so a case can make a persistent
// cookie or delete one.
const QByteArray kFuture = "Expires=Sun, 17-Jan-2038 19:14:07 GMT";
const QByteArray kPast = "Expires=Sat, 01-Jan-2000 00:00:00 GMT";

Response echo(const Request &r)
{
    // Rebuilds the request line and every header in arrival order, so tests see exactly what was
    // sent.
    QByteArray out = r.method + ' ' + r.target + ' ' + r.version + '\n';
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + '\n';
    out += '\n';
    out += r.body;
    return Response::text(out);
}

Response cookies(const Request &r)
{
    // The case name is whatever follows the "/test/cookies/" prefix; an unknown case gives 404.
    const QByteArray name = r.path().mid(int(qstrlen("/test/cookies/")));
    const QList<QByteArray> lines = cookieCase(name);
    if (lines.isEmpty())
        return Response::notFound();
    Response answer = Response::html("<html><body>Cookies: " + name + "</body></html>");
    for (const QByteArray &l : lines)
        answer.header("Set-Cookie", l);
    return answer;
}

Response setCookie(const Request &r)
{
    Response answer = Response::html("<html><body>Cookies set</body></html>");
    // Each "c" field, form-decoded, becomes its own Set-Cookie header in query order; other fields
    // are ignored.
    for (const QByteArray &field : r.query().split('&'))
        if (field.startsWith("c="))
            answer.header("Set-Cookie", formDecode(field.mid(2)));
    return answer;
}

std::optional<Response> redirect(Site &site, const Request &r)
{
    const QByteArray path = r.path();
    // Paths compare without regard to case; any other path gets no answer (std::nullopt) from this
    // handler.
    if (path.compare("/test/redirect/relative", Qt::CaseInsensitive) == 0)
        return Response::redirect(302, "/test/echo?via=relative");
    if (path.compare("/test/redirect/absolute", Qt::CaseInsensitive) == 0)
        return Response::redirect(301, site.url(r.host).toLatin1() + "/test/echo?via=absolute");
    if (path.compare("/test/redirect", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A missing status means 302; "to" is passed through as the Location.
    const int status = r.param("status").isEmpty() ? 302 : r.param("status").toInt();
    return Response::redirect(status, r.param("to"));
}

Response status(const Request &r)
{
    // A missing or non-numeric code reads as 0 and is answered with 200.
    const int code = r.param("code").toInt();
    return Response::html("<html><head><title>Status " + QByteArray::number(code) + "</title></head><body>Status "
                              + QByteArray::number(code) + "</body></html>",
                          code > 0 ? code : 200);
}

Response body(const Request &r)
{
    Response answer;
    const QByteArray ct = r.param("ct");
    if (!ct.isEmpty())
        answer.header("Content-Type", ct);
    // The body is exactly the hex-decoded bytes, empty when hex is absent.
    answer.body = QByteArray::fromHex(r.param("hex"));
    return answer;
}

Response big(const Request &r)
{
    const int bytes = qMax(0, r.param("bytes").toInt());
    const QByteArray start = "<html><body><p>";
    const QByteArray end = "</p></body></html>";
    QByteArray out = start;
    // Pads until the closing tags would fit, cuts to leave room for them, appends them and cuts
    // again, so the page is exactly N bytes: N=100 gives 82 bytes of text plus the 18 of end,
    // while N=10, shorter than the tags, gives the first 10 bytes of end. A negative N counts as
    // 0.
    while (out.size() + end.size() < bytes)
        out += "Lorem ipsum dolor sit amet. ";
    out.truncate(qMax(0, bytes - int(end.size())));
    out += end;
    out.truncate(bytes);
    return Response::html(out);
}

std::optional<Response> placeholderItem(const Request &r)
{
    // Only a non-empty all-digit item gets the page; anything else is left unanswered.
    const QByteArray item = r.param("item");
    if (item.isEmpty())
        return std::nullopt;
    for (char c : item)
        if (c < '0' || c > '9')
            return std::nullopt;
    return Response::html("<html><head><title>eBay: Sandbox item " + item + " (item " + item
                          + " end time Mar-12-05 18:30:00 PST)</title></head><body>\r\n"
                            "<p>Listed in category: Sandbox<br><br>Sandbox item " + item + " Item number: " + item
                          + "</p>\r\n<p>End time: Mar-12-05 18:30:00 PST</p>\r\n"
                            "<h2>Description</h2>\r\n<p>A plain page of the simulated site.</p>\r\n</body></html>");
}
} // namespace

QList<QByteArray> cookieCase(const QByteArray &name)
{
    // "equals" has '=' inside its value, "twice" sets one name twice, and "noequals" sends a pair
    // with no '='.
    if (name == "persistent")
        return {"nonsession=PERS1; " + kFuture + "; path=/"};
    if (name == "session")
        return {"sess=SESS1; path=/"};
    if (name == "sru")
        return {"sru=SRU1; " + kFuture + "; path=/"};
    if (name == "expired-sru")
        return {"sru=NEWSRU; " + kPast + "; path=/"};
    if (name == "expired")
        return {"nonsession=GONE; " + kPast + "; path=/"};
    if (name == "equals")
        return {"token=a=b==c; path=/"};
    if (name == "twice")
        return {"dup=first; path=/", "dup=second; path=/"};
    if (name == "noequals")
        return {"flagonly; path=/"};
    return {};
}

void install(Site &site)
{
    // Adapts a plain handler function to the optional-returning form that Site::on takes, for
    // routes that always answer.
    const auto fixed = [](Response (*fn)(const Request &)) {
        return [fn](const Request &r) -> std::optional<Response> { return fn(r); };
    };
    site.on(QStringLiteral("*"), "*", "/test/echo", fixed(echo));
    site.on(QStringLiteral("*"), "*", "/test/cookies/", fixed(cookies));
    site.on(QStringLiteral("*"), "*", "/test/setcookie", fixed(setCookie));
    // The lambda holds a reference to the site, which must outlive the route.
    site.on(QStringLiteral("*"), "*", "/test/redirect", [&site](const Request &r) { return redirect(site, r); });
    site.on(QStringLiteral("*"), "*", "/test/status", fixed(status));
    site.on(QStringLiteral("*"), "*", "/test/body", fixed(body));
    site.on(QStringLiteral("*"), "*", "/test/big", fixed(big));
    // Only GET on the "item" host; the pattern includes the query's command name.
    site.on(QStringLiteral("item"), "GET", "/ws/eBayISAPI.dll?ViewItem", placeholderItem);
}

} // namespace sandbox::BasicPages

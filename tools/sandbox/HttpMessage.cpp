/*
 * Parses the parts of a recorded request that handlers ask for, and builds the response heads the
 * site writes. Header lookups scan the arrival-ordered list and ignore letter case. Parameters are
 * read from the query first and then from the body, through fieldIn, and only param decodes them.
 * The response builders set a Content-Type, and head() assembles the status line and headers,
 * adding Content-Length and Connection only when the handler gave neither.
 */
#include "sandbox/HttpMessage.h"

namespace sandbox {

namespace {
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The raw value of a field in an "a=1&b=2" text; null when the field is absent.
QByteArray fieldIn(QByteArray form, const QByteArray &name)
{
    // A target's query from query() has no '?', but a body may start with one; it is removed so
    // the first field's name can match.
    if (form.startsWith('?'))
        form.remove(0, 1);
    const QList<QByteArray> fields = form.split('&');
    for (const QByteArray &f : fields) {
        const int eq = f.indexOf('=');
        const QByteArray key = eq < 0 ? f : f.left(eq);
        // The first match wins: looking up "a" in "a=1&A=2" returns "1". A field with no '=' (such
        // as "flag") yields an empty but non-null array, so hasParam reports it as present.
        if (sameName(key, name))
            return eq < 0 ? QByteArray("") : f.mid(eq + 1);
    }
    // A default QByteArray is null, which is how callers tell an absent field from an empty one.
    return {};
}
} // namespace

QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

QList<QByteArray> Request::headerValues(const QByteArray &name) const
{
    QList<QByteArray> out;
    for (const auto &h : headers)
        if (sameName(h.first, name))
            out.append(h.second);
    return out;
}

bool Request::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

QByteArray Request::path() const
{
    const int q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray Request::query() const
{
    const int q = target.indexOf('?');
    // Returns empty rather than null, so fieldIn on it simply finds nothing and the body is tried
    // next.
    return q < 0 ? QByteArray("") : target.mid(q + 1);
}

QByteArray Request::rawParam(const QByteArray &name) const
{
    QByteArray v = fieldIn(query(), name);
    // The body is consulted only when the query lacks the field entirely; an empty query value
    // such as "x=" still wins over the body.
    if (v.isNull())
        v = fieldIn(body, name);
    return v;
}

QByteArray Request::param(const QByteArray &name) const
{
    const QByteArray raw = rawParam(name);
    // A null value passes through undecoded, so callers can still tell an absent field from an
    // empty one.
    return raw.isNull() ? raw : formDecode(raw);
}

bool Request::hasParam(const QByteArray &name) const
{
    return !rawParam(name).isNull();
}

QByteArray formDecode(const QByteArray &raw)
{
    QByteArray plus = raw;
    // Plus signs must become blanks before percent-decoding; otherwise "%2B" would decode to '+'
    // and then be turned into a blank.
    plus.replace('+', ' ');
    return QByteArray::fromPercentEncoding(plus);
}

Response Response::html(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    r.header("Content-Type", "text/html");
    return r;
}

Response Response::text(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    r.header("Content-Type", "text/plain");
    return r;
}

Response Response::redirect(int status, const QByteArray &location)
{
    Response r = html("<html><body>Moved</body></html>", status);
    r.header("Location", location);
    return r;
}

Response Response::notFound()
{
    return html("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>", 404);
}

QByteArray Response::reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Codes not listed get a generic phrase; a handler that wants a specific one sets reason.
    default: return "Status";
    }
}

QByteArray Response::head() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' '
                     + (reason.isEmpty() ? reasonFor(status) : reason) + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    for (const auto &h : headers) {
        hasLength = hasLength || sameName(h.first, "Content-Length");
        hasConnection = hasConnection || sameName(h.first, "Connection");
        out += h.first + ": " + h.second + "\r\n";
    }
    // The length counts body bytes, e.g. 5 for "hello". A Content-Length header the handler wrote
    // itself, in any letter case, is kept instead.
    if (contentLength && !hasLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close && !hasConnection)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

} // namespace sandbox

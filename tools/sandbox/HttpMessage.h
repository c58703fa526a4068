#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sandbox {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as it reached the simulated site: the raw bytes of the request line and headers, kept
// in arrival order, so tests can check exactly what the program sent.
struct Request
{
    int index = -1;            // position in the site's request log
    QString host;              // logical host of the port it came in on ("item", "signin", ...)
    QByteArray method;         // "GET", "POST", ...
    QByteArray target;         // path and query as sent ("/ws/eBayISAPI.dll?ViewItem&item=1")
    QByteArray version;        // "HTTP/1.1"
    HeaderList headers;        // raw name/value pairs in arrival order
    QByteArray body;
    qint64 arrivalUs = 0;      // wall clock, microseconds since the epoch, when its first byte arrived
    quint64 connection = 0;    // which TCP connection carried it (1, 2, ...)
    int status = 0;            // status sent back (0 while unanswered or when dropped)

    // First header of that name (letter case ignored), or a null array.
    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerValues(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QByteArray path() const;  // target up to "?"
    QByteArray query() const; // target after "?" ("" when none)
    // A form field, looked up (letter case ignored) in the query, then in the body (one leading "?"
    // or "&" of the body skipped); "+" and %XX decoded. Null when absent.
    QByteArray param(const QByteArray &name) const;
    bool hasParam(const QByteArray &name) const;
    // The same, raw as sent (no decoding).
    QByteArray rawParam(const QByteArray &name) const;
};

// One answer. Handlers fill status, headers and body; everything else is for timing and faults.
struct Response
{
    enum class Drop { None, Close, Reset };

    int status = 200;
    QByteArray reason;         // empty: the usual phrase for the status
    HeaderList headers;        // sent in this order, names repeated as given
    QByteArray body;
    bool contentLength = true; // add "Content-Length" unless a header of that name is given
    bool close = false;        // close the connection after this answer
    // Sent as is, instead of the status line, headers and body above (still subject to the timing
    // fields below).
    QByteArray raw;

    int delayMs = 0;           // wait before the first byte
    int stallAfter = -1;       // bytes of the body to send before stalling (-1: no stall)
    int stallMs = -1;          // stall length; -1 stalls until the client gives up
    Drop drop = Drop::None;    // Close: close without answer (with stallAfter: after that many body
                               // bytes); Reset: abort with a TCP reset

    Response &header(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }

    static Response html(const QByteArray &body, int status = 200);
    static Response text(const QByteArray &body, int status = 200);
    static Response redirect(int status, const QByteArray &location);
    static Response notFound();
    static QByteArray reasonFor(int status);

    // The bytes on the wire (head and body separately, so a stall can split the body).
    QByteArray head() const;
};

// Form decoding: "+" as blank, %XX as its byte.
QByteArray formDecode(const QByteArray &raw);

} // namespace sandbox

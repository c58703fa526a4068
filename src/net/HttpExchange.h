#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "net/DirectPost.h"

#include <memory>
#include <optional>
#include <vector>

class CookieJar;
class QNetworkAccessManager;
struct AppState;

// Bits of HttpRequest::flags.
namespace HttpFlags {
inline constexpr int Secure = 1;          // HTTPS whatever the host's setting
inline constexpr int FollowRedirects = 2; // follow 301/302/303/307/308; without it they come back
inline constexpr int ReadBody = 4;        // read the body into PageHTML
inline constexpr int SendOnce = 8;        // a POST that may have reached the site is never sent again
inline constexpr int BytesOnly = 16;      // with ReadBody: the body's bytes and Content-Type only, PageHTML
                                          // left "" (the caller decodes a big page away from this thread)
} // namespace HttpFlags

// Which cancel may stop an exchange. A bid exchange is in None and is never cut by anyone's cancel.
enum class CancelGroup {
    None,
    // Item refreshes and imports: stopped by cancel(Download), and by the user's cancel of a running
    // refresh (CancelDownload while UpdatingItems or UpdatingSelected).
    Download,
    // The feedback window's fetch of transactions: stopped by cancel(Feedback), the window's cancel.
    Feedback,
};

struct HttpRequest
{
    QString url;            // "http://host/path?query", "host/path?query" or "https://..."
    QString method = QStringLiteral("GET"); // exactly "GET" sends a GET; any other text a POST
    QString UserID;         // the member whose cookies go with it ("" = none)
    int flags = HttpFlags::FollowRedirects | HttpFlags::ReadBody;
    QString PostData;       // form body of a POST
    CancelGroup cancelGroup = CancelGroup::None;
    // A SendOnce form that the bid thread has already written, as HttpExchange::directRequest built
    // it: the answer it read, taken as the first hop's.
    std::optional<DirectPost::Answer> written;
};

// A SendOnce form as it goes onto the wire straight to its host.
struct DirectRequest
{
    QUrl url;
    QByteArray bytes; // request line, headers (the member's cookies among them) and body
    int idleMs = 30000;
    qint64 maxBytes = 0;
    qint64 deadlineMs = 0;
};

// What one exchange returns; nothing is shared between exchanges.
struct HttpResult
{
    bool ok = false;        // an answer arrived, whatever its status
    QString url;            // the request's URL without its scheme
    int HttpStatus = 0;     // 200, 302, ... (0 without an answer)
    QString RedirectURL;    // the Location of a final 301 or 302 answer, else ""
    QString RawHeaders;     // "HTTP/1.1 200 OK" CR LF, "Name: value" CR LF each (repeats kept apart), CR LF
    QByteArray body;        // the body bytes (when read)
    QByteArray contentType; // the answer's Content-Type (when the body is read)
    QString PageHTML;       // the body decoded by its declared charset, Windows-1252 when none
    QString InetError;      // "0" after an answer, else an InetErrors code (the text the logs show)
    bool cancelled = false; // a cancel stopped it (PageHTML is then "")
};

// The one HTTP exchange with the site. Each call sends one GET or POST (following redirects when asked)
// with the member's cookies from the jar, stores the cookies the answers set, and returns its own
// result. It is a coroutine: the caller is suspended until the answer is in, and any number of exchanges
// run side by side, each ending on its own (a stalled one holds up no other).
//
// Headers, in this order: Accept, Referer (the home host), Accept-Language, Connection,
// Content-Type (also on a GET), the member's Cookie (only to the configured site hosts, and only when
// the member has cookies), User-Agent "Mozilla/4.0". A try that gets no answer is repeated once after
// about two seconds, except when there is no connection at all ("12007").
//
// A body (a form, perhaps with a password) goes only to the site's hosts: a 307/308 redirect that would
// carry it to any other host is not followed; the exchange fails ("12156") with a log line.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    HttpExchange(AppState &state, CookieJar &jar, QObject *parent = nullptr);
    ~HttpExchange() override;

    QCoro::Task<HttpResult> Http_Request(HttpRequest request);
    QCoro::Task<HttpResult> Http_Request(QString URL, QString Method, QString UserID, int Flags, QString PostData = {},
                                         CancelGroup group = CancelGroup::None);

    // Stops the running exchanges of that group (none of any other group).
    void cancel(CancelGroup group);
    // Stops every running exchange and starts no new one: the program is closing. The steps waiting
    // on them end at once, while the parts they write to are still there; the owner calls it before
    // it takes those parts down.
    void shutdown();
    // Whether the user's cancel stops work of that group now (see CancelGroup::Download).
    bool userCancelled(CancelGroup group) const;
    // Exchanges running now (nested ones included).
    int running() const { return int(m_running.size()); }

    // Time without progress after which a try fails with "12002" (30000 ms). When the head is in and
    // the body stops coming, the exchange fails (logged, not tried again): what arrived of the body is
    // never taken for the page.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // Limits of one exchange, settings read at each exchange (a value of 0 or less, or none, gives
    // the default). The largest answer body taken, in bytes (Options\MaxPageBytes, 4 MiB: far above
    // any item page); a larger one fails the exchange. The time one exchange may take in all, tries,
    // redirects and a trickling body included (Options\ExchangeDeadlineSecs, 120 s); the idle time-out
    // above restarts on every byte, this one doesn't. Either failure is logged and not tried again.
    // The item page's direct download keeps the same limits.
    static constexpr qint64 DefaultMaxPageBytes = 4 * 1024 * 1024;
    // What the network layer holds of a body that this thread hasn't taken yet.
    static constexpr qint64 ReadBufferBytes = 256 * 1024;
    static constexpr int DefaultDeadlineSecs = 120;
    qint64 maxPageBytes() const;
    qint64 deadlineMs() const;

    // Pause before the second try (2000 ms).
    void setRetryDelayMs(int ms) { m_retryDelayMs = ms; }
    int retryDelayMs() const { return m_retryDelayMs; }

    CookieJar &jar() { return m_jar; }

    // A form to be sent once (SendOnce) to this address soon: its connection is opened now, so that at
    // its moment the form only has to be written.
    void prepareSendOnce(const QString &URL);
    // The exact bytes a SendOnce POST would write as its first hop, for a writer of its own (the bid
    // thread); its answer then comes back through Http_Request with HttpRequest::written set. None when
    // the request can't go straight to its host (a proxy, a bad address, the program closing).
    std::optional<DirectRequest> directRequest(const HttpRequest &request) const;

    // URL without a leading "http://" or "https://" (exact letter case); any other URL unchanged.
    static QString Strip_URL_Scheme(const QString &URL);
    // The HTTP log is written when debug mode is on and "Http Logging" (Debug\HTTP) is ticked.
    bool httpLogging() const;
    QString httpLogPath() const;

private:
    struct Running;
    struct Target;
    enum class TryEnd { Answered, Failed, Final }; // Final: a failure that no second try mends

    struct Hop;
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QCoro::Task<Hop> viaManager(QUrl url, Headers headers, bool post, QByteArray body, int flags, Running &run,
                                bool readBody, qint64 maxBytes, QDeadlineTimer deadline);
    QCoro::Task<Hop> viaDirect(QUrl url, Headers headers, QByteArray body, Running &run, bool readBody,
                               qint64 maxBytes, QDeadlineTimer deadline);
    QCoro::Task<TryEnd> sendOnce(const HttpRequest &request, const Target &first, Running &run, HttpResult &result,
                                 const QDeadlineTimer &deadline);
    // The steps of one try, hop by hop.
    struct Sending;
    enum class Redirect { None, Followed, Refused };
    QCoro::Task<Hop> hopAnswer(Sending &s, int hop);
    std::optional<TryEnd> cutShort(Sending &s, const Hop &answer);
    TryEnd failFinal(Sending &s, const char *error, const QString &logLine);
    void takeHead(Sending &s, const Hop &answer, bool siteHost);
    Redirect followRedirect(Sending &s, const Hop &answer, int hop);
    void takeBody(Sending &s, const Hop &answer);
    // Where the request goes; false (with the result's error set) for an address that can't be sent to.
    bool targetOf(const HttpRequest &request, Target &target, HttpResult &result, bool report) const;
    Headers headersFor(const QUrl &url, const QString &member) const;
    static QByteArray directBytes(const QUrl &url, const Headers &headers, const QByteArray &body);
    static Hop hopOf(const DirectPost::Answer &a, bool readBody);
    bool cancelRequested(const Running &run) const;

    AppState &m_state;
    CookieJar &m_jar;
    static constexpr int RequestsPerManager = 4;
    static std::unique_ptr<QNetworkAccessManager> newManager();
    QNetworkAccessManager *managerWithRoom();

    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    DirectPost m_direct;
    QHash<const QNetworkAccessManager *, int> m_open; // requests under way per manager
    QList<Running *> m_running;
    int m_timeoutMs = 30000;
    int m_retryDelayMs = 2000;
    bool m_closing = false;
};

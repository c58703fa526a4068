#include "net/HttpExchange.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/Win1252.h"
#include "net/CookieJar.h"
#include "net/HttpLog.h"
#include "net/InetErrors.h"
#include "net/DirectPost.h"
#include "net/LoopbackProxyFactory.h"
#include "net/ReplyWatch.h"
#include "net/RequestUrl.h"
#include "net/SiteHosts.h"
#include "pagetext/PageCharset.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <cstring>

struct HttpExchange::Running
{
    CancelGroup group = CancelGroup::None;
    bool cancelled = false;
    bool sent = false; // the request body has begun to go out
    bool writtenTaken = false; // the bid thread's answer has stood for a first hop
    QPointer<QNetworkReply> reply;
};

struct HttpExchange::Target
{
    QString scheme;   // "http" or "https"
    QString hostPort; // "host[:port]"
    QString object;   // "/path?query"
};

namespace {
constexpr int maxRedirects = 20;

// A request body that can be read once and never rewound. A plain QIODevice on purpose: the network
// layer reads a QBuffer's bytes directly and can always send those again.
class OnceBody : public QIODevice
{
public:
    explicit OnceBody(const QByteArray &bytes) : m_bytes(bytes) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_bytes.size()) - m_read);
        memcpy(data, m_bytes.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// The answer's head as the site sent it: status line, one line per header (a header sent several
// times, such as Set-Cookie, one line each), and the closing empty line.
QString rawHeadersOf(QNetworkReply *reply, int status)
{
    QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (reason.isEmpty() ? "" : " " + reason) + "\r\n";
    for (const auto &pair : reply->rawHeaderPairs()) {
        const QByteArray sep = pair.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : "";
        const QList<QByteArray> values = sep.isEmpty() ? QList<QByteArray>{pair.second} : pair.second.split('\n');
        for (const QByteArray &v : values)
            out += pair.first + ": " + v + "\r\n";
    }
    out += "\r\n";
    return QString::fromLatin1(out);
}
} // namespace

HttpExchange::HttpExchange(AppState &state, CookieJar &jar, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_jar(jar)

{
    m_managers.push_back(newManager());
}

HttpExchange::~HttpExchange()
{
    shutdown();
}

void HttpExchange::shutdown()
{
    m_closing = true;
    m_direct.abortAll();
    const QList<Running *> running = m_running;
    for (Running *r : running) {
        r->cancelled = true;
        if (r->reply)
            r->reply->abort();
    }
}

std::unique_ptr<QNetworkAccessManager> HttpExchange::newManager()
{
    auto nam = std::make_unique<QNetworkAccessManager>();
    nam->setProxyFactory(new LoopbackProxyFactory);
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return nam;
}

QNetworkAccessManager *HttpExchange::managerWithRoom()
{
    // The network layer opens at most six connections per host and queues every further request behind
    // them: a request must never wait for a slot that stalled answers hold (a bid behind a hung
    // validation). Each manager carries fewer requests than that; when all are that busy, one more is
    // made. Managers are kept, with their open connections, for the requests that follow.
    for (const auto &nam : m_managers)
        if (m_open.value(nam.get()) < RequestsPerManager)
            return nam.get();
    m_managers.push_back(newManager());
    return m_managers.back().get();
}

QString HttpExchange::Strip_URL_Scheme(const QString &URL)
{
    if (URL.startsWith(QLatin1String("http://")))
        return URL.mid(7);
    if (URL.startsWith(QLatin1String("https://")))
        return URL.mid(8);
    return URL;
}

bool HttpExchange::httpLogging() const
{
    return m_state.DebugMode && Keys::Debug::HTTP.get(m_state.settings);
}

QString HttpExchange::httpLogPath() const
{
    return m_state.paths.data(QStringLiteral("Debug/HttpLog.txt"));
}

qint64 HttpExchange::maxPageBytes() const
{
    const qint64 v = Keys::Options::MaxPageBytes.get(m_state.settings);
    return v > 0 ? v : DefaultMaxPageBytes;
}

qint64 HttpExchange::deadlineMs() const
{
    const qint64 v = Keys::Options::ExchangeDeadlineSecs.get(m_state.settings);
    // Past a day is no deadline anyone meant (and keeps the product in range).
    return (v > 0 && v <= 86400 ? v : DefaultDeadlineSecs) * 1000;
}

bool HttpExchange::userCancelled(CancelGroup group) const
{
    return group == CancelGroup::Download && m_state.CancelDownload
           && (m_state.UpdatingItems || m_state.UpdatingSelected);
}

bool HttpExchange::cancelRequested(const Running &run) const
{
    return run.cancelled || userCancelled(run.group);
}

void HttpExchange::cancel(CancelGroup group)
{
    if (group == CancelGroup::None)
        return;
    const QList<Running *> running = m_running;
    for (Running *r : running) {
        if (r->group != group)
            continue;
        r->cancelled = true;
        if (r->reply)
            r->reply->abort();
    }
}

QCoro::Task<HttpResult> HttpExchange::Http_Request(QString URL, QString Method, QString UserID, int Flags,
                                                   QString PostData, CancelGroup group)
{
    HttpRequest r;
    r.url = URL;
    r.method = Method;
    r.UserID = UserID;
    r.flags = Flags;
    r.PostData = PostData;
    r.cancelGroup = group;
    co_return co_await Http_Request(r);
}

QCoro::Task<HttpResult> HttpExchange::Http_Request(HttpRequest request)
{
    HttpResult result;
    if (m_closing) {
        result.cancelled = true;
        result.InetError = QString::fromLatin1(InetErrors::Cancelled);
        co_return result;
    }
    const bool logging = httpLogging();
    const HttpLog httpLog(httpLogPath());
    if (logging)
        httpLog.begin(request.url, request.method, request.UserID);

    result.url = Strip_URL_Scheme(request.url);
    Target target;
    if (!targetOf(request, target, result, true))
        co_return result;

    // Held by pointer: the list of running exchanges outlives no frame, and a frame never moves.
    auto run = std::make_unique<Running>();
    run->group = request.cancelGroup;
    m_running.append(run.get());
    const auto unregister = qScopeGuard([this, r = run.get()] { m_running.removeOne(r); });

    const QDeadlineTimer deadline(deadlineMs());
    for (int attempt = 1;; ++attempt) {
        HttpResult fresh;
        fresh.url = result.url;
        result = fresh;
        const TryEnd end = co_await sendOnce(request, target, *run, result, deadline);
        if (end == TryEnd::Answered)
            break;
        if (end == TryEnd::Final)
            co_return result;
        if (run->cancelled) {
            result.cancelled = true;
            co_return result;
        }
        if (result.InetError == QLatin1String(InetErrors::NoConnection)) {
            m_state.log(QStringLiteral("Http Send Request Failed - No Internet Connection"));
            co_return result;
        }
        // A request sent once only (a bid) is never sent again once it may have reached the site.
        if (attempt >= 2 || ((request.flags & HttpFlags::SendOnce) && run->sent)
            || deadline.remainingTime() <= m_retryDelayMs) {
            m_state.log(QStringLiteral("Http Send Request Failed - ") + result.InetError);
            co_return result;
        }
        Running *r = run.get();
        const auto cancelled = [this, r] { return cancelRequested(*r); };
        co_await waitUntil(m_retryDelayMs, cancelled);
        if (cancelRequested(*run)) {
            result.cancelled = true;
            result.InetError = QString::fromLatin1(InetErrors::Cancelled);
            co_return result;
        }
    }

    result.ok = true;
    if (result.HttpStatus == 401)
        m_state.log(QStringLiteral("User Authentication Required."));
    else if (result.HttpStatus == 407)
        m_state.log(QStringLiteral("Proxy Authorization Required."));
    if (logging)
        httpLog.end(result.HttpStatus, result.RedirectURL, result.RawHeaders, m_jar.Get_Cookie_Header(request.UserID),
                    request.UserID);
    co_return result;
}

bool HttpExchange::targetOf(const HttpRequest &request, Target &target, HttpResult &result, bool report) const
{
    const QString stripped = Strip_URL_Scheme(request.url);
    const int slash = int(stripped.indexOf(QLatin1Char('/')));
    if (slash <= 0) {
        if (report)
            m_state.log(QStringLiteral("Bad Host Name in URL."));
        return false;
    }
    target.hostPort = stripped.left(slash);
    target.object = stripped.mid(slash);
    if (!RequestUrl::validHostPort(target.hostPort)) {
        result.InetError = QString::fromLatin1(InetErrors::InvalidUrl);
        if (report)
            m_state.log(QStringLiteral("Can't Connect to URL - ") + result.InetError);
        return false;
    }
    // A form that carries a password goes in the body only, never also in the address.
    const bool post = request.method != QLatin1String("GET");
    if (post && request.PostData.contains(QLatin1String("pass="), Qt::CaseInsensitive)
        && target.object.endsWith(request.PostData) && target.object.size() > request.PostData.size())
        target.object.chop(request.PostData.size());

    const SiteHosts hosts(&m_state.settings);
    const bool secure = (request.flags & HttpFlags::Secure) || request.url.startsWith(QLatin1String("https://"))
                        || hosts.schemeFor(target.hostPort) == QLatin1String("https");
    target.scheme = secure ? QStringLiteral("https") : QStringLiteral("http");
    return true;
}

HttpExchange::Headers HttpExchange::headersFor(const QUrl &url, const QString &member) const
{
    const SiteHosts hosts(&m_state.settings);
    const QByteArray referer = "http://" + hosts.host(SiteHosts::Home).toLatin1() + "/";
    Headers headers{{"Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"},
                    {"Referer", referer},
                    {"Accept-Language", "en-us"},
                    {"Connection", "Keep-Alive"},
                    {"Content-Type", "application/x-www-form-urlencoded"}};
    const QString cookies = hosts.isSiteHost(SiteHosts::hostPortOf(url)) ? m_jar.cookieValue(member) : QString();
    if (!cookies.isEmpty())
        headers.append(qMakePair(QByteArray("Cookie"), Win1252::fromUnicode(cookies)));
    headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/4.0")));
    return headers;
}

std::optional<DirectRequest> HttpExchange::directRequest(const HttpRequest &request) const
{
    HttpResult unused;
    Target target;
    if (m_closing || request.method == QLatin1String("GET") || !(request.flags & HttpFlags::SendOnce)
        || request.cancelGroup != CancelGroup::None || !targetOf(request, target, unused, false))
        return std::nullopt;
    const QUrl url = RequestUrl::make(target.scheme, target.hostPort, target.object);
    if (!DirectPost::suits(url))
        return std::nullopt;
    DirectRequest d;
    d.url = url;
    d.bytes = directBytes(url, headersFor(url, request.UserID), Win1252::fromUnicode(request.PostData));
    d.idleMs = m_timeoutMs;
    d.maxBytes = maxPageBytes();
    d.deadlineMs = deadlineMs();
    return d;
}

// What one hop of an exchange brought back, whichever road it took.
struct HttpExchange::Hop
{
    bool headersIn = false;
    int status = 0;
    QString rawHeaders;
    QByteArray location;
    QByteArray contentType;
    QByteArray body;
    QString error; // the InetErrors code when no head came
    bool pastDeadline = false;
    bool tooLarge = false;
    bool stalled = false; // nothing moved for the idle time (the body, when the head was in, is cut)
    bool closedEarly = false; // the line went before the body's declared end (its length, or the last chunk)
};

// One try of an exchange as it goes from hop to hop: where it goes now and what it carries.
struct HttpExchange::Sending
{
    const HttpRequest &request;
    Running &run;
    HttpResult &result;
    const QDeadlineTimer &deadline;
    const qint64 maxBytes;
    const SiteHosts hosts;
    const bool readBody;
    // The bid thread's answer stands for the first hop of the first try only: a try after it sends
    // on its own (it comes only when nothing went out).
    const bool written;
    bool post;
    QByteArray body;
    QUrl url;
};

QCoro::Task<HttpExchange::TryEnd> HttpExchange::sendOnce(const HttpRequest &request, const Target &first, Running &run,
                                                         HttpResult &result, const QDeadlineTimer &deadline)
{
    const bool post = request.method != QLatin1String("GET");
    Sending s{request,
              run,
              result,
              deadline,
              maxPageBytes(),
              SiteHosts(&m_state.settings),
              bool(request.flags & HttpFlags::ReadBody),
              request.written && !run.sent && !run.writtenTaken,
              post,
              post ? Win1252::fromUnicode(request.PostData) : QByteArray(),
              RequestUrl::make(first.scheme, first.hostPort, first.object)};
    for (int hop = 0;; ++hop) {
        const bool siteHost = s.hosts.isSiteHost(SiteHosts::hostPortOf(s.url));
        const Hop answer = co_await hopAnswer(s, hop);
        if (const std::optional<TryEnd> end = cutShort(s, answer))
            co_return *end;
        takeHead(s, answer, siteHost);
        const Redirect redirect = followRedirect(s, answer, hop);
        if (redirect == Redirect::Followed)
            continue;
        if (redirect == Redirect::Refused)
            co_return TryEnd::Final;
        takeBody(s, answer);
        co_return TryEnd::Answered;
    }
}

QCoro::Task<HttpExchange::Hop> HttpExchange::hopAnswer(Sending &s, int hop)
{
    const Headers headers = headersFor(s.url, s.request.UserID);
    // A form sent once (a bid) goes on a connection of the program's own, opened ahead.
    const bool direct = s.post && (s.request.flags & HttpFlags::SendOnce) && s.run.group == CancelGroup::None
                        && DirectPost::suits(s.url);
    // (Separate statements: the compiler we build with mishandles a co_await inside a conditional
    // expression.)
    Hop answer;
    if (hop == 0 && s.written) {
        s.run.writtenTaken = true;
        s.run.sent = s.request.written->sent;
        answer = hopOf(*s.request.written, s.readBody);
    } else if (direct) {
        answer = co_await viaDirect(s.url, headers, s.body, s.run, s.readBody, s.maxBytes, s.deadline);
    } else {
        answer = co_await viaManager(s.url, headers, s.post, s.body, s.request.flags, s.run, s.readBody, s.maxBytes,
                                     s.deadline);
    }
    co_return answer;
}

HttpExchange::TryEnd HttpExchange::failFinal(Sending &s, const char *error, const QString &logLine)
{
    s.result = HttpResult{};
    s.result.url = Strip_URL_Scheme(s.request.url);
    s.result.InetError = QString::fromLatin1(error);
    m_state.log(logLine);
    return TryEnd::Final;
}

std::optional<HttpExchange::TryEnd> HttpExchange::cutShort(Sending &s, const Hop &answer)
{
    const bool cancelled = s.run.cancelled;
    // A page cut at a limit is no page: a failure, and not tried again.
    if (answer.pastDeadline && !cancelled)
        return failFinal(s, InetErrors::Timeout,
                         QStringLiteral("Http Request Failed - No Complete Answer Within ")
                             + QString::number(deadlineMs() / 1000) + QStringLiteral(" Seconds - ")
                             + SiteHosts::hostPortOf(s.url));
    if (answer.tooLarge && !cancelled)
        return failFinal(s, InetErrors::InvalidResponse,
                         QStringLiteral("Http Request Failed - Page Larger Than ") + QString::number(s.maxBytes)
                             + QStringLiteral(" Bytes - ") + SiteHosts::hostPortOf(s.url));
    if (!answer.headersIn) {
        s.result.InetError = cancelled ? QString::fromLatin1(InetErrors::Cancelled) : answer.error;
        return TryEnd::Failed;
    }
    // A body that stopped coming is no page either: the exchange fails as one that got no answer
    // does. Not sent again: the head shows the request reached the site, which may have acted on it.
    if (answer.stalled && s.readBody && !cancelled)
        return failFinal(s, InetErrors::Timeout,
                         QStringLiteral("Http Send Request Failed - ") + QString::fromLatin1(InetErrors::Timeout));
    // So is a page whose line went before its end: read as it stood, its half would pass for the whole.
    // A form sent once keeps what arrived: the request has gone, and that is all the site will say of it.
    if (answer.closedEarly && s.readBody && !cancelled && !(s.request.flags & HttpFlags::SendOnce))
        return failFinal(s, InetErrors::ConnectionAborted,
                         QStringLiteral("Http Send Request Failed - ")
                             + QString::fromLatin1(InetErrors::ConnectionAborted));
    return std::nullopt;
}

void HttpExchange::takeHead(Sending &s, const Hop &answer, bool siteHost)
{
    s.result.HttpStatus = answer.status;
    s.result.RawHeaders = answer.rawHeaders;
    s.result.InetError = QString::fromLatin1(InetErrors::None);
    if (siteHost)
        m_jar.Save_Cookies(s.result.RawHeaders, s.request.UserID);
}

HttpExchange::Redirect HttpExchange::followRedirect(Sending &s, const Hop &answer, int hop)
{
    const int status = answer.status;
    const bool redirect = (status >= 301 && status <= 303) || status == 307 || status == 308;
    if (!(s.request.flags & HttpFlags::FollowRedirects) || !redirect || answer.location.isEmpty()
        || hop >= maxRedirects || s.run.cancelled)
        return Redirect::None;
    QUrl next = s.url.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode));
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Redirect::None;
    if (s.hosts.schemeFor(SiteHosts::hostPortOf(next)) == QLatin1String("https"))
        next.setScheme(QStringLiteral("https"));
    if (status != 307 && status != 308 && s.post) {
        s.post = false;
        s.body.clear();
    }
    // A 307/308 sends the same form again: never to a host that is not the site's.
    if (s.post && !s.hosts.isSiteHost(SiteHosts::hostPortOf(next))) {
        s.result.InetError = QString::fromLatin1(InetErrors::RedirectFailed);
        m_state.log(QStringLiteral("Http Redirect Not Followed - A Form Would Go To ") + SiteHosts::hostPortOf(next)
                    + QStringLiteral(", Not A Site Host"));
        return Redirect::Refused;
    }
    s.url = next;
    return Redirect::Followed;
}

void HttpExchange::takeBody(Sending &s, const Hop &answer)
{
    if (answer.status == 301 || answer.status == 302)
        s.result.RedirectURL = QString::fromLatin1(answer.location);
    if (!s.readBody)
        return;
    if (s.run.cancelled) {
        s.result.cancelled = true;
    } else {
        s.result.body = answer.body;
        s.result.contentType = answer.contentType;
        if (!(s.request.flags & HttpFlags::BytesOnly))
            s.result.PageHTML = PageCharset::decode(s.result.body, answer.contentType);
    }
}

QCoro::Task<HttpExchange::Hop> HttpExchange::viaManager(QUrl url, Headers headers, bool post, QByteArray body,
                                                        int flags, Running &run, bool readBody, qint64 maxBytes,
                                                        QDeadlineTimer deadline)
{
    QNetworkRequest q(url);
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto &h : headers)
        q.setRawHeader(h.first, h.second);

    QNetworkReply *reply = nullptr;
    if (post && (flags & HttpFlags::SendOnce)) {
        // The network layer quietly sends a request again on a fresh connection when the first one
        // was reset, if it can rewind the body. A body it can't rewind goes out once; a reset is
        // then the failure it is.
        q.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        q.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *once = new OnceBody(body);
        reply = managerWithRoom()->post(q, once);
        once->setParent(reply);
    } else {
        QNetworkAccessManager *nam = managerWithRoom();
        reply = post ? nam->post(q, body) : nam->get(q);
    }
    // The network layer otherwise takes in all the peer sends, at its speed, before this thread sees any
    // of it: a page that streams without end grew to hundreds of megabytes past the cap. Bounded, the
    // peer waits while the bytes taken are counted against the cap.
    reply->setReadBufferSize(ReadBufferBytes);
    run.reply = reply;
    ++m_open[reply->manager()];
    const auto release = qScopeGuard([this, &run, reply] {
        --m_open[reply->manager()];
        run.reply = nullptr;
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    });

    // Every way a try ends comes out as the reply's finished(): the answer is complete, the
    // connection failed, nothing moved for the time-out, the deadline passed, the body grew too large
    // or the user cancelled (each aborted by the watch), or the headers are in and no body is wanted
    // (aborted, as the exchange needs nothing more of it).
    ReplyWatch::Limits limits;
    limits.idleMs = m_timeoutMs;
    limits.deadlineMs = int(qMax<qint64>(0, deadline.remainingTime()));
    limits.maxBytes = readBody ? maxBytes : -1;
    if (run.group != CancelGroup::None)
        limits.cancelRequested = [this, &run] { return cancelRequested(run); };
    ReplyWatch watch(reply, std::move(limits));
    // The context of the connections below, which reach into this frame: they go with it.
    QObject frame;
    const auto headersIn = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    bool headersOnly = false;
    connect(reply, &QNetworkReply::metaDataChanged, &frame, [&headersOnly, readBody, headersIn, reply] {
        if (!readBody && headersIn() && !headersOnly) {
            headersOnly = true;
            reply->abort();
        }
    });
    // Body bytes are taken as they come, so a body cut short still yields what arrived.
    QByteArray received;
    connect(reply, &QNetworkReply::readyRead, &frame, [&received, &watch, reply] {
        received += reply->readAll();
        watch.bodyTaken(received.size());
    });
    connect(reply, &QNetworkReply::uploadProgress, &frame, [&watch, &run](qint64 sent, qint64) {
        watch.moved();
        if (sent > 0)
            run.sent = true;
    });

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    watch.stop();
    if (watch.cancelled())
        run.cancelled = true;

    Hop hop;
    hop.pastDeadline = watch.pastDeadline();
    hop.tooLarge = watch.tooLarge();
    hop.stalled = watch.timedOut();
    hop.headersIn = headersIn();
    if (!hop.headersIn) {
        hop.error = watch.timedOut() ? QString::fromLatin1(InetErrors::Timeout) : InetErrors::fromReply(reply->error());
        co_return hop;
    }
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    hop.rawHeaders = rawHeadersOf(reply, hop.status);
    hop.location = reply->rawHeader("Location");
    hop.contentType = reply->rawHeader("Content-Type");
    // An answer cut off (aborted) keeps what had arrived.
    if (readBody) {
        hop.body = reply->isOpen() ? received + reply->readAll() : received;
        hop.tooLarge = hop.tooLarge || hop.body.size() > maxBytes;
        // A declared length not reached (the network layer unpacks a compressed body itself, which then
        // has another length; a 204 or 304 has no body whatever its head declares).
        bool lengthOk = false;
        const qint64 declared = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (lengthOk && (coding.isEmpty() || coding == "identity") && hop.status != 204 && hop.status != 304
            && hop.body.size() < declared)
            hop.closedEarly = true;
        // The network layer fails a body whose line went before its declared end with one of these (an
        // error status, 407 say, is an answer, and an abort is the watch's own limit, taken above). It
        // does not always: a chunked body whose last bytes and close come together may end without one.
        switch (reply->error()) {
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            hop.closedEarly = true;
            break;
        default:
            break;
        }
    }
    co_return hop;
}

QByteArray HttpExchange::directBytes(const QUrl &url, const Headers &headers, const QByteArray &body)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: "
                         + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return request;
}

QCoro::Task<HttpExchange::Hop> HttpExchange::viaDirect(QUrl url, Headers headers, QByteArray body, Running &run,
                                                       bool readBody, qint64 maxBytes, QDeadlineTimer deadline)
{
    DirectPost::Limits limits;
    limits.idleMs = m_timeoutMs;
    limits.maxBytes = maxBytes;
    limits.deadline = deadline;
    limits.readBody = readBody;
    const DirectPost::Answer a = co_await m_direct.post(url, directBytes(url, headers, body), limits);
    run.sent = run.sent || a.sent;
    co_return hopOf(a, readBody);
}

HttpExchange::Hop HttpExchange::hopOf(const DirectPost::Answer &a, bool readBody)
{
    using End = DirectPost::Answer::End;
    Hop hop;
    hop.pastDeadline = a.end == End::PastDeadline;
    hop.tooLarge = a.end == End::TooLarge;
    hop.stalled = a.end == End::TimedOut;
    hop.headersIn = a.headersIn;
    if (!hop.headersIn) {
        if (a.end == End::TimedOut)
            hop.error = QString::fromLatin1(InetErrors::Timeout);
        else if (a.end == End::Aborted)
            hop.error = QString::fromLatin1(InetErrors::ConnectionAborted);
        else
            hop.error = InetErrors::fromSocket(a.socketError);
        return hop;
    }
    hop.status = a.status;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + (a.reason.isEmpty() ? "" : " " + a.reason) + "\r\n";
    for (const auto &h : a.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    hop.rawHeaders = QString::fromLatin1(head);
    hop.location = a.header("Location");
    hop.contentType = a.header("Content-Type");
    if (readBody)
        hop.body = a.body;
    return hop;
}

void HttpExchange::prepareSendOnce(const QString &URL)
{
    const QString stripped = Strip_URL_Scheme(URL);
    const int slash = int(stripped.indexOf(QLatin1Char('/')));
    if (slash <= 0 || !RequestUrl::validHostPort(stripped.left(slash)) || m_closing)
        return;
    const QString hostPort = stripped.left(slash);
    const SiteHosts hosts(&m_state.settings);
    const bool secure = URL.startsWith(QLatin1String("https://")) || hosts.schemeFor(hostPort) == QLatin1String("https");
    m_direct.prepare(RequestUrl::make(secure ? QStringLiteral("https") : QStringLiteral("http"), hostPort, stripped.mid(slash)));
}

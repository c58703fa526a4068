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
#include "net/LoopbackProxyFactory.h"
#include "net/SiteHosts.h"
#include "pagetext/PageCharset.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <cstring>

struct HttpExchange::Running
{
    CancelGroup group = CancelGroup::None;
    bool cancelled = false;
    bool sent = false; // the request body has begun to go out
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

bool validHostPort(const QString &hostPort)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(hostPort);
    if (!m.hasMatch())
        return false;
    const QString port = m.captured(1);
    return port.isEmpty() || (port.toInt() > 0 && port.toInt() <= 65535);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The path and query as bytes fit for a request line: what is already percent-encoded stays so,
// characters a URL may hold stay as they are, every other byte is percent-encoded.
QByteArray encodeObject(const QString &object)
{
    static const QByteArray allowed = "-._~:/?#[]@!$&'()*+,;=";
    const QByteArray raw = Win1252::fromUnicode(object);
    QByteArray out;
    out.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2]))
                out += c;
            else
                out += "%25";
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || allowed.contains(c)) {
            out += c;
        } else {
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

QUrl makeUrl(const QString &scheme, const QString &hostPort, const QString &object)
{
    return QUrl::fromEncoded(scheme.toLatin1() + "://" + hostPort.toLatin1() + encodeObject(object), QUrl::StrictMode);
}

QString errorCode(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::NoError:
        return QString::fromLatin1(InetErrors::None);
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyNotFoundError:
        return QString::fromLatin1(InetErrors::NoConnection);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return QString::fromLatin1(InetErrors::CannotConnect);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return QString::fromLatin1(InetErrors::Timeout);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QString::fromLatin1(InetErrors::ConnectionReset);
    case QNetworkReply::SslHandshakeFailedError:
        return QString::fromLatin1(InetErrors::SecureFailure);
    case QNetworkReply::OperationCanceledError:
        return QString::fromLatin1(InetErrors::ConnectionAborted);
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QString::fromLatin1(InetErrors::InvalidResponse);
    default:
        return QString::fromLatin1(InetErrors::InternalError);
    }
}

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
    const int slash = result.url.indexOf(QLatin1Char('/'));
    if (slash <= 0) {
        m_state.log(QStringLiteral("Bad Host Name in URL."));
        co_return result;
    }
    Target target;
    target.hostPort = result.url.left(slash);
    target.object = result.url.mid(slash);
    if (!validHostPort(target.hostPort)) {
        result.InetError = QString::fromLatin1(InetErrors::InvalidUrl);
        m_state.log(QStringLiteral("Can't Connect to URL - ") + result.InetError);
        co_return result;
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

QCoro::Task<HttpExchange::TryEnd> HttpExchange::sendOnce(const HttpRequest &request, const Target &first, Running &run,
                                                         HttpResult &result, const QDeadlineTimer &deadline)
{
    const qint64 maxBytes = maxPageBytes();
    const SiteHosts hosts(&m_state.settings);
    bool post = request.method != QLatin1String("GET");
    QByteArray body = post ? Win1252::fromUnicode(request.PostData) : QByteArray();
    QUrl url = makeUrl(first.scheme, first.hostPort, first.object);
    const QByteArray referer = "http://" + hosts.host(SiteHosts::Home).toLatin1() + "/";
    const bool readBody = request.flags & HttpFlags::ReadBody;

    for (int hop = 0;; ++hop) {
        const bool siteHost = hosts.isSiteHost(SiteHosts::hostPortOf(url));
        QNetworkRequest q(url);
        q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        q.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
        q.setRawHeader("Referer", referer);
        q.setRawHeader("Accept-Language", "en-us");
        q.setRawHeader("Connection", "Keep-Alive");
        q.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        const QString cookies = siteHost ? m_jar.cookieValue(request.UserID) : QString();
        if (!cookies.isEmpty())
            q.setRawHeader("Cookie", Win1252::fromUnicode(cookies));
        q.setRawHeader("User-Agent", "Mozilla/4.0");

        QNetworkReply *reply = nullptr;
        if (post && (request.flags & HttpFlags::SendOnce)) {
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
        // connection failed, nothing moved for the time-out (aborted), a cancel (aborted), or the
        // headers are in and no body is wanted (aborted, as the exchange needs nothing more of it).
        bool timedOut = false;
        bool headersOnly = false;
        bool pastDeadline = false;
        bool tooLarge = false;
        QTimer idle;
        idle.setSingleShot(true);
        idle.setInterval(m_timeoutMs);
        connect(&idle, &QTimer::timeout, reply, [&timedOut, reply] {
            timedOut = true;
            reply->abort();
        });
        // The whole exchange's deadline: no byte that trickles in moves it.
        QTimer overall;
        overall.setSingleShot(true);
        overall.setTimerType(Qt::CoarseTimer);
        connect(&overall, &QTimer::timeout, reply, [&pastDeadline, reply] {
            pastDeadline = true;
            reply->abort();
        });
        const auto overCap = [&tooLarge, maxBytes, readBody, reply](qint64 bytes) {
            if (readBody && bytes > maxBytes && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        };
        const auto headersIn = [reply] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        };
        // Body bytes are taken as they come, so a body cut short still yields what arrived.
        QByteArray received;
        connect(reply, &QNetworkReply::metaDataChanged, &idle, [&idle, &headersOnly, readBody, headersIn, reply] {
            idle.start();
            if (!readBody && headersIn() && !headersOnly) {
                headersOnly = true;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::readyRead, &idle, [&idle, &received, overCap, reply] {
            idle.start();
            received += reply->readAll();
            overCap(received.size());
        });
        // A declared length over the cap ends it before the body comes.
        connect(reply, &QNetworkReply::downloadProgress, &idle, [overCap](qint64, qint64 total) { overCap(total); });
        connect(reply, &QNetworkReply::uploadProgress, &idle, [&idle, &run](qint64 sent, qint64) {
            idle.start();
            if (sent > 0)
                run.sent = true;
        });
        // The user's cancel is a flag of the program's state: looked at every 20 ms.
        QTimer cancelWatch;
        cancelWatch.setInterval(20);
        connect(&cancelWatch, &QTimer::timeout, reply, [this, &run, reply] {
            if (cancelRequested(run) && !run.cancelled) {
                run.cancelled = true;
                reply->abort();
            }
        });
        idle.start();
        overall.start(int(qMax<qint64>(0, deadline.remainingTime())));
        if (run.group != CancelGroup::None)
            cancelWatch.start();

        if (!reply->isFinished())
            co_await qCoro(reply, &QNetworkReply::finished);
        idle.stop();
        overall.stop();
        cancelWatch.stop();

        // A page cut at a limit is no page: a failure, and not tried again.
        if (pastDeadline && !run.cancelled) {
            result = HttpResult{};
            result.url = Strip_URL_Scheme(request.url);
            result.InetError = QString::fromLatin1(InetErrors::Timeout);
            m_state.log(QStringLiteral("Http Request Failed - No Complete Answer Within ")
                        + QString::number(deadlineMs() / 1000) + QStringLiteral(" Seconds - ") + SiteHosts::hostPortOf(url));
            co_return TryEnd::Final;
        }
        if (tooLarge && !run.cancelled) {
            result = HttpResult{};
            result.url = Strip_URL_Scheme(request.url);
            result.InetError = QString::fromLatin1(InetErrors::InvalidResponse);
            m_state.log(QStringLiteral("Http Request Failed - Page Larger Than ") + QString::number(maxBytes)
                        + QStringLiteral(" Bytes - ") + SiteHosts::hostPortOf(url));
            co_return TryEnd::Final;
        }

        if (!headersIn()) {
            if (run.cancelled)
                result.InetError = QString::fromLatin1(InetErrors::Cancelled);
            else
                result.InetError = timedOut ? QString::fromLatin1(InetErrors::Timeout) : errorCode(reply->error());
            co_return TryEnd::Failed;
        }

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.HttpStatus = status;
        result.RawHeaders = rawHeadersOf(reply, status);
        result.InetError = QString::fromLatin1(InetErrors::None);
        if (siteHost)
            m_jar.Save_Cookies(result.RawHeaders, request.UserID);

        const QByteArray location = reply->rawHeader("Location");
        const bool redirect = (status >= 301 && status <= 303) || status == 307 || status == 308;
        if ((request.flags & HttpFlags::FollowRedirects) && redirect && !location.isEmpty() && hop < maxRedirects
            && !run.cancelled) {
            QUrl next = url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
            const QString scheme = next.scheme().toLower();
            if (next.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                if (hosts.schemeFor(SiteHosts::hostPortOf(next)) == QLatin1String("https"))
                    next.setScheme(QStringLiteral("https"));
                if (status != 307 && status != 308 && post) {
                    post = false;
                    body.clear();
                }
                // A 307/308 sends the same form again: never to a host that is not the site's.
                if (post && !hosts.isSiteHost(SiteHosts::hostPortOf(next))) {
                    result.InetError = QString::fromLatin1(InetErrors::RedirectFailed);
                    m_state.log(QStringLiteral("Http Redirect Not Followed - A Form Would Go To ")
                                + SiteHosts::hostPortOf(next) + QStringLiteral(", Not A Site Host"));
                    co_return TryEnd::Final;
                }
                url = next;
                continue;
            }
        }
        if (status == 301 || status == 302)
            result.RedirectURL = QString::fromLatin1(location);

        if (readBody) {
            if (run.cancelled) {
                result.cancelled = true;
            } else {
                // An answer cut off (aborted) keeps what had arrived.
                result.body = reply->isOpen() ? received + reply->readAll() : received;
                result.PageHTML = PageCharset::decode(result.body, reply->rawHeader("Content-Type"));
            }
        }
        co_return TryEnd::Answered;
    }
}

/*
 * Fetches item pages in up to two tries and reads them off the main loop. freshGet downloads
 * directly through the fetcher's own QNetworkAccessManager under ReplyWatch limits taken from the
 * exchange. When that yields no markup, Get_ItemPage asks again through HttpExchange. Either body
 * goes to readFetchedPage, which decodes the charset and extracts the text and title through
 * runAside. shutdown sets m_closing and aborts the live replies, and every later Get_ItemPage
 * returns cancelled at once.
 */
#include "core/ItemPage.h"

#include "common/AppState.h"
#include "common/Aside.h"
#include "net/LoopbackProxyFactory.h"
#include "net/ReplyWatch.h"
#include "net/SignIn.h"
#include "net/SiteHosts.h"
#include "net/SiteTable.h"
#include "pagetext/PageCharset.h"
#include "pagetext/PageText.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QUrl>

const QByteArray ItemPageFetcher::FreshUserAgent = "Mozilla/4.0 (compatible; Quillon)";

namespace {
constexpr int maxRedirects = 20;
} // namespace

ItemPageFetcher::ItemPageFetcher(AppState &state, HttpExchange &exchange)
    : m_state(state)
    , m_exchange(exchange)
    , m_nam(std::make_unique<QNetworkAccessManager>())
{
    // The manager takes ownership of the proxy factory.
    m_nam->setProxyFactory(new LoopbackProxyFactory);
}

ItemPageFetcher::~ItemPageFetcher()
{
    // Aborts the manager's live replies before the manager is destroyed along with the other
    // members.
    shutdown();
}

void ItemPageFetcher::shutdown()
{
    m_closing = true;
    // Replies created by get() are children of the manager. Aborting one emits finished, so a
    // freshGet waiting on it resumes.
    for (QNetworkReply *reply : m_nam->findChildren<QNetworkReply *>())
        reply->abort();
}

QString ItemPageFetcher::itemPagePath(const QString &itemNumber)
{
    return SiteTable::itemPagePath(itemNumber);
}

QString ItemPageFetcher::itemPageUrl(const AppState &state, const QString &itemNumber)
{
    return QStringLiteral("http://") + SiteHosts(&state.settings).host(SiteHosts::Item) + itemPagePath(itemNumber);
}

QCoro::Task<ItemPageResult> ItemPageFetcher::Get_ItemPage(QString URL, CancelGroup group)
{
    ItemPageResult result;
    if (m_closing) {
        result.cancelled = true;
        co_return result;
    }
    bool cancelled = false;
    // Only freshGet sets cancelled, when its watch saw the group's cancel. A failed download just
    // returns an empty body.
    Fetched fresh = co_await freshGet(URL, group, &cancelled);
    if (cancelled) {
        result.cancelled = true;
        co_return result;
    }
    // A big page's decoding takes as long to be felt as its reading: both are done aside.
    ItemPageReading reading;
    // An empty body skips the reading, which leaves reading.html empty and sends the fetch to the
    // exchange.
    if (!fresh.body.isEmpty())
        reading = co_await readFetchedPage(std::move(fresh.body), std::move(fresh.contentType));
    if (!reading.html.isEmpty()) {
        result.source = ItemPageResult::Source::Direct;
        result.PageHTML = std::move(reading.html);
    } else {
        // BytesOnly asks for the raw bytes, so the exchange's page is decoded here by the same
        // readFetchedPage as the direct one.
        const int flags = HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::BytesOnly;
        HttpResult answer = co_await m_exchange.Http_Request(URL, QStringLiteral("GET"), m_state.UserID, flags,
                                                             QString(), group);
        if (answer.cancelled) {
            result.cancelled = true;
            co_return result;
        }
        if (!answer.body.isEmpty())
            reading = co_await readFetchedPage(std::move(answer.body), std::move(answer.contentType));
        // No markup on either road gives a result with source None and cancelled false, so ok() is
        // false.
        if (reading.html.isEmpty())
            co_return result;
        result.PageHTML = std::move(reading.html);
        // HttpModeLogged lives in the shared state, so the line is logged once however many
        // fetchers or pages take this road.
        if (!m_state.HttpModeLogged) {
            m_state.log(QStringLiteral("Using HTTP Mode -"));
            m_state.HttpModeLogged = true;
        }
        result.source = ItemPageResult::Source::Exchange;
    }
    // The text and title come from whichever reading supplied the markup.
    result.PageInnerText = std::move(reading.text);
    result.PageTitle = std::move(reading.title);
    co_return result;
}

QCoro::Task<ItemPageReading> readPageText(QString html)
{
    // The work captures its own copy of the markup, so it does not share the caller's string
    // across threads.
    std::function<ItemPageReading()> work = [html] {
        ItemPageReading reading;
        reading.text = PageText::ParseHTML(html).text;
        reading.title = Get_Page_Title(html);
        return reading;
    };
    co_return co_await runAside(std::move(work));
}

QCoro::Task<ItemPageReading> readFetchedPage(QByteArray body, QByteArray contentType)
{
    // mutable lets the work drop its bytes right after decoding, so the raw page and the parsed
    // text are not both held while the text is read.
    std::function<ItemPageReading()> work = [body = std::move(body), contentType = std::move(contentType)]() mutable {
        ItemPageReading reading;
        reading.html = PageCharset::decode(body, contentType);
        body = QByteArray();
        reading.text = PageText::ParseHTML(reading.html).text;
        reading.title = Get_Page_Title(reading.html);
        return reading;
    };
    co_return co_await runAside(std::move(work));
}

QCoro::Task<ItemPageReading> readItemFacts(QString html, QString text, ReaderValues values)
{
    // The end and title are read before the figures, and reading.read records only the end-time
    // and title outcome.
    std::function<ItemPageReading()> work = [html, text, values] {
        ItemPageReading reading;
        reading.read = GetItemDateTitle(html, text, values, reading.results);
        GetItemStats(text, html, values, reading.results);
        return reading;
    };
    co_return co_await runAside(std::move(work));
}

QCoro::Task<ItemPageFetcher::Fetched> ItemPageFetcher::freshGet(QString URL, CancelGroup group, bool *cancelled)
{
    const QString bare = HttpExchange::Strip_URL_Scheme(URL);
    const qsizetype slash = bare.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        co_return Fetched();
    const SiteHosts hosts(&m_state.settings);
    // A URL already on https stays secure, and an http URL is upgraded when that host's setting
    // asks for https. A setting never downgrades a URL.
    const bool secure = URL.startsWith(QLatin1String("https://"))
                        || hosts.schemeFor(bare.left(slash)) == QLatin1String("https");
    const QUrl url(QLatin1String(secure ? "https://" : "http://") + bare, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return Fetched();

    QNetworkRequest q(url);
    // Redirects are followed up to 20 times, but never from https to http.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    q.setMaximumRedirectsAllowed(maxRedirects);
    // The cache is neither read nor written, and cookies are neither loaded from nor saved to the
    // jar, so the page comes fresh and without the member's session.
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    q.setRawHeader("Accept", "*/*");
    q.setRawHeader("Accept-Language", "en-us");
    q.setRawHeader("Cache-Control", "no-cache");
    q.setRawHeader("Pragma", "no-cache");
    q.setRawHeader("User-Agent", FreshUserAgent);

    QNetworkReply *reply = m_nam->get(q);
    // The guard runs on every exit, including a cancelled or destroyed coroutine. It aborts an
    // unfinished reply and schedules its deletion.
    const auto release = qScopeGuard([reply] {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    });

    // Like the exchange: the download fails when nothing moves for the time-out, when it is not done
    // by the exchange's deadline, or when the page grows past the exchange's size cap.
    ReplyWatch::Limits limits;
    limits.idleMs = m_exchange.timeoutMs();
    limits.deadlineMs = int(m_exchange.deadlineMs());
    limits.maxBytes = m_exchange.maxPageBytes();
    // Without a group, no user cancel can stop the download.
    if (group != CancelGroup::None)
        limits.cancelRequested = [this, group] { return m_exchange.userCancelled(group); };
    ReplyWatch watch(reply, std::move(limits));
    // Waiting for finished after it has already fired would never resume, so a finished reply is
    // read at once.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // Stopping the watch first freezes its flags before they are read.
    watch.stop();
    *cancelled = *cancelled || watch.cancelled();
    if (*cancelled)
        co_return Fetched();
    // The log gives whole seconds. For example, a 30500 ms deadline is logged as "30".
    if (watch.pastDeadline()) {
        m_state.log(QStringLiteral("Item Page Download Failed - No Complete Page Within ")
                    + QString::number(m_exchange.deadlineMs() / 1000) + QStringLiteral(" Seconds"));
        co_return Fetched();
    }
    if (watch.tooLarge()) {
        m_state.log(QStringLiteral("Item Page Download Failed - Page Larger Than ")
                    + QString::number(m_exchange.maxPageBytes()) + QStringLiteral(" Bytes"));
        co_return Fetched();
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status reads as 0 and fails here, as does any 4xx or 5xx status or any network
    // error.
    if (status < 200 || status >= 400 || reply->error() != QNetworkReply::NoError)
        co_return Fetched();
    Fetched fetched;
    fetched.body = reply->readAll();
    fetched.contentType = reply->rawHeader("Content-Type");
    co_return fetched;
}

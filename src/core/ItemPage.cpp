#include "core/ItemPage.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "net/LoopbackProxyFactory.h"
#include "net/SiteHosts.h"
#include "pagetext/PageCharset.h"
#include "pagetext/PageText.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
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
    m_nam->setProxyFactory(new LoopbackProxyFactory);
}

ItemPageFetcher::~ItemPageFetcher() = default;

QString ItemPageFetcher::itemPagePath(const QString &itemNumber)
{
    return QStringLiteral("/ws/eBayISAPI.dll?ViewItem&item=") + itemNumber;
}

QString ItemPageFetcher::itemPageUrl(const AppState &state, const QString &itemNumber)
{
    return QStringLiteral("http://") + SiteHosts(&state.settings).host(SiteHosts::Item) + itemPagePath(itemNumber);
}

ItemPageResult ItemPageFetcher::Get_ItemPage(const QString &URL, CancelGroup group)
{
    ItemPageResult result;
    bool cancelled = false;
    result.PageHTML = freshGet(URL, group, &cancelled);
    if (cancelled) {
        result.cancelled = true;
        result.PageHTML.clear();
        return result;
    }
    if (!result.PageHTML.isEmpty()) {
        result.source = ItemPageResult::Source::Direct;
    } else {
        const HttpResult answer = m_exchange.Http_Request(URL, QStringLiteral("GET"), m_state.UserID,
                                                          HttpFlags::FollowRedirects | HttpFlags::ReadBody,
                                                          QString(), group);
        if (answer.cancelled) {
            result.cancelled = true;
            return result;
        }
        result.PageHTML = answer.PageHTML;
        if (result.PageHTML.isEmpty())
            return result;
        if (!m_state.HttpModeLogged) {
            m_state.log(QStringLiteral("Using HTTP Mode -"));
            m_state.HttpModeLogged = true;
        }
        result.source = ItemPageResult::Source::Exchange;
    }
    result.PageInnerText = PageText::ParseHTML(result.PageHTML).text;
    return result;
}

QString ItemPageFetcher::freshGet(const QString &URL, CancelGroup group, bool *cancelled)
{
    const QString bare = HttpExchange::Strip_URL_Scheme(URL);
    const qsizetype slash = bare.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {};
    const SiteHosts hosts(&m_state.settings);
    const bool secure = URL.startsWith(QLatin1String("https://"))
                        || hosts.schemeFor(bare.left(slash)) == QLatin1String("https");
    const QUrl url(QLatin1String(secure ? "https://" : "http://") + bare, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};

    QNetworkRequest q(url);
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    q.setMaximumRedirectsAllowed(maxRedirects);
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
    const auto release = qScopeGuard([reply] {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    });

    // Like the exchange: the download fails when nothing moves for the time-out.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(m_exchange.timeoutMs());
    QObject::connect(&idle, &QTimer::timeout, reply, [reply] { reply->abort(); });
    const auto progress = [&idle] { idle.start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, progress);
    QObject::connect(reply, &QNetworkReply::readyRead, &idle, progress);
    QObject::connect(reply, &QNetworkReply::redirected, &idle, progress);
    idle.start();

    waitFor(-1, [&] {
        if (!*cancelled && m_exchange.userCancelled(group)) {
            *cancelled = true;
            reply->abort();
        }
        return *cancelled || reply->isFinished();
    });
    if (*cancelled)
        return {};

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 400 || reply->error() != QNetworkReply::NoError)
        return {};
    return PageCharset::decode(reply->readAll(), reply->rawHeader("Content-Type"));
}

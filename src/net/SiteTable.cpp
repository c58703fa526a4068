/*
 * Holds one fixed row per regional site and derives the locale settings from it. Host defaults
 * come from each row's domain and host keys from its code, and row() builds the eight locale
 * values. Host settings in the hosts section override the derived defaults, and a scheme the
 * setting brings is kept. Set_Site_Locale writes the chosen row, then loadSiteValues copies four
 * of the values into AppState. Item-page checks compare an address with every row's item host.
 */
#include "net/SiteTable.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "net/SiteHosts.h"

#include <QUrl>

#include <algorithm>

namespace {
struct Site
{
    const char *code;       // host key prefix
    const char *domain;     // default hosts are www., search., cgi. and my. before it
    const char *pageCode;   // after the home and member-area addresses
    const char *searchCode; // after the search address
    const char *homeTitle;
    const char *searchTitle;
    const char *currency;
    // UTF-16 text, so a non-ASCII day word is kept; the other fields are read as Latin-1.
    const char16_t *day;
};

// row() treats index 0 and the last index specially, so the order of rows matters.
const Site sites[SiteTable::SiteCount] = {
    {"US", "ebay.com", "US", "US", "eBay Home", "eBay Search", "US", u"Days"},
    {"AU", "ebay.com.au", "AU", "AU", "eBay Home", "eBay Search", "AU", u"Days"},
    {"CA", "ebay.ca", "CA", "CA", "eBay Home", "eBay Search", "C", u"Days"},
    {"UK", "ebay.co.uk", "UK", "Uk", "eBay Home", "eBay Search", "GBP", u"Days"},
    {"AT", "ebay.at", "AT", "AT", "eBay Startseite", "eBay Suchen", "EUR", u"Tage"},
    {"BEFR", "befr.ebay.be", "BEFR", "BEFR", "eBay accueil", "eBay Rechercher", "EUR", u"jours"},
    {"BENL", "benl.ebay.be", "BENL", "BENL", "eBay Home", "eBay Zoeken", "EUR", u"dagen"},
    {"FR", "ebay.fr", "FR", "FR", "eBay accueil", "eBay Rechercher", "EUR", u"jours"},
    {"DE", "ebay.de", "DE", "DE", "eBay Startseite", "eBay Suchen", "EUR", u"Tage"},
    {"IT", "ebay.it", "IT", "IT", "eBay Home", "eBay Ricerca", "EUR", u"giorni"},
    {"NL", "ebay.nl", "NL", "NL", "eBay Home", "eBay Zoeken", "EUR", u"dagen"},
    {"ES", "ebay.es", "ES", "ES", "eBay portada", "eBay Buscar", "EUR", u"d\u00edas"},
    {"CH", "ebay.ch", "CH", "CH", "eBay Startseite", "eBay Suchen", "CHF", u"Tage"},
    {"TW", "tw.ebay.com", "", "TW", "eBay Taiwan", "eBay Taiwan", "NT", u"Day"},
};


bool inRange(int i) { return i >= 0 && i < SiteTable::SiteCount; }

// "http://" and the host, unless the host setting brings its own scheme.
QString base(int siteIndex, const QString &kind, const IniFile *settings)
{
    QString host = SiteTable::defaultHost(siteIndex, kind);
    if (settings)
        host = settings->value(SiteTable::HostsSection, SiteTable::hostKey(siteIndex, kind), host).trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.contains(QLatin1String("://")))
        return host;
    return QStringLiteral("http://") + host;
}
} // namespace

namespace SiteTable {
// The order matches the values row() returns, so Set_Site_Locale pairs them by index.
const QStringList &keys()
{
    using namespace Keys::Locale;
    static const QStringList k = {HomeSite.key(), HomeTitle.key(), SearchURL.key(), SearchTitle.key(),
                                  Currency.key(),  CGI.key(),       Day.key(),       MyeBay.key()};
    return k;
}

QString code(int siteIndex)
{
    // An out-of-range index gives "", so hostKey then returns the kind alone.
    return inRange(siteIndex) ? QLatin1String(sites[siteIndex].code) : QString();
}

QString hostKey(int siteIndex, const QString &kind)
{
    return code(siteIndex) + kind;
}

QString defaultHost(int siteIndex, const QString &kind)
{
    if (!inRange(siteIndex))
        return {};
    const QString domain = QLatin1String(sites[siteIndex].domain);
    if (kind == QLatin1String("Search"))
        return QStringLiteral("search.") + domain;
    if (kind == QLatin1String("Item"))
        return QStringLiteral("cgi.") + domain;
    if (kind == QLatin1String("Member"))
        return QStringLiteral("my.") + domain;
    return QStringLiteral("www.") + domain;
}

const QStringList &siteNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Site &s : sites)
            n.append(QLatin1String(s.domain));
        n.append(QStringLiteral("eBay"));
        // Longest first, and stable, so equal lengths keep table order; a domain comes before any
        // shorter one it ends with, and the bare name added above is sorted in with the rest.
        std::stable_sort(n.begin(), n.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return n;
    }();
    return names;
}

bool isItemHostAddress(const QString &address, const IniFile *settings)
{
    // StrictMode rejects malformed addresses, and an address carrying user info is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    for (int i = 0; i < SiteCount; ++i) {
        QString value = defaultHost(i, QStringLiteral("Item"));
        if (settings)
            value = settings->value(HostsSection, hostKey(i, QStringLiteral("Item")), value).trimmed();
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        QString itemScheme, hostPort;
        SiteHosts::split(value, &itemScheme, &hostPort);
        if (itemScheme.isEmpty())
            itemScheme = QStringLiteral("https");
        const QUrl item(itemScheme + QLatin1String("://") + hostPort);
        if (hostPort.isEmpty() || !item.isValid() || item.host().isEmpty())
            continue;
        if (itemScheme == scheme && item.host() == url.host() && item.port(defaultPort) == port)
            return true;
    }
    return false;
}

QString itemPagePath(const QString &itemNumber)
{
    return QStringLiteral("/ws/eBayISAPI.dll?ViewItem&item=") + itemNumber;
}

bool isItemPageAddress(const QString &address, const QString &itemNumber, const IniFile *settings)
{
    if (itemNumber.isEmpty() || !isItemHostAddress(address, settings))
        return false;
    // Compared as the browser sent it: any other spelling is a page the program would not ask for.
    const QUrl url(address, QUrl::StrictMode);
    // With item number "123", ".../ws/eBayISAPI.dll?ViewItem&item=123" matches, while "item=0123",
    // an added parameter or a "#x" fragment does not.
    if (url.hasFragment() || !url.hasQuery())
        return false;
    const QString pathAndQuery = url.path(QUrl::FullyEncoded) + QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return pathAndQuery == itemPagePath(itemNumber);
}

QStringList row(int i, const IniFile *settings)
{
    // Set_Site_Locale checks the range first, so it never gets this empty list.
    if (!inRange(i))
        return {};
    const Site &s = sites[i];
    const QString pageCode = QLatin1String(s.pageCode);
    const bool us = i == 0;
    const bool tw = i == SiteCount - 1;

    const QString homeSite = base(i, QStringLiteral("Home"), settings)
                             + (tw ? QStringLiteral("/") : QStringLiteral("/?ssPageName=h:h:home:") + pageCode);
    const QString searchUrl =
        base(i, QStringLiteral("Search"), settings)
        + (us ? QStringLiteral("/ws/search/AdvSearch?sofindtype=13&ssPageName=h:h:fitem:US")
              : QStringLiteral("/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:")
                    + QLatin1String(s.searchCode));
    const QString cgi = base(i, QStringLiteral("Item"), settings) + QStringLiteral("/");
    // Row 0 gets its own suffix, the last row none, and every other row one ending in its page
    // code.
    QString myEbay = base(i, QStringLiteral("Member"), settings) + QStringLiteral("/ws/eBayISAPI.dll?MyeBay");
    if (us)
        myEbay += QStringLiteral("&ssPageName=H:H:MYEBAY:US");
    else if (!tw)
        myEbay += QStringLiteral("&ssPageName=h:h:mebay:") + pageCode;

    return {homeSite,
            QLatin1String(s.homeTitle),
            searchUrl,
            QLatin1String(s.searchTitle),
            QLatin1String(s.currency),
            cgi,
            QString::fromUtf16(s.day),
            myEbay};
}
} // namespace SiteTable

void Set_Site_Locale(AppState &state, int SiteIndex)
{
    if (inRange(SiteIndex)) {
        const QStringList values = SiteTable::row(SiteIndex, &state.settings);
        // The values are written first, because loadSiteValues reads them back from the settings.
        for (int k = 0; k < values.size(); ++k)
            state.settings.setValue(Keys::Locale::Section, SiteTable::keys()[k], values[k]);
    }
    // Runs even for an out-of-range index, reloading the stored values unchanged.
    loadSiteValues(state);
}

void loadSiteValues(AppState &state)
{
    // Only these four of the eight locale values are cached in AppState; the rest stay in the
    // settings.
    state.DayWord = Keys::Locale::Day.get(state.settings);
    state.HomeCurrency = Keys::Locale::Currency.get(state.settings);
    state.HomeButtonTip = Keys::Locale::HomeTitle.get(state.settings);
    state.SearchButtonTip = Keys::Locale::SearchTitle.get(state.settings);
}

/*
 * Resolves each fixed site host from the settings, falling back to a built-in default, and splits
 * the stored value into scheme and host[:port]. Every accessor rereads the setting through
 * value(), so scheme, host and address all come from the same normalised string. schemeFor and
 * isSiteHost compare a given host[:port] with each configured host in all()'s order and use the
 * first match.
 */
#include "net/SiteHosts.h"

#include "common/IniFile.h"
#include "net/SiteTable.h"

#include <QUrl>

SiteHosts::SiteHosts(const IniFile *settings)
    : m_settings(settings)
{
}

QList<SiteHosts::Host> SiteHosts::all()
{
    // schemeFor checks only the hosts listed here, so a new enumerator must be added here as well.
    return {Home, Item, SignIn, Member, Adult, Bid, Time, Feedback, FeedbackAlt};
}

QString SiteHosts::settingKey(Host h)
{
    // The three site-table hosts take their keys from row 0 of the table, where code "US" plus
    // "Home" gives "USHome"; the others use fixed keys.
    switch (h) {
    case Home: return SiteTable::hostKey(0, QStringLiteral("Home"));
    case Item: return SiteTable::hostKey(0, QStringLiteral("Item"));
    case Member: return SiteTable::hostKey(0, QStringLiteral("Member"));
    case SignIn: return QStringLiteral("SignIn");
    case Adult: return QStringLiteral("Adult");
    case Bid: return QStringLiteral("Bid");
    case Time: return QStringLiteral("TimePage");
    case Feedback: return QStringLiteral("Feedback");
    case FeedbackAlt: return QStringLiteral("FeedbackAlt");
    }
    return {};
}

QString SiteHosts::defaultValue(Host h)
{
    switch (h) {
    case Home: return SiteTable::defaultHost(0, QStringLiteral("Home"));
    case Item: return SiteTable::defaultHost(0, QStringLiteral("Item"));
    case Member: return SiteTable::defaultHost(0, QStringLiteral("Member"));
    case SignIn: return QStringLiteral("signin.ebay.com");
    case Adult: return QStringLiteral("cgi6.ebay.com");
    case Bid: return QStringLiteral("offer.ebay.com");
    case Time: return QStringLiteral("cgi1.ebay.com");
    case Feedback: return QStringLiteral("feedback.ebay.com");
    case FeedbackAlt: return QStringLiteral("cgi2.ebay.com");
    }
    return {};
}

QString SiteHosts::value(Host h) const
{
    QString v = defaultValue(h);
    if (m_settings)
        v = m_settings->value(SiteTable::HostsSection, settingKey(h), v);
    v = v.trimmed();
    while (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v;
}

void SiteHosts::split(const QString &value, QString *scheme, QString *hostPort)
{
    // Only the first "://" splits the value. The scheme is lowercased, and the host part is kept
    // as written.
    const int at = value.indexOf(QLatin1String("://"));
    if (scheme)
        *scheme = at < 0 ? QString() : value.left(at).toLower();
    if (hostPort)
        *hostPort = at < 0 ? value : value.mid(at + 3);
}

QString SiteHosts::host(Host h) const
{
    QString hp;
    split(value(h), nullptr, &hp);
    return hp;
}

QString SiteHosts::scheme(Host h) const
{
    QString s;
    split(value(h), &s, nullptr);
    // Any scheme but "http", whether none, "https" or an unknown one, gives "https".
    return s == QLatin1String("http") ? s : QStringLiteral("https");
}

QString SiteHosts::address(Host h) const
{
    return scheme(h) + QLatin1String("://") + host(h);
}

bool SiteHosts::isSiteHost(const QString &hostPort) const
{
    return !schemeFor(hostPort).isEmpty();
}

QString SiteHosts::schemeFor(const QString &hostPort) const
{
    // Returning early means an empty setting can never match an empty hostPort.
    if (hostPort.isEmpty())
        return {};
    for (Host h : all())
        if (host(h).compare(hostPort, Qt::CaseInsensitive) == 0)
            return scheme(h);
    return {};
}

QString SiteHosts::hostPortOf(const QUrl &url)
{
    return url.port() < 0 ? url.host() : url.host() + QLatin1Char(':') + QString::number(url.port());
}

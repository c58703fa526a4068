#pragma once
#include <QString>
#include <QStringList>

class QUrl;

class IniFile;

// The fixed hosts of the United States site that the program sends requests to. Each is a setting in
// the section "Hosts" (read at every use, so a change takes effect at once); the home, item-page and
// member-area hosts are the site table's US row ("USHome", "USItem", "USMember").
//
// A value is "host", "host:port", "https://host[:port]" or "http://host[:port]". Without a scheme the
// program talks HTTPS to it (with full certificate checks); "http://" is allowed, which is how tests
// point the program at the simulated site. Addresses the program builds carry the host without the
// scheme; the exchange puts the configured scheme back.
class SiteHosts
{
public:
    enum Host { Home, Item, SignIn, Member, Adult, Bid, Time, Feedback, FeedbackAlt };

    // The path of the site's program on the bid host, where validation and placement post their forms.
    static inline const QString BidPath = QStringLiteral("/ws/eBayISAPI.dll");

    explicit SiteHosts(const IniFile *settings = nullptr);

    static QList<Host> all();
    static QString settingKey(Host h);
    static QString defaultValue(Host h);

    // The setting as stored (default when missing), without trailing "/".
    QString value(Host h) const;
    // "host[:port]" as it goes into addresses ("cgi.ebay.com", "127.0.0.1:40001").
    QString host(Host h) const;
    // "https" or "http".
    QString scheme(Host h) const;
    // scheme://host[:port]
    QString address(Host h) const;

    // Whether a "host[:port]" (letter case ignored) is one of the configured hosts: the only hosts that
    // get and set a member's cookies.
    bool isSiteHost(const QString &hostPort) const;
    // The configured scheme of a "host[:port]"; "" when it is not a configured host.
    QString schemeFor(const QString &hostPort) const;

    // The "host[:port]" of an address, as isSiteHost and schemeFor take it.
    static QString hostPortOf(const QUrl &url);

    // Splits a setting value into scheme ("" when none) and host[:port].
    static void split(const QString &value, QString *scheme, QString *hostPort);

private:
    const IniFile *m_settings;
};

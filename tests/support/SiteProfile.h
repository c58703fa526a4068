#pragma once
// A profile on the in-process simulated site: the cookie jar and the site exchange of the home, the
// site, and member "bob" known to the site and to the settings. The fixture installs the pages it
// needs and then calls start(), which starts the site and points the hosts at it.

// By their own names, not "support/...": the benchmarks include this header by its path.
#include "Profile.h"

#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"
#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QList>

template<class ClockType = ManualClock, class Port = RecordingPort<>>
struct SiteProfile : Profile<ClockType, Port>
{
    using Profile<ClockType, Port>::settings;
    using Profile<ClockType, Port>::state;
    using Profile<ClockType, Port>::paths;
    using Profile<ClockType, Port>::clock;

    CookieJar jar{paths.system(QStringLiteral("ql2upsc.dat")), &clock};
    sandbox::Site site;
    HttpExchange exchange{state, jar};

    template<class... ClockArgs>
    explicit SiteProfile(ClockArgs &&...clockArgs)
        : Profile<ClockType, Port>(std::forward<ClockArgs>(clockArgs)...)
    {
        addMember(QStringLiteral("bob"), QStringLiteral("pw"));
    }

    // Starts the site and points the hosts at it.
    void start(const QList<SiteHosts::Host> &hosts = auctionHosts())
    {
        site.start();
        pointHostsAtSite(hosts);
    }

    // A member the site knows with this password, stored in the settings as the program stores it.
    void addMember(const QString &member, const QString &password)
    {
        sandbox::Members::of(site).setMember(member, password);
        storePassword(member, password);
    }

    // The member's password as the settings keep it (the site may know another).
    void storePassword(const QString &member, const QString &password)
    {
        settings.setValue(QStringLiteral("Users"), member.toLower(), Encode_Password(state, password));
    }

    // The hosts most tests talk to: item pages, sign-in, member area, adult and bid.
    static QList<SiteHosts::Host> auctionHosts()
    {
        return {SiteHosts::Item, SiteHosts::SignIn, SiteHosts::Member, SiteHosts::Adult, SiteHosts::Bid};
    }

    // Each host's setting points at the started site's port of the same name; the home page at a
    // host that is not the site.
    void pointHostsAtSite(const QList<SiteHosts::Host> &hosts = auctionHosts())
    {
        for (const SiteHosts::Host h : hosts)
            setHost(h, site.url(siteHostName(h)));
        setHost(SiteHosts::Home, QStringLiteral("http://home.example"));
    }

    void setHost(SiteHosts::Host h, const QString &value)
    {
        settings.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(h), value);
    }

    static QString siteHostName(SiteHosts::Host h)
    {
        switch (h) {
        case SiteHosts::Item: return QStringLiteral("item");
        case SiteHosts::SignIn: return QStringLiteral("signin");
        case SiteHosts::Member: return QStringLiteral("member");
        case SiteHosts::Adult: return QStringLiteral("adult");
        case SiteHosts::Bid: return QStringLiteral("bid");
        case SiteHosts::Time: return QStringLiteral("time");
        case SiteHosts::Feedback: return QStringLiteral("feedback");
        default: return {};
        }
    }
};

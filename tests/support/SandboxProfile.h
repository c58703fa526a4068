#pragma once

// A program home in a temporary folder for tests: paths, settings, clock, operation log, the AppState
// pointing at them and the cookie jar; with SandboxProfile also the in-process simulated site. A test's
// fixture derives from one, installs the pages it needs, starts the site and points the hosts at it;
// its own exchange, item list and engine parts are members of the fixture, so they go before the site
// and the jar when it ends.

// By its own name, not "support/...": the benchmarks include this header by its path.
#include "OpLogLines.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "net/CookieJar.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"
#include "sandbox/Site.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <utility>

// The program home alone, for tests that talk to no site.
template<class ClockType>
struct ProfileHome
{
    QTemporaryDir dir;
    Paths paths = Paths::forHome(dir.path());
    IniFile settings{paths.settingsFile};
    ClockType clock;
    OpLog opLog{&clock};
    AppState state{paths, settings, clock, opLog};
    CookieJar jar{paths.system(QStringLiteral("ql2upsc.dat")), &clock};

    // ui: what the window would show (may be null); clockArgs: the clock's start.
    template<class... ClockArgs>
    explicit ProfileHome(WindowPort *ui, ClockArgs &&...clockArgs)
        : clock(std::forward<ClockArgs>(clockArgs)...)
    {
        paths.ensure();
        opLog.open(paths.data(QStringLiteral("OperationLog.txt")));
        state.ui = ui;
    }

    // The member's password as the settings keep it.
    void storePassword(const QString &member, const QString &password)
    {
        settings.setValue(QStringLiteral("Users"), member.toLower(), Encode_Password(state, password));
    }

    // The texts of the operation log's lines, without their time stamps.
    QStringList opLogLines() const { return ::opLogLines(opLog.path()); }
};

// The program home and the simulated site it talks to.
template<class ClockType>
struct SandboxProfile : ProfileHome<ClockType>
{
    using ProfileHome<ClockType>::settings;
    sandbox::Site site;

    template<class... ClockArgs>
    explicit SandboxProfile(WindowPort *ui, ClockArgs &&...clockArgs)
        : ProfileHome<ClockType>(ui, std::forward<ClockArgs>(clockArgs)...)
    {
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

#pragma once
// The whole program without its main window (AppCore, the one composition root) over a throwaway home
// folder, and the in-process simulated site with member "bob" known to the site only: the starting state
// of the settings windows' tests, which work on the program's parts as the program builds them. start()
// starts the site and a daytime server and points the site hosts and the clock's daytime servers at them
// (in place of the program's built-in addresses of the real site and the NIST servers); everything else
// in the settings is the test's to prepare or the windows' to store.

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "net/HttpExchange.h"
#include "net/SiteHosts.h"
#include "sandbox/DaytimeServer.h"
#include "sandbox/Members.h"
#include "sandbox/Site.h"
#include "shell/AppCore.h"

#include <QTemporaryDir>

#include <memory>

struct CoreProfile
{
    QTemporaryDir dir;
    Paths paths = Paths::forHome(dir.path());
    std::unique_ptr<AppCore> core;
    sandbox::Site site;
    sandbox::DaytimeServer daytime;

    // clock: the program clock (the system's when null).
    explicit CoreProfile(std::unique_ptr<Clock> clock = {})
    {
        paths.ensure();
        core = std::make_unique<AppCore>(paths, std::move(clock));
        sandbox::Members::of(site).setMember(QStringLiteral("bob"), QStringLiteral("pw"));
    }

    AppState &state() { return core->state(); }
    IniFile &settings() { return core->settings(); }

    // Starts the site and points every site host at it; short time-outs for the exchanges.
    void start()
    {
        site.start();
        const struct
        {
            SiteHosts::Host host;
            const char *name;
        } hosts[] = {{SiteHosts::Item, "item"},     {SiteHosts::SignIn, "signin"}, {SiteHosts::Member, "member"},
                     {SiteHosts::Adult, "adult"},   {SiteHosts::Bid, "bid"},       {SiteHosts::Time, "time"},
                     {SiteHosts::Feedback, "feedback"}};
        for (const auto &h : hosts)
            settings().setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(h.host),
                                site.url(QString::fromLatin1(h.name)));
        settings().setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Home),
                            QStringLiteral("http://home.example"));
        daytime.listen();
        for (int i = 0; i < 7; ++i)
            settings().setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime%1").arg(i), QStringLiteral("127.0.0.1"));
        settings().setValue(QStringLiteral("Hosts"), QStringLiteral("DaytimePort"), QString::number(daytime.port()));
        core->http().setTimeoutMs(5000);
        core->http().setRetryDelayMs(100);
    }
};

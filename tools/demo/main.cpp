// Prepares a throwaway profile for trying Quillon against the simulated site: every site host and
// the update server pointed at the site's ports, then the profile a first start makes through the
// first-run wizard (the member "demo" with its password, a connection that needs no dialling, the
// initial settings and the site of the US locale), and the site's auctions in the list.
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/TimeZoneValues.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "itemlist/Categories.h"
#include "settings/FirstRunSetup.h"
#include "shell/AppCore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

namespace {
QJsonObject control(quint16 port, const QJsonObject &cmd)
{
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nam.post(req, QJsonDocument(cmd).toJson());
    // A site that does not answer gives an empty answer, not a demo that hangs.
    QCoro::waitFor(waitUntil(10000, [reply] { return reply->isFinished(); }));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int h = args.indexOf(QStringLiteral("--home"));
    const int p = args.indexOf(QStringLiteral("--ports-file"));
    // --hosts-file FILE: only the site's hosts, into FILE, for a fresh profile's first start (QUILLON_HOSTS).
    const int o = args.indexOf(QStringLiteral("--hosts-file"));
    if ((h < 0) == (o < 0) || p < 0 || h + 1 >= args.size() || o + 1 >= args.size() || p + 1 >= args.size()) {
        std::fprintf(stderr, "usage: quillon-demo-profile (--home DIR | --hosts-file FILE) --ports-file FILE\n");
        return 2;
    }
    QFile portsFile(args[p + 1]);
    if (!portsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quillon-demo-profile: cannot read %s\n", qPrintable(args[p + 1]));
        return 1;
    }
    const QJsonObject ports = QJsonDocument::fromJson(portsFile.readAll()).object();
    const auto url = [&](const char *host) {
        return QStringLiteral("http://127.0.0.1:%1").arg(ports.value(QLatin1String(host)).toInt());
    };

    // The site's addresses stand in for the real site's; nothing else is written by hand.
    const auto writeHosts = [&](const QString &file) {
        IniFile settings(file);
        const QString hosts = QStringLiteral("Hosts");
        settings.setValue(hosts, QStringLiteral("USHome"), url("item"));
        settings.setValue(hosts, QStringLiteral("USItem"), url("item"));
        settings.setValue(hosts, QStringLiteral("USMember"), url("member"));
        settings.setValue(hosts, QStringLiteral("USSearch"), url("item"));
        settings.setValue(hosts, QStringLiteral("SignIn"), url("signin"));
        settings.setValue(hosts, QStringLiteral("Adult"), url("adult"));
        settings.setValue(hosts, QStringLiteral("Bid"), url("bid"));
        settings.setValue(hosts, QStringLiteral("TimePage"), url("time"));
        settings.setValue(hosts, QStringLiteral("Feedback"), url("feedback"));
        settings.setValue(hosts, QStringLiteral("FeedbackAlt"), url("feedback"));
        for (int i = 0; i < 7; ++i)
            settings.setValue(hosts, QStringLiteral("Daytime%1").arg(i), QStringLiteral("127.0.0.1"));
        settings.setValue(hosts, QStringLiteral("DaytimePort"),
                          QString::number(ports.value(QLatin1String("daytime")).toInt()));
        // The start-up version check asks the site's update host, which answers the program's own
        // version (a first start takes it from this file with the hosts).
        Keys::Options::UpdateServer.set(settings, url("update"));
        return QFileInfo(file).isFile();
    };
    if (o >= 0) {
        if (!writeHosts(args[o + 1])) {
            std::fprintf(stderr, "quillon-demo-profile: cannot write %s\n", qPrintable(args[o + 1]));
            return 1;
        }
        std::printf("site hosts: %s\n", qPrintable(args[o + 1]));
        return 0;
    }
    const Paths paths = Paths::forHome(args[h + 1]);
    paths.ensure();
    writeHosts(paths.settingsFile);

    AppCore core(paths);
    AppState &state = core.state();
    core.opLog().open(paths.data(QStringLiteral("OperationLog.txt")));
    Get_Time_Zone(state);
    loadLocaleValues(state);
    // What the wizard stores when a new user finishes it: the site is reached over the machine's own
    // network, so no dial-up, and the bid set-up asks nothing about dialling.
    FirstRunSetup::Choices choices;
    choices.member = choices.password = choices.confirm = QStringLiteral("demo");
    choices.connection = FirstRunSetup::DslOrCable;
    const FirstRunSetup::Finished finished =
        FirstRunSetup::finish(state, choices, QLocale(QLocale::English, QLocale::UnitedStates));
    if (!finished.accountStored) {
        std::fprintf(stderr, "quillon-demo-profile: %s\n", qPrintable(finished.problem));
        return 1;
    }
    // The site's own pages in the browser windows: "View Item" shows its item pages. "Home" keeps the
    // address Finish stored (Setup stores it again whenever it opens): the site answers it with its
    // listing of the auctions, where boxes can be ticked for the tray's "Group Add".
    Keys::Locale::CGI.set(state.settings, url("item") + QLatin1Char('/'));
    core.categories().Load_Categories_Menu();
    ItemList &items = core.items();
    items.Load_Auction_Items();
    ItemAdder &adder = core.adder();

    const QJsonArray auctions = control(quint16(ports.value(QLatin1String("control")).toInt()),
                                        QJsonObject{{QStringLiteral("cmd"), QStringLiteral("auctions")}})
                                    .value(QLatin1String("auctions"))
                                    .toArray();
    int added = 0;
    for (const QJsonValue &a : auctions) {
        const QString number = a.toObject().value(QLatin1String("item")).toString();
        added += QCoro::waitFor(adder.Add_Auction_Item(number)) == ItemAdder::Outcome::Added;
    }
    std::printf("demo profile: %s, %d of %d auctions in the list\n", qPrintable(paths.dataDir), added,
                int(auctions.size()));
    // No auctions at all means the site never answered: no demo to run.
    return !auctions.isEmpty() && added == auctions.size() ? 0 : 1;
}

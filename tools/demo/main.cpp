// Prepares a throwaway profile for trying Quillon against the simulated site: what a first run leaves
// in a profile, every site host pointed at the site's ports, the member "demo" signed up, and the
// site's auctions in the list.
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/TimeZoneValues.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "core/ItemOrder.h"
#include "core/ItemPage.h"
#include "core/RemainingTime.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SiteTable.h"

#include <QCoreApplication>
#include <QFile>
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

// What a first run leaves in a new profile (the first-run wizard's initial values), so the demo runs
// as a new user's profile does: sounds, the question before closing with bids pending, and the rest.
void seedFirstRunValues(IniFile &settings)
{
    const QString options = QStringLiteral("Options");
    const QList<QPair<const char *, const char *>> values = {
        {"Sound", "1"},         {"ClockSet", "1"},        {"AutoComment", "1"},  {"AEType", "0"},
        {"AutoUpdateOpt", "1"}, {"ManualOption", "1"},    {"AlarmValues", "1284"}, {"BidsPendWarning", "1"},
        {"ChkUpdates", "1"},    {"InstallVersion", "2.0.0.30"}, {"InstallRevision", "1"},
    };
    for (const auto &[key, value] : values)
        settings.setValue(options, QLatin1String(key), QLatin1String(value));
    settings.setValue(QStringLiteral("Remote"), QStringLiteral("AuthReq"), QStringLiteral("1"));
    for (const char *event : {"AddItem", "Alert", "ClockAlarm", "DLComplete", "General", "Lose", "Win"})
        settings.setValue(QStringLiteral("Sounds"), QLatin1String(event), QLatin1String(event));
    settings.setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int h = args.indexOf(QStringLiteral("--home"));
    const int p = args.indexOf(QStringLiteral("--ports-file"));
    if (h < 0 || p < 0 || h + 1 >= args.size() || p + 1 >= args.size()) {
        std::fprintf(stderr, "usage: quillon-demo-profile --home DIR --ports-file FILE\n");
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

    const Paths paths = Paths::forHome(args[h + 1]);
    paths.ensure();
    IniFile settings(paths.settingsFile);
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
    settings.setValue(hosts, QStringLiteral("DaytimePort"), QString::number(ports.value(QLatin1String("daytime")).toInt()));
    seedFirstRunValues(settings);
    settings.setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("Options"), QStringLiteral("LastUser"), QStringLiteral("demo"));
    // The site is reached over the machine's own network: no dial-up, so the bid set-up asks nothing
    // about dialling.
    settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("2"));

    Clock clock;
    OpLog opLog(&clock);
    opLog.open(paths.data(QStringLiteral("OperationLog.txt")));
    // A profile made without a window: nothing is shown and no question answered.
    WindowPort nobody;
    AppState state(paths, settings, clock, opLog, nobody);
    state.UserID = QStringLiteral("demo");
    state.CurrentCategory = QStringLiteral("General");
    Get_Time_Zone(state);
    loadLocaleValues(state);
    Set_Site_Locale(state, 0);

    PasswordStore passwords(paths, &settings);
    settings.setValue(QStringLiteral("Users"), QStringLiteral("demo"), passwords.Encode_Password(QStringLiteral("demo")));

    ItemList items(&state);
    items.Load_Auction_Items();
    CookieJar jar(paths.system(QStringLiteral("ql2upsc.dat")), &clock);
    HttpExchange exchange(state, jar);
    ItemPageFetcher pages(state, exchange);
    SignIn signIn(state, exchange, nobody);
    RemainingTime remaining(state, items);
    ItemOrder order(state, items, remaining);
    ItemAdder adder(state, items, order, exchange, pages, signIn, nobody, nobody);

    const QJsonArray auctions = control(quint16(ports.value(QLatin1String("control")).toInt()),
                                        QJsonObject{{QStringLiteral("cmd"), QStringLiteral("auctions")}})
                                    .value(QLatin1String("auctions"))
                                    .toArray();
    int added = 0;
    for (const QJsonValue &a : auctions) {
        const QString number = a.toObject().value(QLatin1String("item")).toString();
        QCoro::waitFor(adder.Add_Auction_Item(number));
        added += state.AddResult == AppState::AddOutcome::Added;
    }
    std::printf("demo profile: %s, %d of %d auctions in the list\n", qPrintable(paths.dataDir), added,
                int(auctions.size()));
    // No auctions at all means the site never answered: no demo to run.
    return !auctions.isEmpty() && added == auctions.size() ? 0 : 1;
}

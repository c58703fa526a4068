// Snipe timing: auctions on the simulated site (run as its own program) ending at staggered whole
// seconds, each sniped by the program's engine with its running scheduler and the real clock. From the
// site's list of placements, each placement's arrival minus its due moment (end - lead, wall clock).
//
// Usage: bench_snipe [count=50] [spacing_ms=1000] [lead_s=2] [per_moment=1]
// per_moment > 1 ends that many auctions at each moment.
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"
#include "SandboxProcess.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Bench1");

qint64 percentile(std::vector<qint64> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t k = size_t(std::ceil(p * double(sorted.size()))) - 1;
    return sorted[std::min(k, sorted.size() - 1)];
}

qint64 roundMs(qint64 us)
{
    return (us + 500) / 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 50;
    const int spacingMs = args.size() > 2 ? args[2].toInt() : 1000;
    const int lead = args.size() > 3 ? args[3].toInt() : 2;
    const int perMoment = args.size() > 4 ? args[4].toInt() : 1;
    if (count < 1 || spacingMs < 1000 || spacingMs % 1000 != 0 || lead < 1 || perMoment < 1) {
        std::fprintf(stderr,
                     "usage: bench_snipe [count>=1] [spacing_ms: whole seconds] [lead_s>=1] [per_moment>=1]\n");
        return 2;
    }
    qputenv("TZ", "UTC");
    tzset();

    SandboxProcess site;
    if (!site.start())
        return 1;

    // The in-process site of the profile stays unstarted: the bids go to the site's own process.
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    IniFile &settings = home.settings;
    Clock &clock = home.clock;
    AppState &state = home.state;
    state.UserID = kMember;
    state.ShortDateFmt = QStringLiteral("M/d/yyyy");
    state.HourFormat = 2;
    const QList<QPair<SiteHosts::Host, QString>> map = {
        {SiteHosts::Item, QStringLiteral("item")},     {SiteHosts::SignIn, QStringLiteral("signin")},
        {SiteHosts::Member, QStringLiteral("member")}, {SiteHosts::Adult, QStringLiteral("adult")},
        {SiteHosts::Bid, QStringLiteral("bid")}};
    for (const auto &m : map)
        settings.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(m.first), site.url(m.second));
    settings.setValue(QStringLiteral("Hosts"), SiteHosts::settingKey(SiteHosts::Home),
                      QStringLiteral("http://home.example"));
    home.storePassword(kMember, kPassword);
    site.command({{QStringLiteral("cmd"), QStringLiteral("member")},
                  {QStringLiteral("id"), kMember},
                  {QStringLiteral("password"), kPassword}});

    ItemList &items = home.items;
    items.Load_Auction_Items();
    SnipeEngine &engine = home.engine;

    // Ends every spacing from 10 s on; with a short lead every snipe is validated right at the start,
    // so what is measured is the placement alone.
    const qint64 firstEndMs = (clock.nowMs() / 1000 + 10) * 1000;
    std::map<QString, qint64> dueMs;
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4600000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perMoment) * spacingMs;
        site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                      {QStringLiteral("item"), n},
                      {QStringLiteral("endMs"), double(endMs)},
                      {QStringLiteral("price"), QStringLiteral("1.00")}});
        AuctionItem r;
        r.ItemNumber = n;
        r.Title = QStringLiteral("Bench item ") + n;
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat);
        r.Category = QStringLiteral("General");
        r.ItemUserID = kMember;
        r.ChangeFlags = QStringLiteral("0");
        r.MyBid = QStringLiteral("25.00");
        r.BidSecs = lead;
        r.BidQty = QStringLiteral("1");
        r.NotifyFlags = QStringLiteral("0");
        items.append(r);
        dueMs[n] = endMs - qint64(lead) * 1000;
    }
    items.Save_Auction_Items(false);

    engine.scheduler().start();
    const qint64 lastEndMs = firstEndMs + qint64((count - 1) / perMoment) * spacingMs;
    const auto allPlaced = [&] {
        for (int i = 1; i <= items.ItemCount(); ++i)
            if (items[i].BidSecs > 0)
                return false;
        return true;
    };
    QCoro::waitFor(waitUntil(int(lastEndMs - clock.nowMs()) + 15000, allPlaced));
    engine.scheduler().stop();

    // The first arrival of each item's placement (a resent one would arrive later).
    std::map<QString, qint64> arrivalUs;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        const QString n = o.value(QLatin1String("item")).toString();
        const qint64 at = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
        const auto found = arrivalUs.find(n);
        if (found == arrivalUs.end() || at < found->second)
            arrivalUs[n] = at;
    }
    std::vector<qint64> lateUs;
    int early = 0;
    for (const auto &[n, at] : arrivalUs) {
        const auto due = dueMs.find(n);
        if (due == dueMs.end())
            continue;
        const qint64 late = at - due->second * 1000;
        if (late < 0)
            ++early;
        lateUs.push_back(late);
    }
    std::sort(lateUs.begin(), lateUs.end());
    int placed = 0;
    for (int i = 1; i <= items.ItemCount(); ++i)
        if (items[i].BidStatus == SnipeStatus::BidPlaced)
            ++placed;

    std::printf("auctions %d, %d ending every %d ms, lead %d s; placed %d, reached the site %zu, before due %d\n",
                count, perMoment, spacingMs, lead, placed, lateUs.size(), early);
    if (!lateUs.empty())
        std::printf("arrival - due (us): min %lld p50 %lld p90 %lld p99 %lld max %lld\n",
                    static_cast<long long>(lateUs.front()), static_cast<long long>(percentile(lateUs, 0.50)),
                    static_cast<long long>(percentile(lateUs, 0.90)), static_cast<long long>(percentile(lateUs, 0.99)),
                    static_cast<long long>(lateUs.back()));
    std::printf("snipe: snipes=%zu p50_ms=%lld p99_ms=%lld max_ms=%lld\n", lateUs.size(),
                static_cast<long long>(roundMs(percentile(lateUs, 0.50))),
                static_cast<long long>(roundMs(percentile(lateUs, 0.99))),
                static_cast<long long>(lateUs.empty() ? 0 : roundMs(lateUs.back())));
    std::fflush(stdout);
    return lateUs.size() == size_t(count) ? 0 : 1;
}

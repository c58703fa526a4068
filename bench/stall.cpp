// Bids under a stalled main thread: snipes on the simulated site (a program of its own) whose due
// moments all fall while the program's main thread is blocked, in long stretches with only a brief
// turn between them, as a hung clipboard owner or a peer that never answers would hold it. From the
// site's list of placements: how many arrived within their due second, later, or never.
//
// Usage: bench_stall [count=24] [per_moment=4] [block_ms=1500]
// Last line: "stall: snipes=... blocked_ms=... placed_on_time=... late=... missed=..."
#include "../tests/support/SandboxProcess.h"
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"

#include "common/Clock.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <map>

namespace {
const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Bench1");
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 24;
    const int perMoment = args.size() > 2 ? args[2].toInt() : 4;
    const int blockMs = args.size() > 3 ? args[3].toInt() : 1500;
    if (count < 1 || perMoment < 1 || blockMs < 100) {
        std::fprintf(stderr, "usage: bench_stall [count>=1] [per_moment>=1] [block_ms>=100]\n");
        return 2;
    }
    qputenv("TZ", "UTC");
    tzset();

    SandboxProcess site;
    if (!site.start())
        return 1;
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    useSandboxProcess(home, site, kMember, kPassword);
    ItemList &items = home.items;
    items.Load_Auction_Items();

    constexpr int lead = 2;
    const qint64 firstEndMs = (home.clock.nowMs() / 1000 + 14) * 1000;
    std::map<QString, qint64> dueMs;
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4900000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perMoment) * 1000;
        site.addAuction(n, endMs);
        items.append(sandboxSnipe(home, n, QStringLiteral("Bench item ") + n, endMs, lead, kMember));
        dueMs[n] = endMs - lead * 1000;
    }
    items.Save_Auction_Items(false);
    home.engine.scheduler().start();

    const qint64 firstDue = dueMs.begin()->second, lastDue = dueMs.rbegin()->second;
    BidPlacement &placement = home.engine.placement();
    const auto allArmed = [&] {
        for (const auto &[n, due] : dueMs)
            if (!placement.placementArmed(n, kMember))
                return false;
        return true;
    };
    if (!QCoro::waitFor(waitUntil(int(firstDue - 1500 - home.clock.nowMs()), allArmed)))
        std::fprintf(stderr, "bench: not every bid was armed in time\n");

    // From a second before the first due moment to a second after the last, the main thread is
    // blocked for block_ms at a time and turns for 20 ms between.
    QCoro::waitFor(waitUntil(int(firstDue - 1000 - home.clock.nowMs()), [] { return false; }));
    qint64 blocked = 0;
    while (home.clock.nowMs() < lastDue + 1000) {
        QElapsedTimer t;
        t.start();
        QThread::msleep(ulong(blockMs));
        blocked += t.elapsed();
        QCoro::waitFor(waitUntil(20, [] { return false; }));
    }

    const auto allSettled = [&] {
        for (const auto &[n, due] : dueMs) {
            const int i = items.indexOf(n, kMember);
            if (i && items[i].BidSecs > 0)
                return false;
        }
        return true;
    };
    QCoro::waitFor(waitUntil(20000, allSettled));
    home.engine.scheduler().stop();

    std::map<QString, qint64> firstUs;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        const QString n = o.value(QLatin1String("item")).toString();
        const qint64 at = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
        if (!firstUs.count(n) || at < firstUs[n])
            firstUs[n] = at;
    }
    int onTime = 0, late = 0, missed = 0;
    for (const auto &[n, due] : dueMs) {
        const auto found = firstUs.find(n);
        if (found == firstUs.end())
            ++missed;
        else if (found->second >= due * 1000 && found->second < (due + 1000) * 1000)
            ++onTime;
        else
            ++late;
    }
    std::printf("stall: snipes=%d blocked_ms=%lld placed_on_time=%d late=%d missed=%d\n", count,
                static_cast<long long>(blocked), onTime, late, missed);
    return 0;
}

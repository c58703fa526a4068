// Snipes under faults: auctions on the simulated site (its own program) ending every spacing, each
// sniped by the program's engine with its running scheduler and the real clock, in batches that each
// get one kind of fault on their own exchanges (slow, stalled or reset answers, a server error, a
// sign-in page instead of the answer) beside a control group. Validations start a minute before their
// bids, as in use, so the steps of neighbouring snipes overlap.
//
// A snipe is placeable when the site would take its bid despite its fault; it is placed on time when
// its placement reached the site within the second it was due, once. Misreported: a placement reached
// the site but the program logged "Item Closed - No Bid Placed" for it, or shows it as neither placed
// nor completed.
//
// Usage: bench_soak [count=200] [per_second=2] [lead_s=3]
// Auctions end at whole seconds (the item record keeps whole seconds), per_second of them at each.
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"
#include "../tests/support/SandboxProcess.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>

#include <cstdio>
#include <ctime>
#include <map>

namespace {

const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Soak1");

struct Fault
{
    const char *name;
    bool placeable;
    QJsonObject knob; // on the bid host; "withParam":"key" aims at the placement, "withoutParam" at the validation
};

QList<Fault> faults()
{
    const auto on = [](const char *step, QJsonObject k) {
        k.insert(QStringLiteral("host"), QStringLiteral("bid"));
        k.insert(QStringLiteral("method"), QStringLiteral("POST"));
        k.insert(QLatin1String(step), QStringLiteral("key"));
        return k;
    };
    return {
        {"control", true, {}},
        {"slow validation", true, on("withoutParam", {{"delayMs", 3000}})},
        {"stalled validation", false, on("withoutParam", {{"stallAfter", 0}})},
        {"validation reset", false, on("withoutParam", {{"drop", "reset"}})},
        {"validation 500", false, on("withoutParam", {{"status", 500}})},
        {"slow placement", true, on("withParam", {{"delayMs", 3000}})},
        {"stalled placement", true, on("withParam", {{"stallAfter", 0}})},
        {"placement reset", true, on("withParam", {{"drop", "reset"}})},
        {"placement 500", true, on("withParam", {{"status", 500}})},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 200;
    const int perSecond = args.size() > 2 ? args[2].toInt() : 2;
    const int lead = args.size() > 3 ? args[3].toInt() : 3;
    if (count < 1 || perSecond < 1 || lead < 1) {
        std::fprintf(stderr, "usage: bench_soak [count>=1] [per_second>=1] [lead_s>=1]\n");
        return 2;
    }
    qputenv("TZ", "UTC");
    tzset();

    SandboxProcess site;
    if (!site.start())
        return 1;

    // The in-process site of the profile stays unstarted: the bids go to the site's own process.
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    useSandboxProcess(home, site, kMember, kPassword);
    AppState &state = home.state;
    home.exchange.setTimeoutMs(5000);
    ItemList &items = home.items;
    items.Load_Auction_Items();

    // Batches of ten in turn: each batch one kind of fault.
    const QList<Fault> kinds = faults();
    const qint64 firstEndMs = (home.clock.nowMs() / 1000 + 70) * 1000;
    std::map<QString, qint64> dueMs;
    std::map<QString, int> kindOf;
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4700000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perSecond) * 1000;
        const int kind = (k / 10) % kinds.size();
        site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                      {QStringLiteral("item"), n},
                      {QStringLiteral("endMs"), double(endMs)},
                      {QStringLiteral("price"), QStringLiteral("1.00")}});
        if (!kinds[kind].knob.isEmpty()) {
            QJsonObject knob = kinds[kind].knob;
            knob.insert(QStringLiteral("cmd"), QStringLiteral("knob"));
            knob.insert(QStringLiteral("item"), n);
            site.command(knob);
        }
        AuctionItem r = ItemBuilder(n).title(QStringLiteral("Soak item ") + n).category(QStringLiteral("General"))
                            .itemUserID(kMember).myBid(QStringLiteral("25.00")).bidSecs(lead);
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat);
        items.append(r);
        dueMs[n] = endMs - qint64(lead) * 1000;
        kindOf[n] = kind;
    }
    items.Save_Auction_Items(false);

    home.engine.scheduler().start();
    const qint64 lastEndMs = firstEndMs + qint64((count - 1) / perSecond) * 1000;
    // Until every snipe has been placed or closed, and the closing steps (10 s after the end) are past.
    const auto settled = [&] {
        if (home.clock.nowMs() < lastEndMs + 12000)
            return false;
        for (int i = 1; i <= items.ItemCount(); ++i)
            if (items[i].BidSecs > 0 || items[i].BidStatus == SnipeStatus::PlacingBid)
                return false;
        return true;
    };
    QCoro::waitFor(waitUntil(int(lastEndMs - home.clock.nowMs()) + 60000, settled));
    home.engine.scheduler().stop();

    std::map<QString, QList<qint64>> arrivalsUs;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        arrivalsUs[o.value(QLatin1String("item")).toString()].append(qint64(o.value(QLatin1String("arrivalUs")).toDouble()));
    }
    const QStringList log = home.opLogLines();

    int placeable = 0, onTime = 0, misreported = 0;
    std::map<int, std::pair<int, int>> byKind; // kind -> (snipes, placed on time)
    for (const auto &[n, due] : dueMs) {
        const Fault &f = kinds[kindOf[n]];
        byKind[kindOf[n]].first++;
        const QList<qint64> seen = arrivalsUs[n];
        const int i = items.indexOf(n);
        const bool closedUnplaced = log.contains(QStringLiteral("Item Closed - No Bid Placed - ") + n);
        const bool shownPlaced =
            i && (items[i].BidStatus == SnipeStatus::BidPlaced || items[i].BidStatus == SnipeStatus::Completed);
        if (!seen.isEmpty() && (closedUnplaced || !shownPlaced))
            ++misreported;
        if (!f.placeable)
            continue;
        ++placeable;
        if (seen.size() == 1 && seen.first() >= due * 1000 && seen.first() < (due + 1000) * 1000) {
            ++onTime;
            byKind[kindOf[n]].second++;
        } else if (qEnvironmentVariableIsSet("SOAK_DETAIL")) {
            QStringList lates;
            for (const qint64 at : seen)
                lates << QString::number((at - due * 1000) / 1000);
            std::printf("missed %s (%s): status \"%s\", arrivals ms after due [%s]\n", qPrintable(n), f.name,
                        i ? qPrintable(items[i].BidStatus) : "gone", qPrintable(lates.join(QLatin1Char(' '))));
            for (const QString &line : log)
                if (line.contains(n))
                    std::printf("    %s\n", qPrintable(line));
        }
    }
    for (const auto &[kind, tally] : byKind)
        std::printf("%-20s snipes %3d placed on time %3d%s\n", kinds[kind].name, tally.first, tally.second,
                    kinds[kind].placeable ? "" : " (not placeable)");
    std::printf("soak: snipes=%d placeable=%d placed_on_time=%d missed=%d misreported=%d\n", count, placeable, onTime,
                placeable - onTime, misreported);
    std::fflush(stdout);
    return placeable == onTime && misreported == 0 ? 0 : 1;
}

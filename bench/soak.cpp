// Snipes under faults: auctions on the simulated site (its own program) ending at whole seconds, each
// sniped by the program's engine with its running scheduler, its bid thread, the real clock and the
// program's own time-outs. Batches of ten in turn get one kind of fault on the bid host's answers for
// their own item (faults()): beside a control batch, the validation's answer 3 s late, stalled after
// its head for good, reset, or with status 500; and the placement's answer the same four ways. Every
// other auction has a rival whose maximum beats the snipe's, so half of them are lost. Validations
// start a minute before their bids, as in use, so the steps of neighbouring snipes overlap.
//
// A fault acts on the answer once the site has acted on the request, so a placement that arrives is
// taken whatever its fault. A snipe is placeable when the program can make a placement the site takes:
// when its validation's answer still hands over the key (a late answer or one with status 500 does; one
// stalled for good or reset does not). Placed on time: its placement reached the site once, within the
// second it was due.
//
// Each snipe is classified by what reached the site (its placements' arrivals, what the site made of
// the first, the auction's leader at the end) and by what the program's log shows ("Placing Bid for
// User ...", "Bid Placed for Item ..." and the outcome after it, "Item Closed - No Bid Placed - ...",
// "End of Auction Update - Item ... - Bid Won" or "... - Bid Lost"). Misreported, in either direction:
// shown sent but nothing arrived; arrived but not shown sent; an outcome shown that the site did not
// give; won or lost shown against the site's own leader.
//
// Usage: bench_soak [count=200] [per_second=2] [lead_s=3]
// Auctions end at whole seconds (the item record keeps whole seconds), per_second of them at each.
// SOAK_DETAIL=1 prints each snipe missed or misreported with its log lines; SOAK_DETAIL=all every snipe.
#include "../tests/support/SandboxProcess.h"
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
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
const QString kMyBid = QStringLiteral("25.00");
const QString kRival = QStringLiteral("carol");
const QString kRivalMax = QStringLiteral("30.00");

struct Fault
{
    const char *name;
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
        {"control", {}},
        {"slow validation", on("withoutParam", {{"delayMs", 3000}})},
        {"stalled validation", on("withoutParam", {{"stallAfter", 0}})},
        {"validation reset", on("withoutParam", {{"drop", "reset"}})},
        {"validation 500", on("withoutParam", {{"status", 500}})},
        {"slow placement", on("withParam", {{"delayMs", 3000}})},
        {"stalled placement", on("withParam", {{"stallAfter", 0}})},
        {"placement reset", on("withParam", {{"drop", "reset"}})},
        {"placement 500", on("withParam", {{"status", 500}})},
    };
}

// Whether the site would take the snipe's bid. A knob changes the answer after the site has acted on
// the request, so a placement is taken whatever its fault; only a validation whose answer never
// arrives whole (stalled for good, or dropped) keeps the key from the program, and the site refuses a
// placement without one.
bool placeable(const Fault &f)
{
    const QJsonObject &k = f.knob;
    const bool onValidation = k.contains(QLatin1String("withoutParam"));
    const bool answerLost = (k.value(QLatin1String("stallAfter")).toInt(-1) >= 0
                             && k.value(QLatin1String("stallMs")).toInt(-1) < 0)
                            || k.contains(QLatin1String("drop"));
    return !(onValidation && answerLost);
}

// The site's side of one snipe.
struct AtSite
{
    QList<qint64> arrivalsUs;
    QString firstResult; // what the site made of the first placement ("high bidder", "outbid", ...)
    bool memberLeads = false;
};

// The program's side of one snipe, from its log.
struct Shown
{
    bool sent = false;         // "Placing Bid for User <member> - Item <n>"
    QString outcome;           // after "Bid Placed for Item <n>": "high bidder", "outbid" or "ended"; "" none
    bool closedUnsent = false; // "Item Closed - No Bid Placed - <n>"
    QString final;             // "won", "lost" or "" (no final results)
};

Shown shownOf(const QStringList &log, const QString &n)
{
    Shown s;
    s.sent = log.contains(PlacementText::placing(kMember, n));
    s.closedUnsent = log.contains(QStringLiteral("Item Closed - No Bid Placed - ") + n);
    // The outcome line follows its "Bid Placed" line at once; only these name no item.
    const int placed = int(log.indexOf(PlacementText::placed(n)));
    if (placed >= 0 && placed + 1 < log.size()) {
        const QString &next = log[placed + 1];
        if (next == PlacementText::HighBidder)
            s.outcome = QStringLiteral("high bidder");
        else if (next.startsWith(PlacementText::outbid({}).section(QStringLiteral(" - "), 0, 0)))
            s.outcome = QStringLiteral("outbid");
        else if (next == PlacementText::Ended)
            s.outcome = QStringLiteral("ended");
    }
    const QString end = QStringLiteral("End of Auction Update - Item ") + n;
    if (log.contains(end + QStringLiteral(" - Bid Won")))
        s.final = QStringLiteral("won");
    else if (log.contains(end + QStringLiteral(" - Bid Lost")))
        s.final = QStringLiteral("lost");
    return s;
}

// Why the program's account of the snipe differs from the site's ("" when it doesn't).
QString misreport(const AtSite &site, const Shown &shown)
{
    const bool arrived = !site.arrivalsUs.isEmpty();
    if (shown.sent && !arrived)
        return QStringLiteral("shown sent, nothing arrived");
    if (arrived && (!shown.sent || shown.closedUnsent))
        return QStringLiteral("arrived, not shown sent");
    if (!shown.outcome.isEmpty() && shown.outcome != site.firstResult)
        return QStringLiteral("shown ") + shown.outcome + QStringLiteral(", the site: ") + site.firstResult;
    if (!shown.final.isEmpty() && (shown.final == QLatin1String("won")) != site.memberLeads)
        return QStringLiteral("shown ") + shown.final + QStringLiteral(" against the site's leader");
    return {};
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
        site.addAuction(n, endMs);
        if (k % 2 == 1)
            site.command({{QStringLiteral("cmd"), QStringLiteral("bid")},
                          {QStringLiteral("item"), n},
                          {QStringLiteral("bidder"), kRival},
                          {QStringLiteral("maxBid"), kRivalMax}});
        if (!kinds[kind].knob.isEmpty()) {
            QJsonObject knob = kinds[kind].knob;
            knob.insert(QStringLiteral("cmd"), QStringLiteral("knob"));
            knob.insert(QStringLiteral("item"), n);
            site.command(knob);
        }
        items.append(sandboxSnipe(home, n, QStringLiteral("Soak item ") + n, endMs, lead, kMember, kMyBid));
        dueMs[n] = endMs - qint64(lead) * 1000;
        kindOf[n] = kind;
    }
    items.Save_Auction_Items(false);

    home.engine.scheduler().start();
    const qint64 lastEndMs = firstEndMs + qint64((count - 1) / perSecond) * 1000;
    // Until every snipe has been placed or closed and every final result the program reads is in: a
    // placed bid, or a failed validation, waits for its results read after the end.
    const auto settled = [&] {
        if (home.clock.nowMs() < lastEndMs + 12000)
            return false;
        for (int i = 1; i <= items.ItemCount(); ++i) {
            const QString &s = items[i].BidStatus;
            if (items[i].BidSecs > 0 || s == SnipeStatus::PlacingBid || s == SnipeStatus::BidPlaced
                || s == SnipeStatus::ValidationFailed)
                return false;
        }
        return true;
    };
    // The program's own time-out (30 s) for a stalled answer, then one results read per scan.
    QCoro::waitFor(waitUntil(int(lastEndMs - home.clock.nowMs()) + 180000, settled));
    home.engine.scheduler().stop();

    std::map<QString, AtSite> atSite;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        AtSite &s = atSite[o.value(QLatin1String("item")).toString()];
        if (s.arrivalsUs.isEmpty())
            s.firstResult = o.value(QLatin1String("result")).toString();
        s.arrivalsUs.append(qint64(o.value(QLatin1String("arrivalUs")).toDouble()));
    }
    const QJsonArray auctions =
        site.command({{QStringLiteral("cmd"), QStringLiteral("auctions")}}).value(QLatin1String("auctions")).toArray();
    for (const QJsonValue &v : auctions) {
        const QJsonObject o = v.toObject();
        atSite[o.value(QLatin1String("item")).toString()].memberLeads =
            o.value(QLatin1String("highBidder")).toString().compare(kMember, Qt::CaseInsensitive) == 0;
    }
    const QStringList log = home.opLogLines();

    struct Tally
    {
        int snipes = 0, reached = 0, onTime = 0, misreported = 0, shownWon = 0, siteWon = 0;
    };
    const QByteArray detail = qgetenv("SOAK_DETAIL");
    int placeableCount = 0, onTime = 0, misreported = 0;
    std::map<int, Tally> byKind;
    for (const auto &[n, due] : dueMs) {
        const Fault &f = kinds[kindOf[n]];
        Tally &t = byKind[kindOf[n]];
        ++t.snipes;
        const AtSite &s = atSite[n];
        const Shown shown = shownOf(log, n);
        const QString wrong = misreport(s, shown);
        const bool timely = s.arrivalsUs.size() == 1 && s.arrivalsUs.first() >= due * 1000
                            && s.arrivalsUs.first() < (due + 1000) * 1000;
        t.reached += s.arrivalsUs.isEmpty() ? 0 : 1;
        t.shownWon += shown.final == QLatin1String("won") ? 1 : 0;
        t.siteWon += s.memberLeads ? 1 : 0;
        if (!wrong.isEmpty()) {
            ++misreported;
            ++t.misreported;
        }
        if (placeable(f)) {
            ++placeableCount;
            if (timely) {
                ++onTime;
                ++t.onTime;
            }
        }
        if (detail == "all" || (!detail.isEmpty() && ((placeable(f) && !timely) || !wrong.isEmpty()))) {
            QStringList lates;
            for (const qint64 at : s.arrivalsUs)
                lates << QString::number((at - due * 1000) / 1000);
            const QString why = !wrong.isEmpty()           ? wrong
                                : placeable(f) && !timely ? QStringLiteral("not on time")
                                                          : QStringLiteral("as shown");
            std::printf("%s (%s): %s; arrivals ms after due [%s], the site: \"%s\"%s; shown: %s%s \"%s\" %s\n",
                        qPrintable(n), f.name, qPrintable(why), qPrintable(lates.join(QLatin1Char(' '))),
                        qPrintable(s.firstResult), s.memberLeads ? ", member leads" : "",
                        shown.sent ? "sent" : "not sent", shown.closedUnsent ? " (closed)" : "",
                        qPrintable(shown.outcome), qPrintable(shown.final));
            for (const QString &line : log)
                if (line.contains(n))
                    std::printf("    %s\n", qPrintable(line));
        }
    }
    for (const auto &[kind, t] : byKind)
        std::printf("%-20s snipes %3d reached the site %3d placed on time %3d won (shown/site) %3d/%3d "
                    "misreported %3d%s\n",
                    kinds[kind].name, t.snipes, t.reached, t.onTime, t.shownWon, t.siteWon, t.misreported,
                    placeable(kinds[kind]) ? "" : " (not placeable)");
    std::printf("soak: snipes=%d placeable=%d placed_on_time=%d missed=%d misreported=%d\n", count, placeableCount,
                onTime, placeableCount - onTime, misreported);
    std::fflush(stdout);
    return placeableCount == onTime && misreported == 0 ? 0 : 1;
}

// Snipe timing: auctions on the simulated site (run as its own program) ending at staggered whole
// seconds, each sniped by the program's engine with its running scheduler, its bid thread and the real
// clock. From the site's list of placements, each placement's arrival minus its due moment (end - lead,
// wall clock).
//
// Beside it, the floor it is measured against (ideal_*): a minimal client (bench-snipe-client), a
// process of its own against a simulated site of its own (the same site program, so both arrivals are
// stamped by the same code). For a twin of each auction it opens a connection ahead, sleeps to the
// moment with clock_nanosleep and writes the program's own request: the bytes the bid thread holds for
// the snipe armed first, with the twin's item number and the key, uiid and session its own site issued
// (each of the same length), so its site takes the bid as the program's takes the program's. Its
// moments fall 500 ms after the program's, so neither wakes while the other writes, and neither site
// has the other's request before it.
//
// Percentiles are nearest-rank: with fewer than 100 snipes p99 is the largest of them.
//
// Usage: bench_snipe [count=100] [spacing_ms=1000] [lead_s=2] [per_moment=1]
// per_moment > 1 ends that many auctions at each moment.
#include "../tests/support/SandboxProcess.h"
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"

#include "common/Clock.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/BidThread.h"
#include "net/SiteHosts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Bench1");
// The minimal client's moments fall this long after the program's.
constexpr qint64 kIdealOffsetMs = 500;

// Nearest rank: the smallest value with at least p of them at or below it.
qint64 percentile(const std::vector<qint64> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t k = size_t(std::ceil(p * double(sorted.size()))) - 1;
    return sorted[std::min(k, sorted.size() - 1)];
}

double inMs(qint64 us)
{
    return double(us) / 1000.0;
}

struct Arrival
{
    qint64 atUs = 0;
    bool taken = false; // the site took the bid (it leads or was outbid), not merely received it
};

// Each item's first arrival at the site (a resent placement would arrive later).
std::map<QString, Arrival> firstArrivals(const QJsonArray &placements)
{
    std::map<QString, Arrival> first;
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        const QString n = o.value(QLatin1String("item")).toString();
        const qint64 at = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
        const QString result = o.value(QLatin1String("result")).toString();
        const auto found = first.find(n);
        if (found == first.end() || at < found->second.atUs)
            first[n] = {at, result == QLatin1String("high bidder") || result == QLatin1String("outbid")};
    }
    return first;
}

// Arrival minus due moment of each item of dueMs that arrived, sorted; early counts those before it,
// taken those the site took.
std::vector<qint64> lateness(const std::map<QString, Arrival> &arrivals, const std::map<QString, qint64> &dueMs,
                             int *early, int *taken)
{
    std::vector<qint64> lateUs;
    for (const auto &[n, a] : arrivals) {
        const auto due = dueMs.find(n);
        if (due == dueMs.end())
            continue;
        const qint64 late = a.atUs - due->second * 1000;
        if (late < 0)
            ++*early;
        if (a.taken)
            ++*taken;
        lateUs.push_back(late);
    }
    std::sort(lateUs.begin(), lateUs.end());
    return lateUs;
}

void printSpread(const char *what, const std::vector<qint64> &us)
{
    if (us.empty())
        return;
    std::printf("%s (us): min %lld p50 %lld p90 %lld p99 %lld max %lld\n", what,
                static_cast<long long>(us.front()), static_cast<long long>(percentile(us, 0.50)),
                static_cast<long long>(percentile(us, 0.90)), static_cast<long long>(percentile(us, 0.99)),
                static_cast<long long>(us.back()));
}

// The minimal client's own standing on its own site: a session and, for each twin, the key and uiid the
// site's validation issued. Plain HTTP from here, before any snipe is due.
class IdealSession
{
public:
    explicit IdealSession(SandboxProcess &site)
        : m_site(site)
    {
    }

    bool signIn()
    {
        QNetworkReply *reply = post(QStringLiteral("signin"),
                                    "MfcISAPICommand=SignInWelcome&userid=" + kMember.toLatin1() + "&pass="
                                        + QUrl::toPercentEncoding(kPassword),
                                    {});
        for (const auto &[name, value] : reply->rawHeaderPairs())
            if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
                for (const QByteArray &line : value.split('\n'))
                    if (line.startsWith("s="))
                        token = line.mid(2, line.indexOf(';') - 2);
        reply->deleteLater();
        return !token.isEmpty();
    }

    // The key and uiid of the twin's validation ("" when the site gave none).
    std::pair<QByteArray, QByteArray> validate(const QString &item, const QString &myBid, const QString &qty)
    {
        QNetworkReply *reply = post(QStringLiteral("bid"),
                                    BidValidation::validationForm(item, kMember, myBid, qty).toLatin1(),
                                    "s=" + token);
        const QString page = QString::fromLatin1(reply->readAll());
        reply->deleteLater();
        static const QRegularExpression key(QStringLiteral("name=key value=([^>\\s]+)"));
        static const QRegularExpression uiid(QStringLiteral("name=uiid value=([^>\\s]+)"));
        return {key.match(page).captured(1).toLatin1(), uiid.match(page).captured(1).toLatin1()};
    }

    QByteArray token; // the session cookie's value

private:
    QNetworkReply *post(const QString &host, const QByteArray &body, const QByteArray &cookie)
    {
        QNetworkRequest request(QUrl(m_site.url(host) + SiteHosts::BidPath));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        QNetworkReply *reply = m_nam.post(request, body);
        QCoro::waitFor(waitUntil(10000, [reply] { return reply->isFinished(); }));
        return reply;
    }

    SandboxProcess &m_site;
    QNetworkAccessManager m_nam;
};

// Replaces the one occurrence of from by to, of the same length, so the request's Content-Length holds.
bool replaceOnce(QByteArray &bytes, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = bytes.indexOf(from);
    if (from.isEmpty() || to.size() != from.size() || at < 0 || bytes.indexOf(from, at + 1) >= 0)
        return false;
    bytes.replace(at, from.size(), to);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 100;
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
    SandboxProcess idealSite;
    if (!site.start() || !idealSite.start())
        return 1;

    // The in-process site of the profile stays unstarted: the bids go to the site's own process.
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    useSandboxProcess(home, site, kMember, kPassword);
    idealSite.command({{QStringLiteral("cmd"), QStringLiteral("member")},
                       {QStringLiteral("id"), kMember},
                       {QStringLiteral("password"), kPassword}});
    Clock &clock = home.clock;
    ItemList &items = home.items;
    items.Load_Auction_Items();
    SnipeEngine &engine = home.engine;

    // Ends every spacing from 20 s on (time enough for the start on a busy machine); with a short lead
    // the first snipes are validated right at the start (the others a minute before their moment), so
    // what is measured is the placement alone.
    const qint64 firstEndMs = (clock.nowMs() / 1000 + 20) * 1000;
    const QString myBid = QStringLiteral("25.00"), qty = QStringLiteral("1");
    std::map<QString, qint64> dueMs;
    std::map<QString, qint64> idealDueMs; // the minimal client's twin auctions
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4600000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perMoment) * spacingMs;
        site.addAuction(n, endMs);
        AuctionItem r = sandboxSnipe(home, n, QStringLiteral("Bench item ") + n, endMs, lead, kMember, myBid);
        r.BidQty = qty;
        items.append(r);
        dueMs[n] = endMs - qint64(lead) * 1000;

        const QString twin = QString::number(4700000000LL + k);
        idealDueMs[twin] = dueMs[n] + kIdealOffsetMs;
        idealSite.addAuction(twin, idealDueMs[twin] + qint64(lead) * 1000);
    }
    items.Save_Auction_Items(false);

    // The minimal client's bids are validated on its site before anything is due, so its placements
    // carry a key and session of their own and are taken as the program's are.
    IdealSession ideal(idealSite);
    if (!ideal.signIn()) {
        std::fprintf(stderr, "snipe: the minimal client's site gave no session\n");
        return 1;
    }
    std::map<QString, std::pair<QByteArray, QByteArray>> idealKeys;
    for (const auto &[twin, due] : idealDueMs) {
        idealKeys[twin] = ideal.validate(twin, myBid, qty);
        if (idealKeys[twin].first.isEmpty()) {
            std::fprintf(stderr, "snipe: the minimal client's site issued no key for %s\n", qPrintable(twin));
            return 1;
        }
    }

    engine.scheduler().start();

    // The program's request for a snipe, as its bid thread holds it once armed: the first one armed.
    QString model; // its item number
    QByteArray request;
    const auto findArmed = [&] {
        const BidThread *t = engine.placement().bidThread();
        for (int i = 1; t && i <= items.ItemCount(); ++i) {
            const QString &n = std::as_const(items)[i].ItemNumber;
            request = t->request(n + QChar(0) + kMember); // BidPlacement's key of an armed bid
            if (!request.isEmpty()) {
                model = n;
                return true;
            }
        }
        return false;
    };
    QCoro::waitFor(waitUntil(qMax(0, int(dueMs.begin()->second - clock.nowMs()) - 1500), findArmed));
    if (model.isEmpty()) {
        std::fprintf(stderr, "snipe: no snipe was armed on the bid thread before the first moment\n");
        return 1;
    }
    // The values in it that are the program's own, read from the request itself: the record and the
    // jar may hold newer ones by now (each validation signs in, and the bid is armed again).
    const auto valueIn = [&request](const char *pattern) {
        return QRegularExpression(QLatin1String(pattern)).match(QString::fromLatin1(request)).captured(1).toLatin1();
    };
    const QByteArray modelBidKey = valueIn("[?&]key=([^&\\r]*)");
    const QByteArray modelBidUiid = valueIn("[?&]uiid=([^&\\r]*)");
    const QByteArray programToken = valueIn("\\r\\nCookie: (?:[^\\r]*; )?s=([^;\\r]+)");
    // When the bid thread handed each request to the system, on the wall clock: what of the arrival's
    // lateness is the program's own, and what the site's reading of it.
    std::map<QString, qint64> writtenUs;
    timespec wallNow{};
    clock_gettime(CLOCK_REALTIME, &wallNow);
    const qint64 wallMinusSteadyNs = qint64(wallNow.tv_sec) * 1'000'000'000 + wallNow.tv_nsec - BidThread::steadyNs();
    BidThread *bidThread = engine.placement().bidThread();
    QObject::connect(bidThread, &BidThread::handedOver, bidThread, [&](const QString &key, qint64 atNs) {
        writtenUs[key.section(QChar(0), 0, 0)] = (atNs + wallMinusSteadyNs) / 1000;
    });

    QTemporaryDir dir;
    QFile plan(dir.filePath(QStringLiteral("plan")));
    if (!dir.isValid() || !plan.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "snipe: cannot write the minimal client's plan\n");
        return 1;
    }
    std::vector<std::pair<qint64, QString>> idealOrder;
    for (const auto &[twin, due] : idealDueMs)
        idealOrder.emplace_back(due, twin);
    std::stable_sort(idealOrder.begin(), idealOrder.end());
    for (const auto &[due, twin] : idealOrder) {
        QByteArray bytes = request;
        if (!replaceOnce(bytes, "&item=" + model.toLatin1(), "&item=" + twin.toLatin1())
            || !replaceOnce(bytes, "&key=" + modelBidKey, "&key=" + idealKeys[twin].first)
            || !replaceOnce(bytes, "&uiid=" + modelBidUiid, "&uiid=" + idealKeys[twin].second)
            || !replaceOnce(bytes, "s=" + programToken, "s=" + ideal.token)) {
            std::fprintf(stderr, "snipe: the program's request does not carry its snipe's values once each, or its "
                                 "own site's differ in length:\n%s\n",
                         request.constData());
            return 1;
        }
        plan.write(QByteArray::number(due) + ' ' + QByteArray::number(bytes.size()) + '\n' + bytes);
    }
    plan.close();

    QProcess client;
    client.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-snipe-client"));
    client.setArguments({QString::number(QUrl(idealSite.url(QStringLiteral("bid"))).port()), plan.fileName()});
    client.setStandardOutputFile(dir.filePath(QStringLiteral("client.out")));
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start();
    if (!client.waitForStarted(5000)) {
        std::fprintf(stderr, "snipe: cannot start %s\n", qPrintable(client.program()));
        return 1;
    }

    const qint64 lastEndMs = firstEndMs + qint64((count - 1) / perMoment) * spacingMs;
    const auto allPlaced = [&] {
        for (int i = 1; i <= items.ItemCount(); ++i)
            if (items[i].BidSecs > 0)
                return false;
        return true;
    };
    QCoro::waitFor(waitUntil(int(lastEndMs - clock.nowMs()) + 15000, allPlaced));
    engine.scheduler().stop();
    client.waitForFinished(int(qMax(qint64(0), idealOrder.back().first - clock.nowMs())) + 15000);
    QFile clientOut(dir.filePath(QStringLiteral("client.out")));
    QByteArray clientLine;
    std::vector<qint64> idealWrittenUs;
    if (clientOut.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : clientOut.readAll().trimmed().split('\n')) {
            if (line.startsWith("written "))
                idealWrittenUs.push_back(line.mid(8).toLongLong());
            else
                clientLine = line;
        }
    }
    std::sort(idealWrittenUs.begin(), idealWrittenUs.end());

    const QJsonObject placementsCmd{{QStringLiteral("cmd"), QStringLiteral("placements")}};
    int early = 0, idealEarly = 0, taken = 0, idealTaken = 0;
    const std::vector<qint64> lateUs =
        lateness(firstArrivals(site.command(placementsCmd).value(QLatin1String("placements")).toArray()), dueMs,
                 &early, &taken);
    const std::vector<qint64> idealUs =
        lateness(firstArrivals(idealSite.command(placementsCmd).value(QLatin1String("placements")).toArray()),
                 idealDueMs, &idealEarly, &idealTaken);
    // Placed as the program shows it: the site's answer confirmed the bid.
    const QStringList log = home.opLogLines();
    int placed = 0;
    for (const auto &[n, due] : dueMs)
        placed += log.contains(PlacementText::placed(n)) ? 1 : 0;

    std::printf("auctions %d, %d ending every %d ms, lead %d s; placed %d, reached the site %zu (taken %d), "
                "before due %d\n",
                count, perMoment, spacingMs, lead, placed, lateUs.size(), taken, early);
    printSpread("program arrival - due", lateUs);
    std::map<QString, Arrival> written;
    for (const auto &[n, at] : writtenUs)
        written[n] = {at, false};
    int writtenEarly = 0, unused = 0;
    const std::vector<qint64> writtenLateUs = lateness(written, dueMs, &writtenEarly, &unused);
    printSpread("program written - due", writtenLateUs);
    std::printf("minimal client (its own process and site, %lld ms after each moment): %s; reached its site %zu "
                "(taken %d), before due %d\n",
                static_cast<long long>(kIdealOffsetMs), clientLine.isEmpty() ? "no report" : clientLine.constData(),
                idealUs.size(), idealTaken, idealEarly);
    printSpread("minimal client arrival - due", idealUs);
    printSpread("minimal client written - due", idealWrittenUs);
    if (lateUs.size() < 100 || idealUs.size() < 100)
        std::printf("fewer than 100 arrivals: p99 is the largest\n");
    const double p50 = inMs(percentile(lateUs, 0.50)), p99 = inMs(percentile(lateUs, 0.99));
    const double idealP50 = inMs(percentile(idealUs, 0.50)), idealP99 = inMs(percentile(idealUs, 0.99));
    if (idealP50 > 0 && idealP99 > 0)
        std::printf("program / minimal client: p50 %.2fx p99 %.2fx\n", p50 / idealP50, p99 / idealP99);
    std::printf("snipe: snipes=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f ideal_p50_ms=%.2f ideal_p99_ms=%.2f\n",
                lateUs.size(), p50, p99, lateUs.empty() ? 0.0 : inMs(lateUs.back()), idealP50, idealP99);
    std::fflush(stdout);
    return lateUs.size() == size_t(count) && idealUs.size() == size_t(count) ? 0 : 1;
}

// Clock sync error: the program's own clock synchronisation against the simulated site, its time page
// and its daytime server, with the site's clock off by a random amount within +-999 ms and a random
// round trip between 0 and 80 ms (half of it each way, the site's latency knob). The program clock
// starts each sync right (offset 0) against the system clock the site also runs on, so the error
// after a sync is exactly |program offset - site offset|; "worse" counts syncs that left it further off
// than before, "over_aim" those off by more than 60 ms plus half the round trip.
//
// The daytime server refuses a client that asks again within 4 s, as the public ones do, and the
// program keeps to that: with the one server each site has, a daytime sync takes three readings over
// about ten seconds (the program's span for a sync), and is less precise than one from the time page.
// To get through the syncs in minutes the work is spread over lanes that run side by side: each lane
// is a site of its own (its own process) and a program home of its own, and takes its share of both
// sources in turn. The lanes' programs share this process's main thread, as parts of one program
// would.
//
// Usage: bench_clock [syncs_per_source=100] [lanes=10] [seed=24]
// Last line: "clock: syncs=... median_ms=... p90_ms=... max_ms=... worse=... uncertainty_median_ms=... outside=..."
#include "../tests/support/Profile.h"
#include "../tests/support/SandboxProcess.h"

#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Wait.h"
#include "engine/ClockSync.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int DaytimeSpacingMs = 4000;

struct Job
{
    bool daytime;
    qint64 siteOffsetMs;
    int roundTripMs; // even: half of it each way
};

struct Result
{
    Job job{};
    qint64 beforeMs = 0;
    qint64 afterMs = 0;
    bool failed = false;
    bool unchanged = false;
    qint64 uncertaintyMs = -1; // as the sync's log line states it; -1 for a failed sync
    int readings = 0;
    double secs = 0;
};

struct Lane
{
    SandboxProcess site;
    Profile<Clock, RecordingPort<>> home;
    CookieJar jar{home.paths.system(QStringLiteral("ql2upsc.dat")), &home.clock};
    HttpExchange http{home.state, jar};
    ClockSync sync{home.state, &http, home.port};
    QNetworkAccessManager nam;
    int refused = 0;

    // A control command that leaves the main loop running for the other lanes.
    QCoro::Task<QJsonObject> command(QJsonObject cmd)
    {
        QNetworkRequest request(QUrl(site.url(QStringLiteral("control")) + QStringLiteral("/")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = nam.post(request, QJsonDocument(cmd).toJson(QJsonDocument::Compact));
        const auto finished = [reply] { return reply->isFinished(); };
        co_await waitUntil(10000, finished);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        co_return answer;
    }

    // The uncertainty the last sync's log line states, in milliseconds.
    qint64 loggedUncertaintyMs() const
    {
        static const QRegularExpression re(QStringLiteral(" - Uncertainty (\\d+)\\.(\\d{3}) Seconds"));
        const QStringList lines = home.opLogLines();
        const auto m = re.match(lines.isEmpty() ? QString() : lines.last());
        return m.hasMatch() ? m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong() : -1;
    }

    bool start()
    {
        if (!site.start())
            return false;
        const QString daytimePort = QString::number(site.url(QStringLiteral("daytime")).section(QLatin1Char(':'), -1).toInt());
        for (int i = 0; i < ClockSync::ServerCount; ++i)
            home.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime%1").arg(i),
                                   QStringLiteral("127.0.0.1:") + daytimePort);
        home.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("TimePage"), site.url(QStringLiteral("time")));
        return true;
    }

    QCoro::Task<> run(std::vector<Job> jobs, std::vector<Result> *results)
    {
        for (const Job &job : jobs) {
            QJsonObject knobs{{QStringLiteral("cmd"), job.daytime ? QStringLiteral("daytime") : QStringLiteral("timePage")},
                              {QStringLiteral("offsetMs"), double(job.siteOffsetMs)},
                              {QStringLiteral("latencyMs"), job.roundTripMs / 2}};
            if (job.daytime)
                knobs.insert(QStringLiteral("minSpacingMs"), DaytimeSpacingMs);
            const QJsonObject before = co_await command(knobs);
            home.settings.setValue(QStringLiteral("Options"), QStringLiteral("TimeSync"),
                                   job.daytime ? QStringLiteral("0") : QStringLiteral("1"));
            home.clock.setOffsetMs(0);

            QElapsedTimer took;
            took.start();
            co_await sync.SetSysClock();
            Result r;
            r.job = job;
            r.secs = took.elapsed() / 1000.0;

            QJsonObject counts;
            counts.insert(QStringLiteral("cmd"), knobs.value(QStringLiteral("cmd")));
            const QJsonObject after = co_await command(counts);
            const QString count = job.daytime ? QStringLiteral("connections") : QStringLiteral("fetches");
            r.readings = after.value(count).toInt() - before.value(count).toInt();
            if (job.daytime)
                refused = after.value(QStringLiteral("tooSoon")).toInt();
            r.beforeMs = qAbs(job.siteOffsetMs);
            r.afterMs = qAbs(home.clock.offsetMs() - job.siteOffsetMs);
            r.failed = home.port.statuses.last() == QLatin1String("Clock Set Failed......");
            r.unchanged = home.clock.offsetMs() == 0;
            if (!r.failed)
                r.uncertaintyMs = loggedUncertaintyMs();
            results->push_back(r);
        }
    }
};

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::max(1.0, std::ceil(p * double(v.size()))));
    return v[std::min(rank, v.size()) - 1];
}

// "median_ms=... p90_ms=... max_ms=... worse=... uncertainty_median_ms=... outside=..." of a set of
// results: the error after the sync, and the uncertainty the syncs that set the clock logged, with
// how many of them ended further off than that.
QByteArray figures(const std::vector<Result> &rs)
{
    std::vector<qint64> errors;
    std::vector<qint64> uncertainties;
    int worse = 0;
    int outside = 0;
    for (const Result &r : rs) {
        errors.push_back(r.afterMs);
        worse += r.afterMs > r.beforeMs;
        if (r.uncertaintyMs >= 0) {
            uncertainties.push_back(r.uncertaintyMs);
            outside += r.afterMs > r.uncertaintyMs;
        }
    }
    return QStringLiteral("syncs=%1 median_ms=%2 p90_ms=%3 max_ms=%4 worse=%5 uncertainty_median_ms=%6 outside=%7")
        .arg(rs.size())
        .arg(percentile(errors, 0.5))
        .arg(percentile(errors, 0.9))
        .arg(percentile(errors, 1.0))
        .arg(worse)
        .arg(percentile(uncertainties, 0.5))
        .arg(outside)
        .toLatin1();
}

void sourceLine(const char *name, const std::vector<Result> &all, bool daytime, int refused)
{
    std::vector<Result> rs;
    int overAim = 0, unchanged = 0, failed = 0, readings = 0;
    double secs = 0;
    qint64 worstOverAim = -100000;
    const Result *worst = nullptr;
    for (const Result &r : all) {
        if (r.job.daytime != daytime)
            continue;
        rs.push_back(r);
        if (!worst || r.afterMs > worst->afterMs)
            worst = &r;
        const qint64 aim = 60 + r.job.roundTripMs / 2;
        overAim += r.afterMs > aim;
        worstOverAim = std::max(worstOverAim, r.afterMs - aim);
        unchanged += r.unchanged;
        failed += r.failed;
        readings += r.readings;
        secs += r.secs;
    }
    const double n = std::max<double>(1, double(rs.size()));
    // The worst sync's site offset and round trip, as "offset/rtt" in ms.
    const QByteArray worstAt = worst ? QByteArray::number(worst->job.siteOffsetMs) + '/' + QByteArray::number(worst->job.roundTripMs)
                                     : QByteArray("-");
    std::printf("clock %s: %s over_aim=%d max_minus_aim_ms=%lld worst_at=%s unchanged=%d failed=%d readings_mean=%.1f "
                "secs_mean=%.1f%s\n",
                name, figures(rs).constData(), overAim, (long long)worstOverAim, worstAt.constData(), unchanged, failed,
                readings / n, secs / n, daytime ? qPrintable(QStringLiteral(" refused=%1").arg(refused)) : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int syncs = args.size() > 1 ? args[1].toInt() : 100;
    const int laneCount = args.size() > 2 ? args[2].toInt() : 10;
    const unsigned seed = args.size() > 3 ? args[3].toUInt() : 24;
    if (syncs < 1 || laneCount < 1) {
        std::fprintf(stderr, "usage: bench_clock [syncs_per_source>=1] [lanes>=1] [seed]\n");
        return 2;
    }

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(-999, 999);
    std::uniform_int_distribution<int> halfTrip(0, 40);
    std::vector<std::vector<Job>> jobs(static_cast<size_t>(laneCount));
    // Each lane takes the sources in turn, so a daytime sync's server has had its rest by the next.
    for (int k = 0; k < 2 * syncs; ++k)
        jobs[size_t(k / 2 % laneCount)].push_back({k % 2 == 1, offset(random), 2 * halfTrip(random)});

    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < laneCount; ++i) {
        lanes.push_back(std::make_unique<Lane>());
        if (!lanes.back()->start())
            return 1;
    }

    std::vector<Result> results;
    int finished = 0;
    for (int i = 0; i < laneCount; ++i)
        QCoro::connect(lanes[size_t(i)]->run(jobs[size_t(i)], &results), &app, [&finished] { ++finished; });
    QCoro::waitFor(waitUntil(-1, [&] { return finished == laneCount; }));

    int refused = 0;
    for (const auto &lane : lanes)
        refused += lane->refused;
    sourceLine("time page", results, false, 0);
    sourceLine("daytime", results, true, refused);
    std::printf("clock: %s\n", figures(results).constData());
    return 0;
}

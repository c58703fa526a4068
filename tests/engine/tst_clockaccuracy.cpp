#include "ClockSyncFixture.h"

#include "engine/ClockReadings.h"
#include "engine/DaytimeClient.h"
#include "support/RowShard.h"

#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

using sandbox::DaytimeServer;

namespace {

// The aim of the readings: they pin the source's second to about 20 ms plus one round trip, and the
// clock ends near the middle of that. Only readings at simulated moments are held to it (the extra
// 40 ms is what the rows below take off again); a sync in real time on a loaded machine may be sent
// late and widen its readings, so it is held to what it states, not to the aim.
qint64 aimMs(int roundTripMs)
{
    return 60 + roundTripMs / 2;
}

// One time source off by offsetMs, with latencyMs each way: a daytime server or the site's time page,
// the fixture's program pointed at it.
struct Source
{
    sandbox::Site site{sandbox::Site::Options{QHostAddress::LocalHost, 0, -1, false}};
    sandbox::TimePage page{site};
    std::unique_ptr<DaytimeServer> server;

    bool start(ClockSyncFixture &f, bool daytime, qint64 offsetMs, int latencyMs)
    {
        if (daytime) {
            server = startServer(DaytimeServer::Mode::Standard, offsetMs);
            if (!server)
                return false;
            server->setLatencyMs(latencyMs);
            f.setServers({server->port()});
            return true;
        }
        page.setClockOffsetMs(offsetMs);
        page.setLatencyMs(latencyMs);
        if (!site.start())
            return false;
        f.useTimePage(site);
        return true;
    }
    int readings() const { return server ? server->connections() : page.fetches(); }
};

// The site's answer to its fetch number `fetch` (counted from 2) comes heldMs after the fetch arrived,
// in place of the time page's own path.
void holdAnswer(sandbox::Site &site, int fetch, int heldMs)
{
    auto arrived = std::make_shared<int>(0);
    QObject::connect(&site, &sandbox::Site::requestArrived, &site, [&site, arrived, fetch, heldMs](int) {
        if (++*arrived != fetch - 1)
            return;
        sandbox::Knob held;
        held.host = QStringLiteral("time");
        held.delayMs = heldMs;
        held.times = 1;
        site.addKnob(held);
    });
}


// A path a sync's readings take: sendMs to the source and answerMs back; the answer to one reading may
// be held up heldMs more (a reading left out for its round trip, where a confirmation has to be taken
// again). Each reading may go out up to lateMs after the moment it was timed for (a loaded machine) and
// take up to jitterMs more each way: the readings then often run out unsettled, ending on one that
// still narrows what is left.
struct ReadingPath
{
    int sendMs;
    int answerMs;
    int heldMs;
    int lateMs;
    int jitterMs;
};

// Even, one way only (either way: the round trip can't tell them apart), with an answer held up, and
// the even and one-way paths again with readings sent late, then also wavering.
const ReadingPath readingPaths[] = {{1, 1, 0, 0, 0},    {20, 20, 0, 0, 0},   {0, 80, 0, 0, 0},  {80, 0, 0, 0, 0},
                                    {1, 1, 400, 0, 0},  {20, 20, 100, 0, 0}, {20, 20, 0, 30, 0}, {0, 80, 0, 30, 0},
                                    {80, 0, 0, 30, 0},  {20, 20, 0, 30, 40}, {0, 40, 0, 20, 60}, {40, 0, 0, 20, 60}};

struct SyncReadings
{
    ClockReadings readings;
    // The program-clock moment the source stamped the last reading at.
    qint64 lastStampedMs = 0;
};

// The readings a sync takes, as ClockSync takes them, of a source whose offset at reading n (counted
// from 1) is offsetAt(n): the first reading's stamp falls phaseMs into the source's second, and the
// answer to reading heldReading is held up. What the path adds wavers the same from run to run.
template<typename OffsetAt>
SyncReadings readAsASync(const ReadingPath &path, int phaseMs, int heldReading, OffsetAt offsetAt)
{
    // Up to most ms more for reading i, the same from run to run.
    const auto wavers = [&](int i, int factor, int most) { return (i * factor + phaseMs / 7) % (most + 1); };
    SyncReadings read;
    ClockReadings &readings = read.readings;
    qint64 now = 1'780'000'000'000 + phaseMs - offsetAt(1) - path.sendMs;
    do {
        const int i = readings.count();
        const qint64 sent = readings.nextSendMs(now) + wavers(i, 29, path.lateMs);
        const qint64 stamped = sent + path.sendMs + wavers(i, 37, path.jitterMs);
        const qint64 held = i + 1 == heldReading ? path.heldMs : 0;
        const qint64 received = stamped + path.answerMs + wavers(i, 53, path.jitterMs) + held;
        readings.add(sent, received, Clock::floorDiv(stamped + offsetAt(i + 1), 1000) * 1000);
        read.lastStampedMs = stamped;
        now = received + 3;
    } while (readings.count() < ClockReadings::MaxReadings && !readings.disagree() && !readings.settled());
    return read;
}

} // namespace

class TestClockAccuracy : public QObject
{
    Q_OBJECT
private slots:
    void readingsPinTheSecond_data();
    void readingsPinTheSecond();
    void readingsThroughAStep_data();
    void readingsThroughAStep();
    void readingsThroughTwoChanges_data();
    void readingsThroughTwoChanges();
    void unsettledReadingsOfTwoClocks_data();
    void unsettledReadingsOfTwoClocks();
    void syncWithinItsUncertainty_data();
    void syncWithinItsUncertainty();
    void syncThroughASiteClockStep_data();
    void syncThroughASiteClockStep();
    void slowSource_data();
    void slowSource();
    void inconsistentSiteFails_data();
    void inconsistentSiteFails();
    void daytimeSpacing();
    void daytimeServersInTurn();
};

void TestClockAccuracy::readingsPinTheSecond_data()
{
    // A source off by offsetMs, read over exchanges of roundTripMs that it stamps at stampAt percent
    // of the way through; one reading (slowReading) may take ten times as long; the source may advance
    // its time code (as the daytime servers do), so that its seconds begin before the whole second.
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<int>("roundTripMs");
    QTest::addColumn<int>("stampAt");
    QTest::addColumn<int>("slowReading");
    QTest::addColumn<int>("advanceMs");

    const qint64 offsets[] = {0, 1, -1, 30, -30, 250, 499, -499, 500, 501, -501, 999, -999, 1000, 4321, -7250};
    for (qint64 offset : offsets) {
        for (int rtt : {0, 40, 80, 400}) {
            for (int at : {0, 50, 100})
                QTest::addRow("%lld ms, rtt %d, stamped at %d%%", offset, rtt, at) << offset << rtt << at << -1 << 0;
        }
        QTest::addRow("%lld ms, rtt 30, third reading slow", offset) << offset << 30 << 50 << 2 << 0;
        QTest::addRow("%lld ms, rtt 40, advanced 50 ms", offset) << offset << 40 << 50 << -1 << 50;
    }
}

void TestClockAccuracy::readingsPinTheSecond()
{
    QFETCH(qint64, offsetMs);
    QFETCH(int, roundTripMs);
    QFETCH(int, stampAt);
    QFETCH(int, slowReading);
    QFETCH(int, advanceMs);

    ClockReadings readings;
    qint64 now = 1'780'000'000'123;
    do {
        const qint64 sent = readings.nextSendMs(now);
        QVERIFY(sent >= now);
        const int rtt = readings.count() == slowReading ? 10 * roundTripMs + 200 : roundTripMs;
        const qint64 stamped = sent + rtt * stampAt / 100;
        readings.add(sent, sent + rtt, Clock::floorDiv(stamped + offsetMs + advanceMs, 1000) * 1000 - advanceMs);
        now = sent + rtt + 3;

        // Every reading is true, so what they leave holds the offset, and no correction they
        // support puts the clock further off or further than the uncertainty stated.
        QVERIFY(!readings.disagree());
        QVERIFY2(readings.bounds().contains(offsetMs), qPrintable(QStringLiteral("%1..%2").arg(readings.bounds().lo).arg(readings.bounds().hi)));
        const qint64 c = readings.correction();
        QVERIFY(qAbs(offsetMs - c) <= qAbs(offsetMs));
        QVERIFY(qAbs(offsetMs - c) <= readings.uncertaintyAfter(c));
    } while (readings.count() < ClockReadings::MaxReadings && !readings.settled());

    // A reading that took long is left out, and costs the one it took: all of them are spent.
    if (slowReading >= 0)
        QVERIFY(!readings.kept(slowReading));
    else
        QVERIFY2(readings.settled(), qPrintable(QString::number(readings.bounds().width())));
    // Over the round trips the aim is for, wherever the source stamps its time, the clock ends within
    // the aim; nothing here is late, so within it less the allowance for load.
    const qint64 c = readings.correction();
    if (roundTripMs <= 80)
        QVERIFY2(qAbs(offsetMs - c) <= aimMs(roundTripMs) - 40,
                 qPrintable(QStringLiteral("off by %1 after %2 readings").arg(offsetMs - c).arg(readings.count())));
}

void TestClockAccuracy::readingsThroughAStep_data()
{
    // A source whose clock jumps stepMs after reading afterReading (any of them but the last the
    // readings may take), read over each of the paths; an answer held up is the first after the step.
    // The source's second's phase at the first reading puts that reading near the edge the step leaves
    // it by, where the readings after the step are clipped to that edge.
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<int>("afterReading");
    QTest::addColumn<int>("sendMs");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("jitterMs");
    QTest::addColumn<int>("phaseMs");

    for (const ReadingPath &path : readingPaths) {
        for (qint64 step : {60, -60, 300, -300, 700, -700}) {
            for (int after = 1; after < ClockReadings::MaxReadings; ++after) {
                for (int phase : {100, 500, 900})
                    QTest::addRow("step %lld ms after reading %d, path %d+%d ms, held %d ms, late %d ms, jitter %d ms, "
                                  "phase %d",
                                  step, after, path.sendMs, path.answerMs, path.heldMs, path.lateMs, path.jitterMs,
                                  phase)
                        << step << after << path.sendMs << path.answerMs << path.heldMs << path.lateMs << path.jitterMs
                        << phase;
            }
        }
    }
}

void TestClockAccuracy::readingsThroughAStep()
{
    QFETCH(qint64, stepMs);
    QFETCH(int, afterReading);
    QFETCH(int, sendMs);
    QFETCH(int, answerMs);
    QFETCH(int, heldMs);
    QFETCH(int, lateMs);
    QFETCH(int, jitterMs);
    QFETCH(int, phaseMs);

    const qint64 before = 1500;
    const ReadingPath path{sendMs, answerMs, heldMs, lateMs, jitterMs};
    // The source's offset at reading n (counted from 1) when it steps after reading `after`.
    const auto offsetAt = [&](int n, int after) { return n <= after ? before : before + stepMs; };
    const auto read = [&](int after) {
        return readAsASync(path, phaseMs, afterReading + 1, [&](int n) { return offsetAt(n, after); });
    };
    const SyncReadings taken = read(afterReading);
    const ClockReadings &readings = taken.readings;

    // Either the readings show that they can't all be true, or the clock ends within what is stated
    // to be left unknown of the source's clock as it stands at the last reading.
    if (readings.disagree())
        return;
    const qint64 c = readings.correction();
    const qint64 u = readings.uncertaintyAfter(c);
    const int n = readings.count();
    // Whether the last reading stated the second it would have stated had the source not stepped.
    const bool lastAsBefore = Clock::floorDiv(taken.lastStampedMs + offsetAt(n, afterReading), 1000)
        == Clock::floorDiv(taken.lastStampedMs + before, 1000);
    const QString settled = readings.settled() ? QStringLiteral("settled") : QStringLiteral("unsettled");
    const QString last = lastAsBefore ? QStringLiteral("last as before the step") : QStringLiteral("last moved");
    const QString result = QStringLiteral("%1 after %2 readings, %3: correction %4, uncertainty %5")
                               .arg(settled)
                               .arg(n)
                               .arg(last)
                               .arg(c)
                               .arg(u);
    // A step between the last two that leaves the last one stating the second the source would have
    // stated without it is the one no reading can show: the readings are a steady source's, and the
    // sync ends exactly as it would have, right about the source before the step.
    const bool betweenLastTwo = n - 1 == afterReading;
    if (betweenLastTwo && lastAsBefore) {
        const ClockReadings steady = read(ClockReadings::MaxReadings).readings;
        QCOMPARE(steady.count(), n);
        QCOMPARE(steady.correction(), c);
        QCOMPARE(steady.uncertaintyAfter(c), u);
    }
    const qint64 standing = betweenLastTwo && lastAsBefore ? before : offsetAt(n, afterReading);
    QVERIFY2(qAbs(standing - c) <= u, qPrintable(QStringLiteral("off by %1, ").arg(standing - c) + result));
    // One that moved it leaves the sync right about the source as it stood before the step too.
    if (betweenLastTwo)
        QVERIFY2(qAbs(before - c) <= u,
                 qPrintable(QStringLiteral("off the source before the step by %1, ").arg(before - c) + result));
}

void TestClockAccuracy::readingsThroughTwoChanges_data()
{
    // A source that changes clocks twice during the readings, by firstMs and then by secondMs: a clock
    // that steps twice, or (secondMs = -firstMs) a second host that answers for a while, read over each
    // of the paths; an answer held up is the first after the first change. Each row takes every pair
    // of readings the changes may follow and the phases of the source's second at the first reading.
    QTest::addColumn<qint64>("firstMs");
    QTest::addColumn<qint64>("secondMs");
    QTest::addColumn<int>("sendMs");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("jitterMs");

    const qint64 changes[] = {60, -60, 300, -300, 700, -700};
    for (const ReadingPath &path : readingPaths) {
        for (const qint64 first : changes) {
            for (const qint64 second : changes)
                QTest::addRow("%lld ms, then %lld ms, path %d+%d ms, held %d ms, late %d ms, jitter %d ms", first,
                              second, path.sendMs, path.answerMs, path.heldMs, path.lateMs, path.jitterMs)
                    << first << second << path.sendMs << path.answerMs << path.heldMs << path.lateMs << path.jitterMs;
        }
    }
}

void TestClockAccuracy::readingsThroughTwoChanges()
{
    QFETCH(qint64, firstMs);
    QFETCH(qint64, secondMs);
    QFETCH(int, sendMs);
    QFETCH(int, answerMs);
    QFETCH(int, heldMs);
    QFETCH(int, lateMs);
    QFETCH(int, jitterMs);

    const ReadingPath path{sendMs, answerMs, heldMs, lateMs, jitterMs};
    const qint64 clocks[] = {1500, 1500 + firstMs, 1500 + firstMs + secondMs};
    for (int first = 1; first < ClockReadings::MaxReadings - 1; ++first) {
        for (int second = first + 1; second < ClockReadings::MaxReadings; ++second) {
            // The source's clock at reading n (counted from 1): it changes after readings `first` and
            // `second`.
            const auto clockAt = [&](int n) { return n <= first ? 0 : n <= second ? 1 : 2; };
            for (int phase : {100, 300, 500, 700, 900}) {
                const ClockReadings readings =
                    readAsASync(path, phase, first + 1, [&](int n) { return clocks[clockAt(n)]; }).readings;
                // Either the readings show that they can't all be true, or the clock ends within what is
                // stated of one of the clocks the source had during them.
                if (readings.disagree())
                    continue;
                const qint64 c = readings.correction();
                const qint64 u = readings.uncertaintyAfter(c);
                const int had = clockAt(readings.count());
                const auto within = [&](qint64 clock) { return qAbs(clock - c) <= u; };
                const bool withinOne = std::any_of(clocks, clocks + had + 1, within);
                QVERIFY2(withinOne, qPrintable(QStringLiteral("changed after readings %1 and %2, phase %3: "
                                                              "%4 readings, correction %5, uncertainty %6")
                                                   .arg(first)
                                                   .arg(second)
                                                   .arg(phase)
                                                   .arg(readings.count())
                                                   .arg(c)
                                                   .arg(u)));
            }
        }
    }
}

void TestClockAccuracy::unsettledReadingsOfTwoClocks_data()
{
    // Readings taken as a sync takes them, of a source that had more than one clock during them, that
    // don't settle and still don't disagree. Moments are program-clock milliseconds from an even
    // second, the seconds those the source stated; clocksMs are the offsets the source had.
    QTest::addColumn<QList<qint64>>("sentMs");
    QTest::addColumn<int>("roundTripMs");
    QTest::addColumn<QList<qint64>>("secondsMs");
    QTest::addColumn<QList<qint64>>("clocksMs");

    // Ten readings, each sent up to 30 ms late, that run out unsettled; the source's clock stepped
    // between the last two, which moved the second the last one states.
    QTest::newRow("even path, 300 ms back")
        << QList<qint64>{-1294, -770, -510, -382, 572, 1547, 2533, 3524, 4517, 5512} << 10
        << QList<qint64>{0, 0, 0, 1000, 2000, 3000, 4000, 5000, 6000, 6000} << QList<qint64>{1500, 1200};
    QTest::newRow("one way, 300 ms ahead")
        << QList<qint64>{-1457, -954, -704, -550, 525, 1514, 2506, 3500, 4495, 5425} << 80
        << QList<qint64>{0, 0, 0, 0, 2000, 3000, 4000, 5000, 5000, 7000} << QList<qint64>{1500, 1800};
    // Two hosts 986 ms apart: the first answers the first reading and the last, the second those
    // between. The one pins only the lower edge of what is left, the other only the upper, and the
    // confirming pair is one of each, so the readings meet only in a sliver between the two clocks.
    QTest::newRow("two hosts, the second answering for a while")
        << QList<qint64>{55, 555, 805, 930, 993, 1024, 1040, 2030, 2065} << 2
        << QList<qint64>{-1000, -1000, -1000, -1000, -1000, -1000, -1000, 0, 1000} << QList<qint64>{-556, -1542};
}

void TestClockAccuracy::unsettledReadingsOfTwoClocks()
{
    QFETCH(QList<qint64>, sentMs);
    QFETCH(int, roundTripMs);
    QFETCH(QList<qint64>, secondsMs);
    QFETCH(QList<qint64>, clocksMs);

    constexpr qint64 base = 1'780'000'000'000;
    ClockReadings readings;
    for (int i = 0; i < sentMs.size(); ++i)
        readings.add(base + sentMs.at(i), base + sentMs.at(i) + roundTripMs, base + secondsMs.at(i));
    QVERIFY(!readings.settled());
    QVERIFY(!readings.disagree());

    // The readings can't tell which of its clocks the source has now: the clock ends within what is
    // stated of each.
    const qint64 c = readings.correction();
    const qint64 u = readings.uncertaintyAfter(c);
    for (const qint64 clock : clocksMs)
        QVERIFY2(qAbs(clock - c) <= u, qPrintable(QStringLiteral("off the source's clock %1 by %2, uncertainty %3")
                                                     .arg(clock)
                                                     .arg(clock - c)
                                                     .arg(u)));
}

void TestClockAccuracy::syncWithinItsUncertainty_data()
{
    QTest::addColumn<bool>("daytime");
    QTest::addColumn<qint64>("siteOffsetMs");
    QTest::addColumn<int>("roundTripMs"); // even: half of it each way

    // Around the tick and half a second on either side, where a single whole-second reading goes
    // furthest wrong, and a site seconds off.
    // Each row syncs for seconds in real time: the rows are dealt out over ctest entries.
    struct Row { qint64 offset; int rtt; };
    RowShard shard;
    const Row timePage[] = {{0, 0},      {30, 80},    {-30, 40},  {499, 20},  {-499, 80}, {501, 0},
                            {-501, 40},  {999, 80},   {-999, 0},  {4321, 40}, {-7250, 20}};
    for (const Row &r : timePage)
        if (shard.takes())
            QTest::addRow("time page, site %lld ms, rtt %d", r.offset, r.rtt) << false << r.offset << r.rtt;
    const Row daytime[] = {{0, 40}, {-30, 80}, {501, 20}, {-999, 0}, {-3600000, 40}};
    for (const Row &r : daytime)
        if (shard.takes())
            QTest::addRow("daytime, server %lld ms, rtt %d", r.offset, r.rtt) << true << r.offset << r.rtt;
}

void TestClockAccuracy::syncWithinItsUncertainty()
{
    QFETCH(bool, daytime);
    QFETCH(qint64, siteOffsetMs);
    QFETCH(int, roundTripMs);
    ClockSyncFixture f;
    Source source;
    QVERIFY(source.start(f, daytime, siteOffsetMs, roundTripMs / 2));

    QCoro::waitFor(f.sync.SetSysClock());

    // What the log says is left unknown is an honest bound, and the clock ends no further off than it
    // was.
    const qint64 error = qAbs(f.clock.offsetMs() - siteOffsetMs);
    QVERIFY2(error <= f.loggedUncertaintyMs(), qPrintable(QStringLiteral("off by %1 ms: ").arg(error) + f.log()));
    QVERIFY2(error <= qAbs(siteOffsetMs), qPrintable(QStringLiteral("off by %1 ms: ").arg(error) + f.log()));
    QVERIFY(source.readings() <= ClockReadings::MaxReadings);
    QVERIFY(f.ui.status().startsWith(QStringLiteral("Clock Set, ")));
    // A clock that is right stays exactly as it is.
    if (siteOffsetMs == 0) {
        QCOMPARE(f.clock.offsetMs(), qint64(0));
        QVERIFY2(f.log().contains(QStringLiteral(" - Unchanged, Within Uncertainty\r\n")), qPrintable(f.log()));
    }
    QVERIFY(!f.state.Downloading);
}

void TestClockAccuracy::syncThroughASiteClockStep_data()
{
    // The site's clock jumps stepMs after fetch afterFetch of a sync, over a path of sendMs to the site
    // and answerMs back; the answer to the fetch after the jump may come heldMs later (after the
    // eighth, that is the second confirming fetch: it falls short of its edge and is taken again). The
    // first fetch is timed so that the site's time falls near the end of its second for a jump ahead
    // (near its start for one back), where the jump leaves that fetch's interval. A sync may be held
    // to `fetches` readings (0: as many as it takes): one held to four runs out unsettled, as a sync
    // over a wavering path does, its last fetch one that still narrows what is left; with its first
    // fetch at phaseMs into the site's second, a jump before that last fetch changes the second it
    // states, and still meets the fetches before it.
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<int>("afterFetch");
    QTest::addColumn<int>("sendMs");
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("phaseMs");

    struct Row { qint64 step; int after; int send; int answer; int held; int fetches = 0; int phase = -1; };
    const Row rows[] = {{300, 1, 0, 0, 0},  {-300, 1, 0, 0, 0},  {700, 1, 0, 0, 0},   {-700, 1, 0, 0, 0},
                        {300, 2, 0, 0, 0},  {-300, 2, 0, 0, 0},  {700, 2, 0, 0, 0},   {-700, 2, 0, 0, 0},
                        {300, 1, 0, 80, 0}, {-700, 2, 0, 80, 0}, {300, 8, 0, 0, 400}, {300, 8, 0, 80, 100},
                        {300, 3, 0, 0, 0, 4, 560}};
    // Each row syncs for seconds in real time: the rows are dealt out over ctest entries.
    RowShard shard;
    for (const Row &r : rows) {
        const int phase = r.phase >= 0 ? r.phase : r.step > 0 ? 880 : 120;
        if (shard.takes())
            QTest::addRow("step %lld ms after fetch %d, path %d+%d ms, held %d ms, %d fetches, phase %d", r.step,
                          r.after, r.send, r.answer, r.held, r.fetches, phase)
                << r.step << r.after << r.send << r.answer << r.held << r.fetches << phase;
    }
}

void TestClockAccuracy::syncThroughASiteClockStep()
{
    QFETCH(qint64, stepMs);
    QFETCH(int, afterFetch);
    QFETCH(int, sendMs);
    QFETCH(int, answerMs);
    QFETCH(int, heldMs);
    QFETCH(int, fetches);
    QFETCH(int, phaseMs);
    constexpr qint64 beforeMs = 1500;
    TimeSite ts;
    QVERIFY(ts.start());
    QList<qint64> offsets(afterFetch, beforeMs);
    offsets.append(beforeMs + stepMs);
    ts.page.setClockOffsets(offsets);
    ts.page.setPathMs(sendMs, answerMs);
    // ... heldMs after the path would bring it.
    if (heldMs > 0)
        holdAnswer(ts.site, afterFetch + 1, sendMs + answerMs + heldMs);
    ClockSyncFixture f;
    f.useTimePage(ts.site);
    if (fetches > 0)
        f.sync.setMaxReadings(fetches);

    // The first fetch leaves when the site's clock stands phaseMs into its second, give or take the
    // time a fetch takes to go out.
    const qint64 now = f.clock.nowMs();
    const qint64 into = (now + beforeMs + sendMs) % 1000;
    QTest::qWait(int((phaseMs - into + 1000) % 1000));

    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(ts.page.fetches() <= ClockReadings::MaxReadings, qPrintable(f.log()));
    if (fetches > 0)
        QCOMPARE(ts.page.fetches(), fetches);
    QVERIFY(!f.state.Downloading);
    // Either the sync saw that the site's readings can't all be true and left the clock, or the clock
    // ends within the uncertainty it states of the site's clock as it now stands. A jump between the
    // last two fetches may leave the last stating the second it would have stated without it: no sync
    // can tell that from a jump just after it, and the clock may end within what it states of the
    // site's clock as it stood before the jump instead.
    if (f.ui.status() == QLatin1String("Clock Set Failed......")) {
        QVERIFY2(f.log().endsWith(QStringLiteral(" - Clock Set Failed - Readings Disagree\r\n")), qPrintable(f.log()));
        QCOMPARE(f.clock.offsetMs(), qint64(0));
        return;
    }
    QVERIFY2(f.ui.status().startsWith(QStringLiteral("Clock Set, ")), qPrintable(f.ui.status()));
    const qint64 error = qAbs(f.clock.offsetMs() - (beforeMs + stepMs));
    const qint64 errorBefore = qAbs(f.clock.offsetMs() - beforeMs);
    const bool betweenLastTwo = ts.page.fetches() == afterFetch + 1;
    QVERIFY2(error <= f.loggedUncertaintyMs() || (betweenLastTwo && errorBefore <= f.loggedUncertaintyMs()),
             qPrintable(QStringLiteral("off by %1 ms (%2 ms before the jump) after %3 fetches: ")
                            .arg(error)
                            .arg(errorBefore)
                            .arg(ts.page.fetches())
                        + f.log()));
}

void TestClockAccuracy::slowSource_data()
{
    // Over a round trip of 1.2 s a site 0.3 s off can't be told from a right one: the clock stays and
    // the log says so. Seconds off, the readings still show it, and the clock moves no further than
    // they support.
    QTest::addColumn<bool>("daytime");
    QTest::addColumn<qint64>("siteOffsetMs");
    QTest::addColumn<bool>("unchanged");

    QTest::newRow("time page, 0.3 s off") << false << qint64(300) << true;
    QTest::newRow("daytime, 0.3 s off") << true << qint64(-300) << true;
    QTest::newRow("time page, 5 s off") << false << qint64(5000) << false;
}

void TestClockAccuracy::slowSource()
{
    QFETCH(bool, daytime);
    QFETCH(qint64, siteOffsetMs);
    QFETCH(bool, unchanged);
    ClockSyncFixture f;
    Source source;
    QVERIFY(source.start(f, daytime, siteOffsetMs, 600));

    QCoro::waitFor(f.sync.SetSysClock());

    const qint64 error = qAbs(f.clock.offsetMs() - siteOffsetMs);
    QVERIFY2(error <= f.loggedUncertaintyMs(), qPrintable(f.log()));
    QVERIFY(error <= qAbs(siteOffsetMs));
    if (unchanged) {
        QCOMPARE(f.clock.offsetMs(), qint64(0));
        QCOMPARE(f.ui.status(), QStringLiteral("Clock Set, 0 Seconds Difference."));
        QVERIFY2(f.log().contains(QStringLiteral(" - Unchanged, Within Uncertainty\r\n")), qPrintable(f.log()));
    } else {
        QVERIFY(f.clock.offsetMs() != 0);
        QVERIFY2(!f.log().contains(QStringLiteral("Unchanged")), qPrintable(f.log()));
    }
}

void TestClockAccuracy::inconsistentSiteFails_data()
{
    // The site's clock at each fetch; it jumps at fetch jumpsAt, so its readings can't all be true. A
    // fetch that takes long (slowFetch, as on a loaded machine) is left out, and the next one shows it.
    QTest::addColumn<QList<qint64>>("siteOffsetsMs");
    QTest::addColumn<int>("jumpsAt");
    QTest::addColumn<int>("slowFetch");

    QTest::newRow("second reading 4 s apart") << QList<qint64>{5000, 9000} << 2 << 0;
    QTest::newRow("jumps 2 s at the fourth") << QList<qint64>{0, 0, 0, 2000} << 4 << 0;
    QTest::newRow("jumps 2 s at the fourth, which comes slowly") << QList<qint64>{0, 0, 0, 2000} << 4 << 4;
}

void TestClockAccuracy::inconsistentSiteFails()
{
    QFETCH(QList<qint64>, siteOffsetsMs);
    QFETCH(int, jumpsAt);
    QFETCH(int, slowFetch);
    TimeSite ts;
    QVERIFY(ts.start());
    ts.page.setClockOffsets(siteOffsetsMs);
    if (slowFetch > 0)
        holdAnswer(ts.site, slowFetch, 300);
    ClockSyncFixture f;
    f.clock.setOffsetMs(777);
    f.useTimePage(ts.site);

    QCoro::waitFor(f.sync.SetSysClock());

    // However many fetches it takes to see the jump (a slow one shows nothing), the sync fails.
    QVERIFY2(ts.page.fetches() >= jumpsAt && ts.page.fetches() <= ClockReadings::MaxReadings,
             qPrintable(QString::number(ts.page.fetches())));
    QCOMPARE(f.clock.offsetMs(), qint64(777));
    QCOMPARE(f.ui.status(), QStringLiteral("Clock Set Failed......"));
    QVERIFY2(f.log().endsWith(QStringLiteral(" - Clock Set Failed - Readings Disagree\r\n")), qPrintable(f.log()));
    QVERIFY(!f.state.Downloading);
}

void TestClockAccuracy::daytimeSpacing()
{
    // A server that refuses a client asking again within a second (the public ones: four), read twice
    // in a row: each reading waits its turn, within a run and from one run to the next, and the window
    // takes no input only while a query runs.
    constexpr int SpacingMs = 1000;
    auto server = startServer(DaytimeServer::Mode::Standard);
    QVERIFY(server);
    // Set as the site's control command sets it.
    server->command(QJsonObject{{QStringLiteral("offsetMs"), 250}, {QStringLiteral("minSpacingMs"), SpacingMs}});
    ClockSyncFixture f;
    f.sync.setDaytimeSpacingMs(SpacingMs);
    f.sync.setMaxReadings(2);
    f.setServers({server->port()});
    // The only server listed: the readings can't go to another in the meantime.
    for (int i = 1; i < ClockSync::ServerCount; ++i)
        f.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("Daytime") + QString::number(i), QString());

    QCoro::waitFor(f.sync.SetSysClock());
    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(server->tooSoon(), 0);
    QCOMPARE(server->connections(), 4);
    QCOMPARE(f.ui.queries, 4);
    QCOMPARE(f.ui.statuses.count(QStringLiteral("Retrieving NIST Time......Connecting to Server 0")), 4);
    for (int i = 0; i < f.ui.statuses.size(); ++i)
        QCOMPARE(f.ui.enabledAtStatus.at(i), f.ui.statuses.at(i).startsWith(QStringLiteral("Clock Set")));
    QVERIFY(f.ui.enabled);
    QVERIFY(f.ui.tickRunning);

    // Asked again at once, the server does refuse: the spacing above was kept, not left unchecked.
    const DaytimeReply again = QCoro::waitFor(DaytimeClient::query(QStringLiteral("127.0.0.1"), server->port(), 2000, f.clock));
    QCOMPARE(again.outcome, DaytimeReply::Failed);
    QCOMPARE(server->tooSoon(), 1);
}

void TestClockAccuracy::daytimeServersInTurn()
{
    // Three servers listed, the second one down: the readings after the first go to whichever server
    // may be asked soonest, none too soon, and the one that failed is not asked again.
    constexpr int SpacingMs = 1000;
    auto a = startServer(DaytimeServer::Mode::Standard, 250);
    auto b = startServer(DaytimeServer::Mode::Standard, 250);
    QVERIFY(a && b);
    a->setMinSpacingMs(SpacingMs);
    b->setMinSpacingMs(SpacingMs);
    ClockSyncFixture f;
    f.sync.setDaytimeSpacingMs(SpacingMs);
    f.sync.setMaxReadings(4);
    f.setServers({a->port(), DaytimeServer::closedPort(), b->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(a->tooSoon() + b->tooSoon(), 0);
    QCOMPARE(a->connections() + b->connections(), 4);
    QVERIFY(b->connections() >= 2);
    QCOMPARE(f.ui.statuses.count(QStringLiteral("Retrieving NIST Time......Connecting to Server 1")), 1);
    QVERIFY2(f.ui.status().startsWith(QStringLiteral("Clock Set, ")), qPrintable(f.log()));
    QVERIFY2(qAbs(f.clock.offsetMs() - 250) <= f.loggedUncertaintyMs(), qPrintable(f.log()));
}

QTEST_GUILESS_MAIN(TestClockAccuracy)
#include "tst_clockaccuracy.moc"

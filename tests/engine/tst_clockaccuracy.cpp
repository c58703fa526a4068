#include "ClockSyncFixture.h"

#include "engine/ClockReadings.h"
#include "engine/DaytimeClient.h"
#include "support/RowShard.h"

#include <QJsonObject>
#include <QTest>

using sandbox::DaytimeServer;

namespace {

// The aim after a sync: the readings pin the source's second to about 20 ms plus one round trip, and
// the clock ends near the middle of that. The extra 50 ms is for a loaded machine, where an exchange
// that runs late widens its reading and an aim that misses costs readings.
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

} // namespace

class TestClockAccuracy : public QObject
{
    Q_OBJECT
private slots:
    void readingsPinTheSecond_data();
    void readingsPinTheSecond();
    void syncWithinAim_data();
    void syncWithinAim();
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
    } while (readings.count() < ClockReadings::MaxReadings && !readings.narrowEnough());

    // A reading that took long is left out, and costs the one it took: all of them are spent.
    if (slowReading >= 0)
        QVERIFY(!readings.kept(slowReading));
    else
        QVERIFY2(readings.narrowEnough(), qPrintable(QString::number(readings.bounds().width())));
    // Over the round trips the aim is for, wherever the source stamps its time, the clock ends within
    // the aim; nothing here is late, so within it less the allowance for load.
    const qint64 c = readings.correction();
    if (roundTripMs <= 80)
        QVERIFY2(qAbs(offsetMs - c) <= aimMs(roundTripMs) - 40,
                 qPrintable(QStringLiteral("off by %1 after %2 readings").arg(offsetMs - c).arg(readings.count())));
}

void TestClockAccuracy::syncWithinAim_data()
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

void TestClockAccuracy::syncWithinAim()
{
    QFETCH(bool, daytime);
    QFETCH(qint64, siteOffsetMs);
    QFETCH(int, roundTripMs);
    ClockSyncFixture f;
    Source source;
    QVERIFY(source.start(f, daytime, siteOffsetMs, roundTripMs / 2));

    QCoro::waitFor(f.sync.SetSysClock());

    const qint64 error = qAbs(f.clock.offsetMs() - siteOffsetMs);
    QVERIFY2(error <= aimMs(roundTripMs), qPrintable(QStringLiteral("off by %1 ms: ").arg(error) + f.log()));
    // What the log says is left unknown is an honest bound.
    QVERIFY2(error <= f.loggedUncertaintyMs(), qPrintable(f.log()));
    QVERIFY(source.readings() <= ClockReadings::MaxReadings);
    QVERIFY(f.ui.status().startsWith(QStringLiteral("Clock Set, ")));
    // A clock that is right stays exactly as it is.
    if (siteOffsetMs == 0) {
        QCOMPARE(f.clock.offsetMs(), qint64(0));
        QVERIFY2(f.log().contains(QStringLiteral(" - Unchanged, Within Uncertainty\r\n")), qPrintable(f.log()));
    }
    QVERIFY(!f.state.Downloading);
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
    // The site's clock at each fetch; it jumps, so its readings can't all be true.
    QTest::addColumn<QList<qint64>>("siteOffsetsMs");
    QTest::addColumn<int>("fetches");

    QTest::newRow("second reading 4 s apart") << QList<qint64>{5000, 9000} << 2;
    QTest::newRow("jumps 2 s at the fourth") << QList<qint64>{0, 0, 0, 2000} << 4;
}

void TestClockAccuracy::inconsistentSiteFails()
{
    QFETCH(QList<qint64>, siteOffsetsMs);
    QFETCH(int, fetches);
    TimeSite ts;
    QVERIFY(ts.start());
    ts.page.setClockOffsets(siteOffsetsMs);
    ClockSyncFixture f;
    f.clock.setOffsetMs(777);
    f.useTimePage(ts.site);

    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(ts.page.fetches(), fetches);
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

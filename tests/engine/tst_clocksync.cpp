/*
 * Tests the clock-sync engine against local sandbox sources: a simulated daytime server, whose
 * behaviour (standard, split, silent, refused, delayed or custom reply) each test picks, and a
 * simulated time page site. The first group calls the parsers and formatters directly:
 * DaytimeClient::parse, TimePageReader::read, DaytimeServer::replyFor and ClockSync's text
 * helpers. The rest build a Fixture, point it at servers or the time page, and run SetSysClock to
 * completion with QCoro::waitFor. They then check the program clock's offset, the status lines the
 * UI recorded, the window's enabled and tick state, the log text and how many connections each
 * server saw. Offsets are compared with a tolerance, never exactly, because the sources give whole
 * seconds.
 */
#include "ClockSyncFixture.h"

#include "engine/DaytimeClient.h"
#include "engine/TimePageReader.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using sandbox::DaytimeServer;

namespace {

// These tests are about the texts, the sources' formats and failures, which one reading shows; one
// reading each keeps them short. What several readings make of a source is in tst_clockaccuracy.
struct Fixture : ClockSyncFixture
{
    // Limits each SetSysClock run to one reading, so a run asks one source once and the connection
    // and fetch counts below can be exact.
    Fixture() { sync.setMaxReadings(1); }
};

// Sources state whole seconds, so a correct reading lies within half a second of the true offset; a
// little more either way for scheduling.
bool offsetFits(qint64 measured, qint64 expected)
{
    // Example: for an expected 90000, any measured value from 89250 to 90750 passes and 90800
    // fails; 500 ms covers the whole-second rounding and 250 ms the scheduling.
    return qAbs(measured - expected) <= 750;
}

int statusSeconds(const QString &status)
{
    // Built once because it is static; the whole status must match, trailing full stop included.
    static const QRegularExpression re(QStringLiteral("^Clock Set, (\\d+) Seconds (Ahead|Behind|Difference)\\.$"));
    const auto m = re.match(status);
    if (!m.hasMatch())
        return -1;
    // Turns the status back into the signed value resultText was given, with Ahead negative and
    // Behind or Difference positive: "Clock Set, 3 Seconds Ahead." gives -3 and "Clock Set, 3600
    // Seconds Behind." gives 3600; any other text gives -1.
    return m.captured(1).toInt() * (m.captured(2) == QLatin1String("Ahead") ? -1 : 1);
}

} // namespace

// QtTest runs the slots in declaration order: text parsers and formatters first, then whole runs
// against the daytime server, then whole runs against the time page.
class TestClockSync : public QObject
{
    Q_OBJECT
private slots:
    void parseDaytimeReply_data();
    void parseDaytimeReply();
    void serverLine();
    void reportTexts();
    void numberFormats();
    void readTimePage_data();
    void readTimePage();

    void daytimeOffsets_data();
    void daytimeOffsets();
    void splitReply();
    void silentAndRefusedServers();
    void noServerAnswers_data();
    void noServerAnswers();
    void unreadableReplyEndsRun();
    void halfRoundTripCorrection();
    void correctionBeyondUncertainty_data();
    void correctionBeyondUncertainty();
    void detailedReport();
    void busyRefuses();

    void timePageOffsets_data();
    void timePageOffsets();
    void timePageHalfRoundTrip();
    void timePageMarkup();
    void timePageFailures_data();
    void timePageFailures();
};

void TestClockSync::parseDaytimeReply_data()
{
    // Each row is a raw reply and, when ok, the UTC time and whole milliseconds of advance parse
    // must yield; for failing rows only ok is compared.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<int>("msAdvance");

    QTest::newRow("nist") << QByteArray("\n60000 23-02-25 12:34:56 00 0 0  50.0 UTC(NIST) * \n") << true
                          << QDateTime(QDate(2023, 2, 25), QTime(12, 34, 56), Qt::UTC) << 50;
    // The advance field 586.9 yields 586: the fraction is cut off, not rounded.
    QTest::newRow("large advance") << QByteArray("\n55709 11-04-14 19:47:34 50 0 0 586.9 UTC(NIST) * \n") << true
                                   << QDateTime(QDate(2011, 4, 14), QTime(19, 47, 34), Qt::UTC) << 586;
    // A reply that ends right after the time still parses, with an advance of 0.
    QTest::newRow("no advance field") << QByteArray("\n60000 23-02-25 12:34:56") << true
                                      << QDateTime(QDate(2023, 2, 25), QTime(12, 34, 56), Qt::UTC) << 0;
    QTest::newRow("no dash") << QByteArray("Saturday, February 25, 2023 12:34:56-UTC\r\n") << false << QDateTime() << 0;
    QTest::newRow("cut inside the date") << QByteArray("\n60000 23-0") << false << QDateTime() << 0;
    // February 30 fails although every field has the right shape.
    QTest::newRow("impossible date") << QByteArray("\n60000 23-02-30 12:34:56 00 0 0  50.0 UTC(NIST) * \n") << false
                                     << QDateTime() << 0;
    QTest::newRow("letters in the time") << QByteArray("\n60000 23-02-25 12:3x:56 00 0 0  50.0 UTC(NIST) * \n")
                                         << false << QDateTime() << 0;
    QTest::newRow("empty") << QByteArray() << false << QDateTime() << 0;
}

void TestClockSync::parseDaytimeReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QDateTime, utc);
    QFETCH(int, msAdvance);
    const DaytimeTime t = DaytimeClient::parse(reply);
    QCOMPARE(t.ok, ok);
    if (ok) {
        QCOMPARE(t.utc, utc);
        QCOMPARE(t.msAdvance, msAdvance);
    }
}

void TestClockSync::serverLine()
{
    // The simulated server writes what the reader expects of the real ones, Modified Julian Date included,
    // with the time code advanced by msADV and cut to whole seconds.
    const qint64 ms = QDateTime(QDate(2023, 2, 25), QTime(12, 34, 56, 789), Qt::UTC).toMSecsSinceEpoch();
    // Worked: 12:34:56.789 plus 50 ms is 12:34:56.839, cut to :56; plus 250 ms is 12:34:57.039,
    // cut to :57. The advance is printed five wide, so " 50.0" carries one more space than
    // "250.0".
    QCOMPARE(DaytimeServer::replyFor(ms, 50.0), QByteArray("\n60000 23-02-25 12:34:56 00 0 0  50.0 UTC(NIST) * \n"));
    QCOMPARE(DaytimeServer::replyFor(ms, 250.0), QByteArray("\n60000 23-02-25 12:34:57 00 0 0 250.0 UTC(NIST) * \n"));
}

void TestClockSync::reportTexts()
{
    // Negative means the program clock is ahead of the source; -1, 0 and 1 all read as no
    // difference, so a one-second gap is never reported as such.
    QCOMPARE(ClockSync::resultText(-3), QStringLiteral("3 Seconds Ahead."));
    QCOMPARE(ClockSync::resultText(-2), QStringLiteral("2 Seconds Ahead."));
    QCOMPARE(ClockSync::resultText(-1), QStringLiteral("0 Seconds Difference."));
    QCOMPARE(ClockSync::resultText(0), QStringLiteral("0 Seconds Difference."));
    QCOMPARE(ClockSync::resultText(1), QStringLiteral("0 Seconds Difference."));
    QCOMPARE(ClockSync::resultText(3600), QStringLiteral("3600 Seconds Behind."));
}

void TestClockSync::numberFormats()
{
    const QString dot = QStringLiteral(".");
    // formatHashes rounds to at most two places and drops trailing zeros but keeps the separator:
    // 2.0 gives "2.", 0.004 rounds to "0." and 35.256 rounds up to "35,26" with the separator
    // passed in.
    QCOMPARE(ClockSync::formatHashes(1.52, dot), QStringLiteral("1.52"));
    QCOMPARE(ClockSync::formatHashes(1.5, dot), QStringLiteral("1.5"));
    QCOMPARE(ClockSync::formatHashes(2.0, dot), QStringLiteral("2."));
    QCOMPARE(ClockSync::formatHashes(0.004, dot), QStringLiteral("0."));
    QCOMPARE(ClockSync::formatHashes(35.256, QStringLiteral(",")), QStringLiteral("35,26"));
    // formatThousandths always shows three places; -0.0001 rounds to zero and comes out without a
    // minus sign.
    QCOMPARE(ClockSync::formatThousandths(-0.25, dot), QStringLiteral("-0.250"));
    QCOMPARE(ClockSync::formatThousandths(-0.0001, dot), QStringLiteral("0.000"));
    QCOMPARE(ClockSync::formatThousandths(3.0, QStringLiteral(",")), QStringLiteral("3,000"));
}

void TestClockSync::readTimePage_data()
{
    // daylight says whether the zone word was the summer one.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("utc");
    QTest::addColumn<bool>("daylight");

    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    // PST is eight hours behind UTC, so 14:23:05 becomes 22:23:05 the same day.
    QTest::newRow("standard time") << QStringLiteral("The official eBay Time is:\r\nTuesday, March 15, 2005 14:23:05 PST\r\n")
                                   << true << utc(2005, 3, 15, 22, 23, 5) << false;
    // Late evening in summer is the next morning in UTC.
    QTest::newRow("daylight time, next day") << QStringLiteral("Friday, July 1, 2005 23:30:10 PDT") << true
                                             << utc(2005, 7, 2, 6, 30, 10) << true;
    // A lower-case zone word is accepted; 20:00 PST on the last day of the year is 04:00 UTC on
    // the first day of the next.
    QTest::newRow("new year's eve") << QStringLiteral("Saturday, December 31, 2005 20:00:00 pst") << true
                                    << utc(2006, 1, 1, 4, 0, 0) << false;
    QTest::newRow("one-digit hour") << QStringLiteral("Tuesday, March 15, 2005 9:05:03 PST") << true
                                    << utc(2005, 3, 15, 17, 5, 3) << false;
    QTest::newRow("short month name") << QStringLiteral("Tue, Mar 15, 2005 14:23:05 PST") << true
                                      << utc(2005, 3, 15, 22, 23, 5) << false;
    // A zone word far from the time before it is passed over.
    QTest::newRow("far zone word skipped")
        << QStringLiteral("Built 01:02:03 on the server, all times PST.\r\nTuesday, March 15, 2005 14:23:05 PST")
        << true << utc(2005, 3, 15, 22, 23, 5) << false;
    // Each failing row drops one piece the reader needs: the zone word, the seconds, the comma
    // after the day, or the month name.
    QTest::newRow("no zone word") << QStringLiteral("Tuesday, March 15, 2005 14:23:05") << false << QDateTime() << false;
    QTest::newRow("one colon") << QStringLiteral("Tuesday, March 15, 2005 14:23 PST") << false << QDateTime() << false;
    QTest::newRow("no comma") << QStringLiteral("March 15 2005 14:23:05 PST") << false << QDateTime() << false;
    QTest::newRow("no month") << QStringLiteral("Tuesday, 15, 2005 14:23:05 PST") << false << QDateTime() << false;
    // An empty string fails rather than yielding a default time.
    QTest::newRow("empty page") << QString() << false << QDateTime() << false;
}

void TestClockSync::readTimePage()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QDateTime, utc);
    QFETCH(bool, daylight);
    // read takes plain text; how markup is turned into text is checked in timePageMarkup.
    const TimePageTime t = TimePageReader::read(text);
    QCOMPARE(t.ok, ok);
    if (ok) {
        QCOMPARE(t.utc, utc);
        QCOMPARE(t.daylight, daylight);
    }
}

void TestClockSync::daytimeOffsets_data()
{
    QTest::addColumn<qint64>("serverOffsetMs");
    QTest::addColumn<qint64>("programOffsetMs"); // where the program clock stood before

    // Rows cover a source ahead, one far behind, only the program clock off, and a program offset
    // that must be replaced rather than added to.
    QTest::newRow("server 90 s ahead") << qint64(90000) << qint64(0);
    QTest::newRow("server an hour behind") << qint64(-3600000) << qint64(0);
    QTest::newRow("program clock 3 s ahead") << qint64(0) << qint64(3000);
    QTest::newRow("earlier correction replaced") << qint64(-20000) << qint64(45000);
}

void TestClockSync::daytimeOffsets()
{
    QFETCH(qint64, serverOffsetMs);
    QFETCH(qint64, programOffsetMs);
    Fixture f;
    // The program clock is moved first so the run starts from a known offset.
    f.clock.setOffsetMs(programOffsetMs);
    auto server = startServer(DaytimeServer::Mode::Standard, serverOffsetMs);
    QVERIFY(server);
    f.setServers({server->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    // Whatever the starting offset, the run leaves the program clock at the server's offset.
    QVERIFY2(offsetFits(f.clock.offsetMs(), serverOffsetMs), qPrintable(QString::number(f.clock.offsetMs())));
    const int secs = statusSeconds(f.ui.status());
    // Signed seconds of the program clock against the server: server 0 and program 3000 gives -3,
    // shown as "3 Seconds Ahead."; -20000 and 45000 gives -65. Integer division cuts toward zero.
    const qint64 expected = (serverOffsetMs - programOffsetMs) / 1000;
    // One second of slack either way covers rounding, and a gap within a second may show as "0
    // Seconds Difference.".
    QVERIFY2(qAbs(secs - expected) <= 1 || (qAbs(expected) <= 1 && secs == 0), qPrintable(f.ui.status()));
    // The first status names server 0 and is shown with the window disabled; by the end the window
    // is enabled again, the tick runs and Downloading is cleared.
    QCOMPARE(f.ui.statuses.first(), QStringLiteral("Retrieving NIST Time......Connecting to Server 0"));
    QCOMPARE(f.ui.enabledAtStatus.first(), false);
    QVERIFY(f.ui.enabled);
    QVERIFY(f.ui.tickRunning);
    QVERIFY(!f.state.Downloading);

    const QString log = f.log();
    static const QRegularExpression logLine(QStringLiteral(" - NIST Clock Sync \\d+\\.\\d* - \\d+ Seconds (Ahead|Behind|Difference)\\.")
                                            + syncLogTail());
    // The log must hold one line naming the source, the result text and the tail the fixture
    // builds.
    QVERIFY2(log.contains(logLine), qPrintable(log));
}

void TestClockSync::splitReply()
{
    Fixture f;
    auto server = startServer(DaytimeServer::Mode::Split, 90000);
    QVERIFY(server);
    // The reply arrives in two parts 400 ms apart; the reading must still be right and use one
    // connection, so both parts are read as one reply.
    server->setSplitPauseMs(400);
    f.setServers({server->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(offsetFits(f.clock.offsetMs(), 90000), qPrintable(f.ui.status()));
    QCOMPARE(server->connections(), 1);
}

void TestClockSync::silentAndRefusedServers()
{
    // Server 0 refuses, server 1 stays silent, server 2 answers.
    Fixture f;
    // 600 ms per server keeps the wait on the silent one short.
    f.sync.setDaytimeWaitMs(600);
    auto silent = startServer(DaytimeServer::Mode::Silent);
    auto good = startServer(DaytimeServer::Mode::Standard, -3600000);
    QVERIFY(silent && good);
    // closedPort gives a port where nothing listens, so server 0's connection is refused.
    f.setServers({DaytimeServer::closedPort(), silent->port(), good->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(offsetFits(f.clock.offsetMs(), -3600000), qPrintable(f.ui.status()));
    QCOMPARE(f.ui.statuses.mid(0, 3), (QStringList{
        QStringLiteral("Retrieving NIST Time......Connecting to Server 0"),
        QStringLiteral("Retrieving NIST Time......Connecting to Server 1"),
        QStringLiteral("Retrieving NIST Time......Connecting to Server 2"),
    }));
    // Each server is tried once; the run moves on after the refusal and after the wait.
    QCOMPARE(silent->connections(), 1);
    QCOMPARE(good->connections(), 1);
}

void TestClockSync::noServerAnswers_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("all silent") << true;
    QTest::newRow("all refuse") << false;
}

void TestClockSync::noServerAnswers()
{
    QFETCH(bool, silent);
    Fixture f;
    // A short wait so every silent server times out quickly.
    f.sync.setDaytimeWaitMs(300);
    f.clock.setOffsetMs(1234);
    auto server = startServer(DaytimeServer::Mode::Silent);
    QVERIFY(server);
    QList<quint16> ports;
    // Every slot gets the same silent server or the same closed port, so the run tries ServerCount
    // times and none answers.
    for (int i = 0; i < ClockSync::ServerCount; ++i)
        ports << (silent ? server->port() : DaytimeServer::closedPort());
    f.setServers(ports);

    QElapsedTimer t;
    t.start();
    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(f.ui.status(), QStringLiteral("Clock Set Failed......"));
    // One "Connecting" status per server plus the final failure; index 6 naming server 6 shows the
    // servers are numbered from 0 in list order.
    QCOMPARE(f.ui.statuses.size(), ClockSync::ServerCount + 1);
    QCOMPARE(f.ui.statuses.at(6), QStringLiteral("Retrieving NIST Time......Connecting to Server 6"));
    QVERIFY(f.log().endsWith(QStringLiteral(" - Clock Set Failed\r\n")));
    // A failed run leaves the offset where it was and still restores the window, the tick and
    // Downloading.
    QCOMPARE(f.clock.offsetMs(), qint64(1234));
    QVERIFY(f.ui.enabled);
    QVERIFY(f.ui.tickRunning);
    QVERIFY(!f.state.Downloading);
    // Only the silent server can count connections; refused attempts never reach it.
    if (silent)
        QCOMPARE(server->connections(), ClockSync::ServerCount);
}

void TestClockSync::unreadableReplyEndsRun()
{
    // A reply that arrived but holds no date ends the run; the next server is not asked.
    Fixture f;
    auto garbled = startServer(DaytimeServer::Mode::Custom);
    auto good = startServer(DaytimeServer::Mode::Standard);
    QVERIFY(garbled && good);
    // This text has no dash-separated date, so parse fails as in the "no dash" row.
    garbled->setCustomReply("Saturday, February 25, 2023 12:34:56\r\n");
    f.setServers({garbled->port(), good->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(f.ui.status(), QStringLiteral("Clock Set Failed......"));
    // An unreadable reply is not treated like silence: no further server is contacted and the
    // offset stays 0.
    QCOMPARE(good->connections(), 0);
    QCOMPARE(f.clock.offsetMs(), qint64(0));
}

void TestClockSync::halfRoundTripCorrection()
{
    // 1.5 s each way: the time code is 1.5 s old when it arrives. Without the correction the reading
    // would come out at least a second low.
    Fixture f;
    // The wait must exceed the 3 s round trip, or the reply would be given up on as silence.
    f.sync.setDaytimeWaitMs(8000);
    auto server = startServer(DaytimeServer::Mode::Standard, 90000);
    QVERIFY(server);
    // 1500 ms each way; the run is expected to add half the measured round trip to the time code.
    server->setLatencyMs(1500);
    f.setServers({server->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(offsetFits(f.clock.offsetMs(), 90000), qPrintable(QString::number(f.clock.offsetMs())));
    // The 3 s round trip stays in what the reading leaves unknown.
    QVERIFY2(f.loggedUncertaintyMs() >= 1500, qPrintable(f.log()));
}

void TestClockSync::correctionBeyondUncertainty_data()
{
    // A source in whole seconds can't tell a clock that is already right from one up to half a second
    // off: such a reading leaves the clock alone; a larger difference is taken.
    QTest::addColumn<bool>("timePage");
    QTest::addColumn<qint64>("programOffsetMs");
    QTest::addColumn<bool>("applied");

    // Each source is paired with a program clock that is either right or 1.5 s ahead.
    QTest::newRow("daytime, clocks agree: kept") << false << qint64(0) << false;
    QTest::newRow("time page, clocks agree: kept") << true << qint64(0) << false;
    QTest::newRow("daytime, program 1.5 s ahead: applied") << false << qint64(1500) << true;
    QTest::newRow("time page, program 1.5 s ahead: applied") << true << qint64(1500) << true;
}

void TestClockSync::correctionBeyondUncertainty()
{
    QFETCH(bool, timePage);
    QFETCH(qint64, programOffsetMs);
    QFETCH(bool, applied);
    TimeSite ts;
    std::unique_ptr<DaytimeServer> server;
    Fixture f;
    // At 0 the reading lands within half a second and the clock is kept; at 1500 the gap exceeds
    // that and the correction is applied.
    f.clock.setOffsetMs(programOffsetMs);
    if (timePage) {
        QVERIFY(ts.start());
        f.useTimePage(ts.site);
    } else {
        server = startServer(DaytimeServer::Mode::Standard);
        QVERIFY(server);
        f.setServers({server->port()});
    }

    QCoro::waitFor(f.sync.SetSysClock());

    if (applied)
        QVERIFY2(offsetFits(f.clock.offsetMs(), 0), qPrintable(QString::number(f.clock.offsetMs())));
    else
        QCOMPARE(f.clock.offsetMs(), programOffsetMs);
    if (!applied)
        QCOMPARE(f.ui.status(), QStringLiteral("Clock Set, 0 Seconds Difference."));
    const QString log = f.log();
    static const QRegularExpression line(QStringLiteral("Clock Sync \\d+\\.\\d* - \\d+ Seconds [A-Za-z]+\\.") + syncLogTail());
    const auto m = line.match(log);
    QVERIFY2(m.hasMatch(), qPrintable(log));
    // The first group of the log pattern comes from syncLogTail; it must be empty exactly when the
    // correction was applied.
    QCOMPARE(m.captured(1).isEmpty(), applied);
}

void TestClockSync::detailedReport()
{
    // Shift and Ctrl held: the status and the log show the server and the program clock's lead.
    Fixture f;
    f.ui.shift = 3;
    f.clock.setOffsetMs(10000);
    auto server = startServer(DaytimeServer::Mode::Standard);
    QVERIFY(server);
    // Server 0 is refused, so the report must name server 1.
    f.setServers({DaytimeServer::closedPort(), server->port()});

    QCoro::waitFor(f.sync.SetSysClock());

    static const QRegularExpression re(QStringLiteral("^NIST Clock Sync \\d+\\.\\d* - Time Server 1 - Change (-?\\d+\\.\\d{3})$"));
    const auto m = re.match(f.ui.status());
    QVERIFY2(m.hasMatch(), qPrintable(f.ui.status()));
    const double change = m.captured(1).toDouble();
    // The program clock is 10 s ahead of a source on true time, so the change reads about 10.000,
    // within the same 0.75 s as offsetFits.
    QVERIFY2(change >= 9.25 && change <= 10.75, qPrintable(m.captured(1)));
    // The log line repeats the status text and adds the program clock offset.
    QVERIFY(f.log().contains(QStringLiteral(" - ") + f.ui.status() + QStringLiteral(" - Program Clock Offset ")));
}

void TestClockSync::busyRefuses()
{
    Fixture f;
    auto server = startServer(DaytimeServer::Mode::Standard, 90000);
    QVERIFY(server);
    f.setServers({server->port()});
    // Downloading is set before the run; the run must refuse at once, leave the flag set, and
    // touch neither the server nor the clock.
    f.state.Downloading = true;

    QCoro::waitFor(f.sync.SetSysClock());

    QCOMPARE(f.ui.statuses, QStringList{QStringLiteral("Busy, Download In Progress....")});
    QVERIFY(f.state.Downloading);
    QCOMPARE(server->connections(), 0);
    QCOMPARE(f.clock.offsetMs(), qint64(0));
}

void TestClockSync::timePageOffsets_data()
{
    QTest::addColumn<qint64>("siteOffsetMs");
    QTest::addColumn<int>("zone"); // -1 by the season's rules, 0 PST, 1 PDT

    // With zone -1 the site picks PST or PDT for the date; the two hour-behind rows check the
    // offset comes out the same whichever word the page shows.
    QTest::newRow("site 90 s ahead") << qint64(90000) << -1;
    QTest::newRow("site an hour behind, PST") << qint64(-3600000) << 0;
    QTest::newRow("site an hour behind, PDT") << qint64(-3600000) << 1;
    QTest::newRow("site 10 s behind") << qint64(-10000) << -1;
}

void TestClockSync::timePageOffsets()
{
    QFETCH(qint64, siteOffsetMs);
    QFETCH(int, zone);
    TimeSite ts;
    QVERIFY(ts.start());
    // Set through the control command, as a separate sandbox process is.
    const QJsonObject answer = ts.site.command(QJsonObject{
        {QStringLiteral("cmd"), QStringLiteral("timePage")},
        {QStringLiteral("offsetMs"), double(siteOffsetMs)},
        {QStringLiteral("zone"), zone < 0 ? QString() : zone == 1 ? QStringLiteral("PDT") : QStringLiteral("PST")},
    });
    QVERIFY(answer.value(QStringLiteral("ok")).toBool());
    Fixture f;
    f.useTimePage(ts.site);

    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(offsetFits(f.clock.offsetMs(), siteOffsetMs), qPrintable(QString::number(f.clock.offsetMs())));
    // Unlike the daytime path, the first status is shown with the window still enabled.
    QCOMPARE(f.ui.statuses.first(), QStringLiteral("Retrieving eBay Time Information......"));
    // The page is read while the window goes on working.
    QCOMPARE(f.ui.enabledAtStatus.first(), true);
    const int secs = statusSeconds(f.ui.status());
    // Example: -10000 / 1000 is -10, "10 Seconds Ahead."; every row is at least 10 s off, so the
    // log pattern leaves out Difference.
    QVERIFY2(qAbs(secs - siteOffsetMs / 1000) <= 1, qPrintable(f.ui.status()));
    static const QRegularExpression logLine(QStringLiteral(" - eBay Clock Sync \\d+\\.\\d* - \\d+ Seconds (Ahead|Behind)\\.")
                                            + syncLogTail());
    QVERIFY2(f.log().contains(logLine), qPrintable(f.log()));
    QVERIFY(!f.state.Downloading);
}

void TestClockSync::timePageHalfRoundTrip()
{
    // 1.5 s each way; without the correction the reading would be at least a second low.
    TimeSite ts;
    QVERIFY(ts.start());
    // Page clock 20 s behind, 1.5 s latency each way.
    ts.page.setClockOffsetMs(-20000);
    ts.page.setLatencyMs(1500);
    Fixture f;
    f.useTimePage(ts.site);

    QCoro::waitFor(f.sync.SetSysClock());

    // The page is fetched once: one reading, no retry after a slow answer.
    QCOMPARE(ts.page.fetches(), 1);
    QVERIFY2(offsetFits(f.clock.offsetMs(), -20000), qPrintable(QString::number(f.clock.offsetMs())));
}

void TestClockSync::timePageMarkup()
{
    // The page is read as the text a browser shows, not as markup: tags between the time and its zone
    // word don't part them.
    TimeSite ts;
    QVERIFY(ts.start());
    // The time and its zone word are parted by tags and a line break, so only the rendered text
    // puts them side by side.
    ts.page.setCustomBody("<html><body><p>The official eBay Time is:</p>\r\n<p>Tuesday, March 15, 2005\r\n"
                          "<b>14:23:05</b> <font color=\"red\">PST</font></p></body></html>");
    Fixture f;
    f.useTimePage(ts.site);

    // 14:23:05 PST is 22:23:05 UTC; the added 500 ms puts the expected value in the middle of that
    // whole second.
    const qint64 pageMs = QDateTime(QDate(2005, 3, 15), QTime(22, 23, 5, 500), Qt::UTC).toMSecsSinceEpoch();
    // The offset the run should reach is the page time minus the program clock before the run,
    // which starts at offset 0.
    const qint64 before = f.clock.nowMs();
    QCoro::waitFor(f.sync.SetSysClock());

    QVERIFY2(offsetFits(f.clock.offsetMs(), pageMs - before), qPrintable(f.ui.status()));
}

void TestClockSync::timePageFailures_data()
{
    QTest::addColumn<QByteArray>("body"); // empty: no site at all
    QTest::newRow("no time on the page") << QByteArray("<html><body>The official eBay Time is: unknown PST</body></html>");
    QTest::newRow("no zone word") << QByteArray("<html><body>Tuesday, March 15, 2005 14:23:05</body></html>");
    QTest::newRow("site unreachable") << QByteArray();
}

void TestClockSync::timePageFailures()
{
    QFETCH(QByteArray, body);
    TimeSite ts;
    QVERIFY(ts.start());
    ts.page.setCustomBody(body);
    Fixture f;
    // A short retry delay keeps the unreachable case's retries brief.
    f.http.setRetryDelayMs(50);
    // A distinct starting offset shows the failure leaves it untouched.
    f.clock.setOffsetMs(777);
    f.useTimePage(ts.site);
    // The empty row points the time page host at a closed port instead of serving an empty body.
    if (body.isEmpty())
        f.settings.setValue(QStringLiteral("Hosts"), QStringLiteral("TimePage"),
                            QStringLiteral("http://127.0.0.1:") + QString::number(DaytimeServer::closedPort()));

    QCoro::waitFor(f.sync.SetSysClock());

    // Every row ends with exactly two statuses: retrieving, then failure.
    QCOMPARE(f.ui.statuses, (QStringList{QStringLiteral("Retrieving eBay Time Information......"),
                                         QStringLiteral("Clock Set Failed......")}));
    QVERIFY(f.log().endsWith(QStringLiteral(" - Clock Set Failed\r\n")));
    QCOMPARE(f.clock.offsetMs(), qint64(777));
    QVERIFY(!f.state.Downloading);
}

QTEST_GUILESS_MAIN(TestClockSync)
#include "tst_clocksync.moc"

/*
 * Tests of the auto dial. Each test builds a program home whose engine runs over a manual clock,
 * adds items marked for the dial and sets the clock to a number of seconds before an item's end.
 * It then runs one scheduler scan, whose dial phase warns, dials through a fake connection manager
 * and arms the hang-up. The dialler's and the hang-up's timer handlers are called by hand, one
 * tick per call. The tests check the statuses, sounds, log lines, phone pictures and backend calls
 * that result. The dial type in the settings picks the path: 0 uses the default connection, 1 a
 * dial-up entry, 2 opens the home page, and 3 plays a macro file written as little-endian int32
 * records.
 */
#include "support/SiteProfile.h"
#include "support/WithEngine.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "dialup/DialingMacro.h"
#include "dialup/FakeDialBackend.h"
#include "engine/AutoDial.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <ctime>

namespace {

// kItem is the item most tests dial for; kLater ends later, to show what a second dial time does
// while the first connection is up.
const QString kItem = QStringLiteral("4512345678");
const QString kLater = QStringLiteral("4598765432");

// Stands in for the macro player. It plays nothing; it records each macro it is given and whether
// the window was visible at that moment.
struct Player : MacroPlayer
{
    // Left null, the visibility check below yields false.
    RecordingGridHost *window = nullptr;
    QList<ConnectMacro> played;
    bool windowShownWhilePlaying = false;
    QCoro::Task<> PlayMacro(const ConnectMacro &macro) override
    {
        played.append(macro);
        windowShownWhilePlaying = window && window->visible;
        co_return;
    }
};

// A program home with the engine over a manual clock; the dial runs on a fake connection manager and
// the dialler's timers are driven by hand.
struct Fixture : WithEngine<WithItems<SiteProfile<ManualClock, RecordingGridHost>>>
{
    // hooks and window are two names for the one port, used as a recorder of statuses and sounds
    // or as the window.
    RecordingGridHost &hooks = port;
    RecordingGridHost &window = port;
    AutoDial &dial = engine.autoDial();
    // Counts default-connection dials, entry dials with their parameters, hang-ups and open
    // connections, and answers with the results each test queues.
    FakeDialBackend backend;
    // AutoDial::Phone values stored as ints, so tests compare them as plain numbers.
    QList<int> phones; // the connection pictures shown, in order
    // The base is built first, so this reads the clock after it is set to 2026-03-02 15:00 UTC.
    const qint64 startMs = clock.nowMs();

    Fixture()
        : WithEngine(QDateTime(QDate(2026, 3, 2), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch())
    {
        // These decide the text form of EndTime that addItem writes and the scan reads back.
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
        // The entry name shows in the "Dialing MyISP" log lines and in the dial parameters.
        settings.setValue(QStringLiteral("DUN"), QStringLiteral("ConName"), QStringLiteral("MyISP"));
        // A two-second retry wait shows up as two redial countdown ticks in redialCountdown.
        settings.setValue(QStringLiteral("Options"), QStringLiteral("RetryDialTime"), QStringLiteral("2"));
        // Loads the stored list first, so appends go onto what the profile holds.
        items.Load_Auction_Items();
        dial.setBackend(&backend);
        // Records every picture change, in order.
        QObject::connect(&dial, &AutoDial::phoneChanged, &dial,
                         [this](AutoDial::Phone image) { phones.append(int(image)); });
        // The tests tick the dialler and the hang-up themselves.
        dial.setTickMs(3600 * 1000);
        // Zero settle and pause times keep hang-ups and redials from waiting on real time.
        dial.setHangupSettleMs(0);
        dial.setRedialPauseMs(0);
    }

    // An item ending endsIn seconds after the start, marked for the dial.
    void addItem(const QString &n, qint64 endsIn, qint16 autoDial = 1)
    {
        // Only the fields the dial phase reads are set. AutoDialFlag 1 marks the item for a dial.
        AuctionItem r;
        r.ItemNumber = n;
        r.Title = QStringLiteral("Sandbox item");
        r.ItemUserID = QStringLiteral("bob");
        // With TZ set to UTC, endsIn 1000 gives 15:16:40 on 3/2/2026 in the M/d/yyyy format.
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(startMs + endsIn * 1000), state.ShortDateFmt,
                                      state.HourFormat);
        r.AutoDialFlag = autoDial;
        r.BidQty = QStringLiteral("1");
        items.append(r);
    }
    // The clock at secs before the end of an item ending endsIn after the start.
    void at(qint64 endsIn, qint64 secs) { clock.setMs(startMs + (endsIn - secs) * 1000); }
    // One pass of the scheduler's timer handler, which holds the dial phase.
    void scan() { engine.scheduler().ScanItems_Timer(); }
    // Uses indexOf as the list index; storedFlag treats 0 as not found.
    AuctionItem &item(const QString &n = kItem) { return items[items.indexOf(n)]; }
    qint16 storedFlag(const QString &n = kItem)
    {
        // Writes pending saves first, so a second list loaded from disk sees the flag the program
        // stored.
        items.flushSaves();
        ItemList reread(&state);
        reread.Load_Auction_Items();
        const int i = reread.indexOf(n);
        // -1 tells a missing item apart from a cleared flag of 0.
        return i ? reread[i].AutoDialFlag : -1;
    }
    // Runs the dialler's ticks until it stops asking for more (at most limit ticks).
    int runDialler(int limit = 100)
    {
        int ticks = 0;
        // The limit stops a dialler that never goes idle from hanging the test.
        while (dial.syncAutoDialActive() && ticks < limit) {
            QCoro::waitFor(dial.SyncAutoDial_Timer());
            ++ticks;
        }
        return ticks;
    }
};

// Writes each record's int32 fields as 4 little-endian bytes, all back to back. {2,0,0,0,0}
// becomes 02 00 00 00 followed by 16 zero bytes. The tests use the first record as the header,
// with the event count in its first field.
void writeMacro(const QString &path, const QList<QList<qint32>> &records)
{
    QByteArray bytes;
    for (const QList<qint32> &r : records)
        for (const qint32 v : r) {
            char b[4];
            qToLittleEndian(v, b);
            bytes.append(b, 4);
        }
    QFile f(path);
    // QVERIFY here returns only from this helper, so the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestAutoDial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With local time equal to UTC, end-time texts and clock milliseconds agree; tzset makes
        // the C library take the new TZ at once.
        qputenv("TZ", "UTC");
        tzset();
        // The English US locale fixes the month names and number forms in texts.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The countdown before the dial, then the default connection opened at ConnectTime minutes
    // before the end, with the hang-up armed for HangupTime minutes after it.
    void defaultConnection_data()
    {
        // The result the fake backend gives for the default-connection dial.
        QTest::addColumn<bool>("up");
        QTest::newRow("connected") << true;
        QTest::newRow("failed") << false;
    }
    void defaultConnection()
    {
        QFETCH(bool, up);
        Fixture f;
        f.backend.setAutodialResult(up);
        f.addItem(kItem, 1000);

        f.at(1000, 331);
        f.scan();
        // 331 seconds before the end is outside the 30-second warning that precedes the dial at
        // 300 seconds.
        QVERIFY(f.hooks.statuses.isEmpty());

        f.at(1000, 330);
        f.scan();
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Warning! Auto Dial will occur in 30 Seconds!"));
        // The sound plays once, at the first warning; the later warning at 301 seconds adds none.
        QCOMPARE(f.hooks.sounds, QStringList{QStringLiteral("Generalx1")});
        f.at(1000, 301);
        f.scan();
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Warning! Auto Dial will occur in 1 Seconds!"));
        QCOMPARE(f.hooks.sounds.size(), 1);
        QCOMPARE(f.backend.autodials(), 0);

        f.at(1000, 300);
        f.scan();
        QCOMPARE(f.backend.autodials(), 1);
        // The flag is cleared in memory and on disk, which is why the scan at 299 seconds dials no
        // more.
        QCOMPARE(f.item().AutoDialFlag, qint16(0));
        QCOMPARE(f.storedFlag(), qint16(0));
        QVERIFY(!f.dial.AutoDialBusy);
        QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Dial Initiated")));
        if (up) {
            // Success shows picture 18 then 19; failure shows 18 then 17.
            QCOMPARE(f.phones, (QList<int>{18, 19}));
            QVERIFY(f.hooks.statuses.contains(QStringLiteral("Connection Established....")));
            QVERIFY(f.opLogLines().contains(QStringLiteral("Connection Established")));
            QVERIFY(f.dial.AutoConnected);
            // 300 seconds to the end plus HangupTime, 2 minutes by default.
            QCOMPARE(f.dial.HangupSecs, 300 + 2 * 60);
            QVERIFY(f.dial.hangupTimerActive());
        } else {
            QCOMPARE(f.phones, (QList<int>{18, 17}));
            QVERIFY(f.hooks.statuses.contains(QStringLiteral("Auto Dial Failed to Connect....")));
            QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Dial Failed to Connect")));
            QVERIFY(!f.dial.AutoConnected);
            QVERIFY(!f.dial.hangupTimerActive());
        }
        // One dial per item.
        f.at(1000, 299);
        f.scan();
        QCOMPARE(f.backend.autodials(), 1);
    }

    void hangupCountsDownWarnsAndHangsUp()
    {
        Fixture f;
        // A connection the program did not open is hung up too, as the empty connection list below
        // shows.
        f.backend.addConnection(QStringLiteral("Office VPN")); // the user's own: hung up as well
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QVERIFY(f.dial.hangupTimerActive());
        // Cuts the 420-second wait short. The first tick brings the count to 31 without a status,
        // the second warns at 30, and each tick after that lowers it by one.
        f.dial.HangupSecs = 32;
        f.hooks.statuses.clear();
        QCoro::waitFor(f.dial.HangupTimer_Timer());
        QVERIFY(f.hooks.statuses.isEmpty());
        QCoro::waitFor(f.dial.HangupTimer_Timer());
        QCOMPARE(f.hooks.statuses, QStringList{QStringLiteral("Warning! Auto Disconnect in 30 Seconds!")});
        int ticks = 0;
        while (f.dial.hangupTimerActive() && ticks++ < 100)
            QCoro::waitFor(f.dial.HangupTimer_Timer());
        // The count goes from 29 to 0 in 30 ticks; the tick that shows 0 also disconnects and
        // stops the timer.
        QCOMPARE(ticks, 30);
        QCOMPARE(f.hooks.statuses.mid(f.hooks.statuses.size() - 2),
                 (QStringList{QStringLiteral("Warning! Auto Disconnect in 0 Seconds!"), QStringLiteral("Disconnecting!")}));
        QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Disconnected")));
        QCOMPARE(f.backend.hangUps(), 1);
        QVERIFY(f.backend.connections().isEmpty());
        QVERIFY(!f.dial.AutoConnected);
        QVERIFY(!f.dial.AutoDisconnecting);
        QCOMPARE(f.phones.last(), 17);
    }

    void escapeCancelsTheHangupAndKeepsTheConnection()
    {
        Fixture f;
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QVERIFY(f.dial.hangupTimerActive());
        // Escape stops only the hang-up countdown; the connection stays up.
        f.dial.escapePressed();
        QVERIFY(!f.dial.hangupTimerActive());
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Auto Disconnect Cancelled!"));
        QVERIFY(f.dial.AutoConnected);
        QCOMPARE(f.backend.hangUps(), 0);
    }

    // While the program's own connection is up, a later item reaching its dial time only moves the
    // hang-up to its own end, and that scan goes no further (no deferred request is issued).
    void connectedAlreadyOnlyMovesTheHangup()
    {
        Fixture f;
        f.addItem(kItem, 1000);
        f.addItem(kLater, 1100);
        f.at(1000, 300);
        f.scan();
        QCOMPARE(f.backend.autodials(), 1);
        // 420 is 300 seconds to the first item's end plus 120.
        QCOMPARE(f.dial.HangupSecs, 420);

        f.at(1100, 300);
        // A pending add that the scan would otherwise act on. It stays set and no request command
        // is queued, so the scan ended at the dial phase.
        f.state.AddRequested = true;
        f.scan();
        QCOMPARE(f.backend.autodials(), 1);
        // Counted from the later item: again 300 seconds to its end plus 120.
        QCOMPARE(f.dial.HangupSecs, 300 + 120);
        QCOMPARE(f.item(kLater).AutoDialFlag, qint16(0));
        QCOMPARE(f.storedFlag(kLater), qint16(0));
        QVERIFY(f.state.AddRequested);
        QVERIFY(f.engine.scheduler().RequestCmd().isEmpty());
    }

    // The minutes before and after the end are read from the settings where the scan uses them, so a
    // change in the Setup dialog holds from the next scan on; a stored number with decimals counts
    // rounded, as the dialog's box takes it.
    void dialTimesComeFromTheSettings()
    {
        Fixture f;
        f.addItem(kItem, 1000);
        // ConnectTime 10 moves the dial to 600 seconds before the end and the warning to 630.
        Keys::Options::ConnectTime.set(f.settings, 10);
        Keys::Options::HangupTime.setText(f.settings, QStringLiteral("12.6"));
        f.at(1000, 631);
        f.scan();
        QVERIFY(f.hooks.statuses.isEmpty());
        f.at(1000, 630);
        f.scan();
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Warning! Auto Dial will occur in 30 Seconds!"));
        f.at(1000, 601);
        f.scan();
        QCOMPARE(f.backend.autodials(), 0);
        f.at(1000, 600);
        f.scan();
        QCOMPARE(f.backend.autodials(), 1);
        // 12.6 counts as 13 minutes: 600 + 780 = 1380 seconds.
        QCOMPARE(f.dial.HangupSecs, 600 + 13 * 60);
    }

    void endedItemIsNeverDialled()
    {
        Fixture f;
        f.addItem(kItem, 1000);
        // At and after the end, the dial phase neither dials nor clears the flag.
        f.at(1000, 0);
        f.scan();
        f.at(1000, -5);
        f.scan();
        QCOMPARE(f.backend.autodials(), 0);
        QCOMPARE(f.item().AutoDialFlag, qint16(1));
    }

    // A dial-up entry: the dialler announces each attempt, waits RetryDialTime between attempts,
    // retries what may pass (busy, no answer, ...) and gives up at once on what will not.
    void dialUpSeries_data()
    {
        // Dial results the backend returns in order; 0 connects. Each row pairs its codes with the
        // log texts it expects.
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("maxAttempts");
        QTest::addColumn<int>("dials");
        QTest::addColumn<bool>("connected");
        // Lines expected after "Dialing MyISP - Attempt #1", User and Item lines.
        QTest::addColumn<QStringList>("logged"); // in this order, after the first attempt's heading

        const QString a2 = QStringLiteral("Dialing MyISP - Attempt #2");
        const QString a3 = QStringLiteral("Dialing MyISP - Attempt #3");
        const QString ok = QStringLiteral("Connection Established....");
        const QString quit = QStringLiteral("Failed to Connect....  Quiting....");
        // The log's disconnect lines put two spaces before the reason.
        const auto off = [](const char *t) { return QStringLiteral("Disconnecting....  ") + QLatin1String(t); };

        QTest::newRow("busy, then connected") << QList<int>{676, 0} << 3 << 2 << true
                                              << QStringList{off("Line is Busy...."), a2, ok};
        QTest::newRow("three times no answer") << QList<int>{678, 678, 678} << 3 << 3 << false
                                               << QStringList{off("No Answer...."), a2, off("No Answer...."), a3,
                                                              off("No Answer...."), quit};
        // A single allowed attempt quits after the first failure.
        QTest::newRow("one attempt allowed") << QList<int>{680} << 1 << 1 << false
                                             << QStringList{off("No Dial Tone...."), quit};
        // This failure ends the series after one dial, though attempts remain.
        QTest::newRow("password refused, attempts left")
            << QList<int>{645} << 3 << 1 << false
            << QStringList{off("User Name/Password Failed Authentication...."), quit};
        QTest::newRow("interrupted, connected on the repeat") << QList<int>{668, 0} << 3 << 2 << true
                                                              << QStringList{ok};
        // One interruption is retried; a second one is logged as an unknown error and ends the
        // series.
        QTest::newRow("interrupted twice") << QList<int>{668, 668} << 3 << 2 << false
                                           << QStringList{off("Unknown Error.... - 668"), quit};
        QTest::newRow("unknown code") << QList<int>{999} << 3 << 1 << false
                                      << QStringList{off("Unknown Error.... - 999"), quit};
    }
    void dialUpSeries()
    {
        QFETCH(QList<int>, codes);
        QFETCH(int, maxAttempts);
        QFETCH(int, dials);
        QFETCH(bool, connected);
        QFETCH(QStringList, logged);

        Fixture f;
        // Type 1 dials the DUN entry through the backend's entry dial.
        Keys::Options::AutoDialType.set(f.settings, 1);
        f.settings.setValue(QStringLiteral("Options"), QStringLiteral("MaxAttempts"), QString::number(maxAttempts));
        f.backend.queueDialResults(codes);
        // Any dial past the queued codes fails with 999.
        f.backend.setFallbackDialResult(999);
        f.addItem(kItem, 1000);
        f.at(1000, 330);
        f.scan();
        // Set by the warning at 330 seconds; the dialler clears it when done.
        QVERIFY(f.dial.DialWarnSounded);
        f.at(1000, 300);
        f.scan();
        // The scan only starts the dial; the attempts run in the dialler's ticks.
        QVERIFY(f.dial.AutoDialBusy);
        QCOMPARE(f.dial.DialItem, kItem);
        QCOMPARE(f.item().AutoDialFlag, qint16(0));
        QVERIFY(f.dial.syncAutoDialActive());
        QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Dial Initiated")));
        // While the dial runs, the scan's dial phase stays out.
        f.scan();

        f.runDialler();
        QVERIFY(!f.dial.syncAutoDialActive());
        QVERIFY(!f.dial.AutoDialBusy);
        QVERIFY(!f.dial.DialWarnSounded);
        QCOMPARE(f.backend.dials().size(), dials);
        QCOMPARE(f.dial.AutoConnected, connected);
        QCOMPARE(f.dial.hangupTimerActive(), connected);
        if (connected)
            QCOMPARE(f.dial.HangupSecs, 300 + 120);
        QCOMPARE(f.phones.last(), connected ? 19 : 17);

        const QStringList lines = f.opLogLines();
        // Everything after the start line must match exactly, with no lines left over.
        const qsizetype from = lines.indexOf(QStringLiteral("Auto Dial Initiated"));
        const QStringList heading{QStringLiteral("Dialing MyISP - Attempt #1"), QStringLiteral("User bob"),
                                  QStringLiteral("Item #") + kItem};
        QCOMPARE(lines.mid(from + 1), heading + logged);
        // The status bar ends on the same text as the log.
        QCOMPARE(f.hooks.statuses.last(), logged.last());
    }

    void redialCountdown()
    {
        Fixture f;
        Keys::Options::AutoDialType.set(f.settings, 1);
        f.backend.queueDialResults({676, 0});
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QCoro::waitFor(f.dial.SyncAutoDial_Timer()); // attempt 1, busy
        // The status shows one space before the reason, where the log shows two.
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Disconnecting.... Line is Busy...."));
        QCOMPARE(f.backend.hangUps(), 1);
        f.hooks.statuses.clear();
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        // The two-second wait shows as two countdown ticks. The second tick also announces attempt
        // #2, whose dial waits for the next tick.
        QCOMPARE(f.hooks.statuses, (QStringList{QStringLiteral("Redialing in 1 seconds...."),
                                                QStringLiteral("Redialing in 0 seconds...."),
                                                QStringLiteral("Dialing MyISP - Attempt #2")}));
        QCOMPARE(f.backend.dials().size(), 1);
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        QCOMPARE(f.backend.dials().size(), 2);
        QVERIFY(f.dial.AutoConnected);
    }

    void noEntryChosenGivesUpWithoutDialling()
    {
        Fixture f;
        Keys::Options::AutoDialType.set(f.settings, 1);
        // With no entry named, the dialler quits at once with a setup error and the backend is
        // never called.
        f.settings.setValue(QStringLiteral("DUN"), QStringLiteral("ConName"), QString());
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        f.runDialler();
        QCOMPARE(f.backend.dials().size(), 0);
        QVERIFY(f.opLogLines().contains(QStringLiteral("Disconnecting....  Connection Setup Error....")));
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Failed to Connect....  Quiting...."));
        QVERIFY(!f.dial.AutoDialBusy);
    }

    void escapeDuringTheRedialCancels()
    {
        Fixture f;
        Keys::Options::AutoDialType.set(f.settings, 1);
        // A 30-second wait, so the first countdown tick shows 29.
        f.settings.setValue(QStringLiteral("Options"), QStringLiteral("RetryDialTime"), QStringLiteral("30"));
        f.backend.queueDialResults({676});
        f.backend.addConnection(QStringLiteral("Office VPN"));
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Redialing in 29 seconds...."));
        const int hangUps = f.backend.hangUps();
        // Added after the count was taken, so the cancel must hang up this connection too.
        f.backend.addConnection(QStringLiteral("Office VPN"));
        f.dial.escapePressed();
        QVERIFY(f.dial.DialCancel);
        // Escape only sets DialCancel; the next dialler tick acts on it and clears it.
        QCoro::waitFor(f.dial.SyncAutoDial_Timer());
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Auto Dial Cancelled !"));
        QCOMPARE(f.opLogLines().last(), QStringLiteral("Auto Dial Cancelled By User !"));
        QCOMPARE(f.backend.hangUps(), hangUps + 1);
        QVERIFY(f.backend.connections().isEmpty());
        QVERIFY(!f.dial.syncAutoDialActive());
        QVERIFY(!f.dial.AutoDialBusy);
        QVERIFY(!f.dial.DialCancel);
        QVERIFY(!f.dial.AutoConnected);
        QCOMPARE(f.backend.dials().size(), 1);
    }

    // Which credentials and number go with the dial.
    void dialCredentials_data()
    {
        // Values whose key ends in Password are stored through the password store, as the program
        // stores them.
        QTest::addColumn<QStringList>("dun"); // key, value pairs of section DUN
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("phone");

        QTest::newRow("default credentials with their number")
            << QStringList{"DefaultStatus", "1", "DefaultUser", "du", "DefaultPassword", "dpw", "DefaultPhone", "555"}
            << "du" << "dpw" << "555";
        QTest::newRow("default credentials without a number: none at all")
            << QStringList{"DefaultStatus", "True", "DefaultUser", "du", "DefaultPassword", "dpw", "Username", "eu",
                           "Password", "epw", "Phone", "777"}
            << "" << "" << "";
        QTest::newRow("the entry's own credentials, its own number")
            << QStringList{"Username", "eu", "Password", "epw", "Phone", "777"} << "eu" << "epw" << "";
        QTest::newRow("the entry's credentials without a number: none")
            << QStringList{"Username", "eu", "Password", "epw"} << "" << "" << "";
    }
    void dialCredentials()
    {
        QFETCH(QStringList, dun);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, phone);
        Fixture f;
        PasswordStore store(f.paths, &f.settings);
        for (int k = 0; k + 1 < dun.size(); k += 2) {
            const bool secret = dun[k].endsWith(QLatin1String("Password"));
            f.settings.setValue(QStringLiteral("DUN"), dun[k], secret ? store.protect(dun[k + 1]) : dun[k + 1]);
        }
        // Calls the entry dial directly; 0 is the result the fake backend gives when no result is
        // queued.
        QCOMPARE(QCoro::waitFor(f.dial.Dial_DUN()), 0);
        QCOMPARE(f.backend.dials().size(), 1);
        const DialBackend::DialParams p = f.backend.dials().first();
        QCOMPARE(p.entry, QStringLiteral("MyISP"));
        QCOMPARE(p.userName, user);
        QCOMPARE(p.password, password);
        QCOMPARE(p.phone, phone);
    }

    void dslOpensTheHomePage()
    {
        Fixture f;
        // Type 2 opens the home page in the browser, logs the logon as unsupported and counts as
        // connected.
        Keys::Options::AutoDialType.set(f.settings, 2);
        f.settings.setValue(QStringLiteral("Options"), QStringLiteral("HomePage"), QStringLiteral("http://home.example/"));
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QCOMPARE(f.window.browser, QStringList{QStringLiteral("http://home.example/")});
        QVERIFY(f.opLogLines().contains(QStringLiteral("Unsupported Cable/DSL Logon....")));
        QVERIFY(f.dial.AutoConnected);
        QVERIFY(!f.dial.AutoDialBusy);
        QCOMPARE(f.dial.HangupSecs, 420);
        QVERIFY(f.dial.hangupTimerActive());
        // The backend is not used on this path.
        QCOMPARE(f.backend.dials().size() + f.backend.autodials(), 0);
    }

    void missingPartsAreReportedAsNotAvailable()
    {
        Fixture f;
        Keys::Options::AutoDialType.set(f.settings, 2);
        // Neither the browser nor the connection manager is there, so each path logs that it is
        // not available.
        f.window.browserOpens = false;
        f.dial.setBackend(nullptr);
        f.addItem(kItem, 1000);
        f.addItem(kLater, 1100);
        f.at(1000, 300);
        f.scan();
        QVERIFY(f.opLogLines().contains(QStringLiteral("Browser Window not available")));

        Keys::Options::AutoDialType.set(f.settings, 0);
        // Otherwise the later item's dial time would only move the hang-up, as
        // connectedAlreadyOnlyMovesTheHangup shows.
        f.dial.AutoConnected = false;
        f.at(1100, 300);
        f.scan();
        QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Dial not available")));
        QVERIFY(f.opLogLines().contains(QStringLiteral("Auto Dial Failed to Connect")));
        QVERIFY(!f.dial.AutoConnected);
    }

    void macroIsPlayedWithTheWindowHidden()
    {
        Fixture f;
        Player player;
        player.window = &f.window;
        f.dial.setMacroPlayer(&player);
        Keys::Options::AutoDialType.set(f.settings, 3);
        writeMacro(f.paths.data(QStringLiteral("Connect.mac")),
                   {{2, 0, 0, 0, 0}, {0x201, 0, 0, 120, 7}, {0x100, 0x41, 1, 0, 7}});
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.scan();
        QCOMPARE(player.played.size(), 1);
        const ConnectMacro &m = player.played.first();
        QCOMPARE(m.events(), 2);
        QCOMPARE(m.records[1].EvMessage, 0x201);
        QCOMPARE(m.records[1].EvDelay, 120);
        QCOMPARE(m.records[2].EvParamL, 0x41);
        QVERIFY(!player.windowShownWhilePlaying);
        // The window is hidden for the play and shown again after it.
        QCOMPARE(f.window.visibility, (QList<bool>{false, true}));
        const QStringList lines = f.opLogLines();
        const qsizetype at = lines.indexOf(QStringLiteral("Macro Dial Initiated"));
        QVERIFY(at >= 0);
        QCOMPARE(lines.mid(at, 3), (QStringList{QStringLiteral("Macro Dial Initiated"), QStringLiteral("User bob"),
                                                QStringLiteral("Item #") + kItem}));
        // A played macro does not mark the program as connected, yet it arms the hang-up at 420
        // seconds.
        QVERIFY(!f.dial.AutoConnected);
        QVERIFY(!f.dial.AutoDialBusy);
        QCOMPARE(f.dial.HangupSecs, 420);
        QVERIFY(f.dial.hangupTimerActive());
    }

    void emptyMacroEndsTheScan()
    {
        Fixture f;
        Player player;
        f.dial.setMacroPlayer(&player);
        Keys::Options::AutoDialType.set(f.settings, 3);
        f.addItem(kItem, 1000);
        f.at(1000, 300);
        f.state.AddRequested = true;
        f.scan();
        QVERIFY(player.played.isEmpty());
        QVERIFY(!f.dial.AutoDialBusy);
        // The flag is still cleared and no hang-up is armed. AddRequested staying set shows that
        // the scan ended there.
        QCOMPARE(f.item().AutoDialFlag, qint16(0));
        QVERIFY(!f.dial.hangupTimerActive());
        QVERIFY(f.state.AddRequested);
        QVERIFY(QFile::exists(f.paths.data(QStringLiteral("Connect.mac"))));
    }

    void macroFileShorterThanItsHeader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Connect.mac"));
        // The header declares 3 events, but only one full record follows, plus 3 stray bytes.
        writeMacro(path, {{3, 0, 0, 0, 0}, {0x200, 100, 200, 15, 0}});
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("\x01\x02\x03", 3);
        f.close();
        const ConnectMacro m = ConnectMacro::load(path);
        QCOMPARE(m.events(), 1);
        // Loading keeps the complete records and writes their count, 1, into the header's first
        // field.
        QCOMPARE(m.records[0].EvMessage, 1);
        QCOMPARE(m.records[1].EvParamH, 200);

        writeMacro(path, {{-4, 0, 0, 0, 0}});
        // A negative declared count loads no events.
        QCOMPARE(ConnectMacro::load(path).events(), 0);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestAutoDial)
#include "tst_autodial.moc"

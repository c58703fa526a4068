/*
 * Tests the NetworkManager dial backend and the auto-dialler that uses it, against a
 * NetworkManagerMock on a private D-Bus connection. Fixture builds the engine over a manual clock
 * with one dial-up connection named in settings. start() must be called before anything dials,
 * since it starts the mock, adds the "MyISP" modem connection and hands a fresh backend to
 * AutoDial. The dialler's and hang-up's timer ticks are awaited one at a time, so a test steps
 * through a whole dial and hang-up by hand. Other tests call the backend directly: listing
 * entries, mapping refusal reasons to result codes, handing over default credentials, bringing up
 * the default connection and reporting a missing manager.
 */
#include "support/NetworkManagerMock.h"
#include "support/SiteProfile.h"
#include "support/WithEngine.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "dialup/ConnectionStatus.h"
#include "dialup/NetworkManagerDial.h"
#include "dialup/NetworkReachability.h"
#include "engine/AutoDial.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/PasswordStore.h"

#include <QLocale>
#include <QTest>

#include <ctime>

namespace {

// Number of the single auto-dial item; the dial log lines are checked against it.
const QString kItem = QStringLiteral("4512345678");

// The engine over a manual clock, dialling through NetworkManager on a private bus; the dialler's and
// the hang-up's ticks are driven by hand.
struct Fixture : WithEngine<WithItems<SiteProfile<ManualClock, RecordingGridHost>>>
{
    // Declared before backend, so it is destroyed after it; the backend is built on this mock's
    // bus.
    NetworkManagerMock nm;
    std::unique_ptr<NetworkManagerDial> backend;
    // Refers into the engine's dialler; the fixture does not own it.
    AutoDial &dial = engine.autoDial();
    RecordingGridHost &hooks = port;
    // Read once at construction from the manual clock the base classes set up; addItem and at
    // measure from it.
    const qint64 startMs = clock.nowMs();
    QString modemPath;

    Fixture()
        : WithEngine(QDateTime(QDate(2026, 3, 2), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch())
    {
        // End times are written in this format and read back by the item list.
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        // Type 1 is the dial-up path, as the dial-up rows of manualConnectAndHangup show.
        Keys::Options::AutoDialType.set(settings, 1);
        // ConName must match the modem connection start() adds, or the dial finds no entry.
        settings.setValue(QStringLiteral("DUN"), QStringLiteral("ConName"), QStringLiteral("MyISP"));
        settings.setValue(QStringLiteral("Options"), QStringLiteral("RetryDialTime"), QStringLiteral("2"));
        items.Load_Auction_Items();
        // An hour per tick keeps the dialler's own timer from firing during a test; runDialler
        // ticks it instead.
        dial.setTickMs(3600 * 1000);
        // Zero pauses let the redial and hang-up steps run without real waiting.
        dial.setHangupSettleMs(0);
        dial.setRedialPauseMs(0);
    }
    bool start()
    {
        // False when the mock manager can't be started; every test checks this with QVERIFY.
        if (!nm.startManager())
            return false;
        modemPath = nm.addConnection(NetworkManagerMock::modem(QStringLiteral("MyISP"), QStringLiteral("*99#"),
                                                               QStringLiteral("joe")));
        backend = std::make_unique<NetworkManagerDial>(*nm.bus);
        backend->setActivationTimeoutMs(5000);
        dial.setBackend(backend.get());
        return true;
    }
    void addItem(qint64 endsIn)
    {
        // AutoDialFlag 1 marks the item for auto-dial; EndTime is stored as text in the fixture's
        // format, as the list holds it.
        AuctionItem r;
        r.ItemNumber = kItem;
        r.Title = QStringLiteral("Sandbox item");
        r.ItemUserID = QStringLiteral("bob");
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(startMs + endsIn * 1000), state.ShortDateFmt,
                                      state.HourFormat);
        r.AutoDialFlag = 1;
        r.BidQty = QStringLiteral("1");
        items.append(r);
    }
    // Moves the clock to secs seconds before an item that ends endsIn seconds after start:
    // at(1000, 300) sets startMs plus 700 s.
    void at(qint64 endsIn, qint64 secs) { clock.setMs(startMs + (endsIn - secs) * 1000); }
    void runDialler()
    {
        // Stops as soon as the dialler goes inactive, and after 100 ticks at most, so a dialler
        // that never finishes ends the loop instead of hanging the test.
        for (int ticks = 0; dial.syncAutoDialActive() && ticks < 100; ++ticks)
            QCoro::waitFor(dial.SyncAutoDial_Timer());
    }
};

} // namespace

class TestDialNetworkManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // TZ and tzset make local time equal UTC; with the fixed locale, formatted end times don't
        // depend on the host's zone or language.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The entries are NetworkManager's connections of the kinds that dial; the others are not listed.
    void entriesAreTheConnectionsThatDial()
    {
        Fixture f;
        QVERIFY(f.start());
        using S = NetworkManagerMock::Settings;
        // Ethernet is not a dialling kind and is left out; the pppoe entry's user name is empty,
        // so hasCredentials is false for it, while the modem from start() has user "joe".
        f.nm.addConnection(S{{QStringLiteral("connection"), {{QStringLiteral("id"), QStringLiteral("Home LAN")},
                                                             {QStringLiteral("type"), QStringLiteral("802-3-ethernet")}}}});
        f.nm.addConnection(S{{QStringLiteral("connection"), {{QStringLiteral("id"), QStringLiteral("DSL Line")},
                                                             {QStringLiteral("type"), QStringLiteral("pppoe")}}},
                             {QStringLiteral("pppoe"), {{QStringLiteral("username"), QString()}}}});
        f.nm.addConnection(S{{QStringLiteral("connection"), {{QStringLiteral("id"), QStringLiteral("Phone DUN")},
                                                             {QStringLiteral("type"), QStringLiteral("bluetooth")}}},
                             {QStringLiteral("bluetooth"), {{QStringLiteral("type"), QStringLiteral("dun")}}}});
        const QVector<DialBackend::Entry> entries = QCoro::waitFor(f.backend->entries());
        QStringList names;
        for (const DialBackend::Entry &e : entries)
            names << e.name;
        // Entries come back in the order the connections were added.
        QCOMPARE(names, (QStringList{QStringLiteral("MyISP"), QStringLiteral("DSL Line"), QStringLiteral("Phone DUN")}));
        QVERIFY(entries[0].hasCredentials);
        QCOMPARE(entries[0].phone, QStringLiteral("*99#"));
        QVERIFY(!entries[1].hasCredentials);
    }

    // A refused activation (the line busy) is hung up and redialled after the count-down; the second comes
    // up, and the hang-up follows HangupTime minutes after the item's end, warned over the last 30 seconds.
    void dialRedialAndHangUpOnTime()
    {
        Fixture f;
        QVERIFY(f.start());
        // One scripted refusal with device reason 23, modem busy in refusalReasons; the next
        // activation has nothing scripted and comes up.
        f.nm.scriptActivations({23});
        f.addItem(1000);
        // 300 s before the item's end the scan starts the auto-dial.
        f.at(1000, 300);
        f.engine.scheduler().ScanItems_Timer();
        QVERIFY(f.dial.AutoDialBusy);
        f.runDialler();

        const QStringList lines = f.opLogLines();
        // Only the lines from "Auto Dial Initiated" on are compared.
        const qsizetype from = lines.indexOf(QStringLiteral("Auto Dial Initiated"));
        QCOMPARE(lines.mid(from + 1),
                 (QStringList{QStringLiteral("Dialing MyISP - Attempt #1"), QStringLiteral("User bob"),
                              QStringLiteral("Item #") + kItem, QStringLiteral("Disconnecting....  Line is Busy...."),
                              QStringLiteral("Dialing MyISP - Attempt #2"), QStringLiteral("Connection Established....")}));
        QVERIFY(f.hooks.statuses.contains(QStringLiteral("Redialing in 1 seconds....")));
        QVERIFY(f.dial.AutoConnected);
        QVERIFY(!f.dial.AutoDialBusy);
        // 420 is the 300 s left at dial time plus 2 minutes after the item's end.
        QCOMPARE(f.dial.HangupSecs, 300 + 2 * 60);
        QCOMPARE(f.nm.activeConnections().size(), 1);
        // NetworkManager's main connection is the dial-up line: its name is the connection's.
        QDBusMessage primary = f.nm.mockCall(QStringLiteral("AddProperty"));
        primary << QStringLiteral("org.freedesktop.NetworkManager")
                << QStringLiteral("PrimaryConnection")
                << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(f.nm.activeConnections().first()))));
        const QDBusMessage set = f.nm.call(primary);
        QVERIFY2(set.type() == QDBusMessage::ReplyMessage, qPrintable(set.errorMessage()));
        QString name;
        QVERIFY(QCoro::waitFor(f.backend->connected(&name)));
        QCOMPARE(name, QStringLiteral("MyISP"));
        QString shown;
        NetworkReachability system;
        QCoro::waitFor(GetConStatus(system, f.backend.get(), &shown));
        QCOMPARE(shown, QStringLiteral("MyISP"));

        f.hooks.statuses.clear();
        // Each await is one hang-up tick; the 32 statuses run from the 30-second warning to
        // "Disconnecting!".
        while (f.dial.hangupTimerActive())
            QCoro::waitFor(f.dial.HangupTimer_Timer());
        QCOMPARE(f.hooks.statuses.first(), QStringLiteral("Warning! Auto Disconnect in 30 Seconds!"));
        QCOMPARE(f.hooks.statuses.size(), 32);
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Disconnecting!"));
        QCOMPARE(f.opLogLines().last(), QStringLiteral("Auto Disconnected"));
        // The hang-up is sent, not waited for.
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.nm.activeConnections().isEmpty(); })));
        QVERIFY(!f.dial.AutoConnected);
    }

    // NetworkManager's reasons for a failed activation become the dialler's results, read off the real
    // peer for one modem reason and from the table for the rest.
    void refusalReasons_data()
    {
        QTest::addColumn<uint>("activeReason");
        QTest::addColumn<uint>("deviceReason");
        QTest::addColumn<int>("code");
        // With active reason 3 the device reason decides: 23 to 26 are the modem failures, 13 a
        // dropped PPP link, and an unlisted one gives 629; active reasons 9 and 10 both give 645.
        QTest::newRow("modem busy") << 3u << 23u << 676;
        QTest::newRow("no dial tone") << 3u << 24u << 680;
        QTest::newRow("no carrier") << 3u << 25u << 679;
        QTest::newRow("dial time-out") << 3u << 26u << 678;
        QTest::newRow("no secrets") << 9u << 0u << 645;
        QTest::newRow("login failed") << 10u << 0u << 645;
        QTest::newRow("connection removed") << 11u << 0u << 623;
        QTest::newRow("ppp dropped") << 3u << 13u << 668;
        QTest::newRow("other") << 3u << 0u << 629;
    }
    void refusalReasons()
    {
        QFETCH(uint, activeReason);
        QFETCH(uint, deviceReason);
        QFETCH(int, code);
        QCOMPARE(NetworkManagerDial::resultOf(activeReason, deviceReason), code);
    }
    void refusalFromThePeer()
    {
        Fixture f;
        QVERIFY(f.start());
        // The first MyISP activation fails with device reason 25, so dial returns NoCarrier; a
        // name with no matching connection returns SetupError; the last dial comes up.
        f.nm.scriptActivations({25, 0});
        QCOMPARE(QCoro::waitFor(f.backend->dial({QStringLiteral("MyISP"), {}, {}, {}})), int(DialBackend::NoCarrier));
        QCOMPARE(QCoro::waitFor(f.backend->dial({QStringLiteral("Nowhere"), {}, {}, {}})), int(DialBackend::SetupError));
        QCOMPARE(QCoro::waitFor(f.backend->dial({QStringLiteral("MyISP"), {}, {}, {}})), int(DialBackend::Connected));
    }

    // The default credentials and number go to NetworkManager for this activation only (in memory).
    void defaultCredentialsAreHandedOver()
    {
        Fixture f;
        QVERIFY(f.start());
        // Lets the mock accept an update to the modem connection and keep it for lastUpdate.
        f.nm.allowUpdates(f.modemPath);
        f.settings.setValue(QStringLiteral("DUN"), QStringLiteral("DefaultStatus"), QStringLiteral("1"));
        f.settings.setValue(QStringLiteral("DUN"), QStringLiteral("DefaultUser"), QStringLiteral("ann"));
        f.settings.setValue(QStringLiteral("DUN"), QStringLiteral("DefaultPhone"), QStringLiteral("5551234"));
        // The default password goes through PasswordStore rather than a plain setting.
        QVERIFY(PasswordStore(f.state.paths, &f.settings).store(Keys::DUN::DefaultPassword, QStringLiteral("s3cret")));
        QCOMPARE(QCoro::waitFor(f.dial.Dial_DUN()), int(DialBackend::Connected));
        // The modem keeps its id while the defaults' user, password and number are sent in its gsm
        // settings.
        const NetworkManagerMock::Settings sent = f.nm.lastUpdate(f.modemPath);
        QCOMPARE(sent.value(QStringLiteral("gsm")).value(QStringLiteral("username")).toString(), QStringLiteral("ann"));
        QCOMPARE(sent.value(QStringLiteral("gsm")).value(QStringLiteral("password")).toString(), QStringLiteral("s3cret"));
        QCOMPARE(sent.value(QStringLiteral("gsm")).value(QStringLiteral("number")).toString(), QStringLiteral("5551234"));
        QCOMPARE(sent.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString(), QStringLiteral("MyISP"));
    }

    // The default connection: networking switched off is switched on, and the PC is on line once
    // NetworkManager says so; when it does not come up in time, the open fails.
    void defaultConnectionIsBroughtUp()
    {
        Fixture f;
        QVERIFY(f.start());
        // Networking is switched off and the global state set to one that connected() reads as
        // off-line, as the next check shows.
        QDBusMessage off = f.nm.mockCall(QStringLiteral("SetNetworkingEnabled"));
        off << false;
        f.nm.call(off);
        QDBusMessage down = f.nm.mockCall(QStringLiteral("SetGlobalConnectionState"));
        down << 20u;
        f.nm.call(down);
        QVERIFY(!QCoro::waitFor(f.backend->connected()));
        // InternetAutodial must switch networking back on and wait until the manager reports on
        // line.
        QVERIFY(QCoro::waitFor(f.backend->InternetAutodial()));
        QVERIFY(QCoro::waitFor(f.backend->connected()));

        // Networking on, but nothing comes up.
        f.nm.call(down);
        f.backend->setActivationTimeoutMs(300);
        QVERIFY(!QCoro::waitFor(f.backend->InternetAutodial()));
    }

    // The main window's "Connect" by connection type, and "Hangup".
    void manualConnectAndHangup_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<uint>>("activations");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("active");
        // Dial-up leaves one active connection and its refusal none; the default connection and
        // dsl types start no dial-up activation, and dsl only logs the manual dial and shows it is
        // attempting.
        QTest::newRow("dial-up") << 1 << QList<uint>{} << QStringLiteral("Connection Established....")
                                 << QStringLiteral("Connection Established") << 1;
        QTest::newRow("dial-up refused") << 1 << QList<uint>{24} << QStringLiteral("Manual Dial Failed to Connect....")
                                         << QStringLiteral("Manual Dial Failed to Connect") << 0;
        QTest::newRow("default connection") << 0 << QList<uint>{} << QStringLiteral("Connection Established....")
                                            << QStringLiteral("Connection Established") << 0;
        QTest::newRow("dsl") << 2 << QList<uint>{} << QStringLiteral("Attempting to Connect....")
                             << QStringLiteral("Manual Dial Initiated") << 0;
    }
    void manualConnectAndHangup()
    {
        QFETCH(int, type);
        QFETCH(QList<uint>, activations);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        QFETCH(int, active);
        Fixture f;
        QVERIFY(f.start());
        f.nm.scriptActivations(activations);
        Keys::Options::AutoDialType.set(f.settings, type);
        // No pause, so the manual connect finishes within the await.
        f.dial.setManualPauseMs(0);
        QCoro::waitFor(f.dial.MnuSubConnect_Click());
        QCOMPARE(f.hooks.statuses.last(), status);
        QCOMPARE(f.opLogLines().last(), logged);
        QVERIFY(f.opLogLines().contains(QStringLiteral("Manual Dial Initiated")));
        // A refused activation is hung up at once; a good one stays up.
        QCOMPARE(f.nm.activeConnections().size(), qsizetype(active));
        // A manual connect never arms the auto hang-up.
        QVERIFY(!f.dial.AutoConnected);
        QVERIFY(!f.dial.hangupTimerActive());

        QCoro::waitFor(f.dial.MnuSubHangup_Click());
        QCOMPARE(f.hooks.statuses.last(), QStringLiteral("Hanging up...."));
        // The hang-up is sent, not waited for.
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.nm.activeConnections().isEmpty(); })));
    }

    // Without NetworkManager on the bus, or without a bus at all, the backend says so at once.
    void missingManagerIsNotAvailable()
    {
        NetworkManagerMock nm; // a bus, but nobody on it
        NetworkManagerDial onBus(*nm.bus);
        // A bus address with no socket behind it gives a connection that is not connected.
        NetworkManagerDial noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("nm-none")));
        for (NetworkManagerDial *b : {&onBus, &noBus}) {
            // Each call returns its empty or failing value: unavailable, no entries, not
            // connected, SetupError; hangUpAll is called to show it returns without a manager.
            QVERIFY(!QCoro::waitFor(b->available()));
            QVERIFY(QCoro::waitFor(b->entries()).isEmpty());
            QVERIFY(!QCoro::waitFor(b->connected()));
            QCOMPARE(QCoro::waitFor(b->dial({QStringLiteral("MyISP"), {}, {}, {}})), int(DialBackend::SetupError));
            b->hangUpAll();
        }
    }
};

QTEST_GUILESS_MAIN(TestDialNetworkManager)
#include "tst_dialnetworkmanager.moc"

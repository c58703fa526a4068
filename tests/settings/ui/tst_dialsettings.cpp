/*
 * Tests the dial-up side of the settings windows: the default dial-up credentials dialog, the
 * connection test's transcripts for a dial-up entry and for the default connection, cancelling a
 * running test from the Setup dialog, and which Connections-tab buttons each connection type
 * enables. The dialling cases run over DialProfile, which starts a mocked NetworkManager on a
 * private bus, builds a fresh profile pointed at that bus, and waits until the auto-dialer has a
 * backend. Stored values are written straight into the profile with dun, and passwords go through
 * PasswordStore. transcript gathers what a ConnectionTest writes while its coroutine runs, and
 * boxes are answered by ScriptedPrompts.
 */
#include "ScriptedPrompts.h"
#include "support/CoreProfile.h"
#include "support/NetworkManagerMock.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "dialup/NetworkManagerDial.h"
#include "engine/AutoDial.h"
#include "net/PasswordStore.h"
#include "settings/ConnectionTest.h"
#include "settings/ui/ConnectionsTab.h"
#include "settings/ui/DefaultDialDialog.h"
#include "settings/ui/SetupDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

namespace {
// The test's transcript lines end in CR LF, so every expected text is built with this constant.
const QString CRLF = QStringLiteral("\r\n");

// The program over a fresh profile whose connection manager is NetworkManager on a private bus, with
// the dial-up entry "MyISP".
struct DialProfile
{
    // Declared first so that it is destroyed after the profile that talks to it.
    NetworkManagerMock nm;
    // Created only in start, after the mock's bus address is known.
    std::unique_ptr<CoreProfile> p;
    // What addConnection returned for "MyISP"; dialUpTest hands it to allowUpdates.
    QString modem;
    ScriptedPrompts prompts;

    // The order matters: the manager must run and hold the connection before the profile exists,
    // because the profile reads the bus address from QUILLON_NM_BUS. A false return means the mock
    // manager did not start, and the caller's QVERIFY fails on it.
    bool start()
    {
        if (!nm.startManager())
            return false;
        modem = nm.addConnection(NetworkManagerMock::modem(QStringLiteral("MyISP"), QStringLiteral("*99#"), QStringLiteral("joe")));
        // Set only while the profile is constructed, then removed again.
        qputenv("QUILLON_NM_BUS", nm.address.toUtf8());
        p = std::make_unique<CoreProfile>();
        qunsetenv("QUILLON_NM_BUS");
        // With a settle time of 0, a hang-up adds no wait to the test.
        p->core->autoDial().setHangupSettleMs(0);
        // The bus says NetworkManager is there without holding the start.
        return QCoro::waitFor(waitUntil(5000, [this] { return p->core->autoDial().backend() != nullptr; }));
    }
    // Shorthand for the profile's settings file, which dun writes into.
    IniFile &settings() { return p->settings(); }
    // Takes alternating key and value strings for the "DUN" section, and a trailing key without a
    // value is skipped. Keys ending in "Password" go through PasswordStore, so they are stored
    // protected. For example, {"ConName","MyISP","Password","pw"} stores ConName as plain text and
    // Password protected.
    void dun(const QStringList &pairs)
    {
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
            if (pairs[i].endsWith(QLatin1String("Password")))
                PasswordStore(p->paths, &settings()).store(Setting<Secret>(QStringLiteral("DUN"), pairs[i], Secret{}), pairs[i + 1]);
            else
                settings().setValue(QStringLiteral("DUN"), pairs[i], pairs[i + 1]);
        }
    }
};

// write replaces the gathered text and add appends to it, so the result is the last write plus
// every add after it. The run is waited for synchronously before the text is returned.
QString transcript(ConnectionTest &test, const std::function<QCoro::Task<>()> &run)
{
    QString text;
    QObject::connect(&test, &ConnectionTest::write, &test, [&text](const QString &t) { text = t; });
    QObject::connect(&test, &ConnectionTest::add, &test, [&text](const QString &t) { text += t; });
    QCoro::waitFor(run());
    return text;
}

} // namespace

class TestDialSettings : public QObject
{
    Q_OBJECT

private slots:
    // "Ok" names the first thing missing and stores nothing; with all three it stores the four keys,
    // the password protected. "Cancel" stores nothing.
    void defaultCredentials_data()
    {
        // user, password, phone; the stored rows' password is one that can't turn up in the protected
        // text by chance (as two letters can)
        QTest::addColumn<QStringList>("typed");
        // Whether "always use" is checked; it is stored as DefaultStatus.
        QTest::addColumn<bool>("always");
        // The single box expected, as "<title>|<text>" with an empty title. An empty string means
        // Ok is expected to succeed.
        QTest::addColumn<QString>("message");
        // With all three boxes empty, only the first missing item, the user name, is reported.
        QTest::newRow("all empty") << QStringList{{}, {}, {}} << true << QStringLiteral("|Missing User Name....");
        QTest::newRow("no password") << QStringList{QStringLiteral("ann"), {}, QStringLiteral("555")} << true
                                     << QStringLiteral("|Missing Password....");
        QTest::newRow("no phone") << QStringList{QStringLiteral("ann"), QStringLiteral("pw"), {}} << true
                                  << QStringLiteral("|Missing Phone Number....");
        QTest::newRow("stored, always") << QStringList{QStringLiteral("ann"), QStringLiteral("dial-secret-42"), QStringLiteral("555")}
                                        << true << QString();
        QTest::newRow("stored, not always") << QStringList{QStringLiteral("ann"), QStringLiteral("dial-secret-42"), QStringLiteral("555")}
                                            << false << QString();
    }
    // Each row first checks that Cancel stores nothing, then fills a second dialog and presses Ok.
    void defaultCredentials()
    {
        QFETCH(QStringList, typed);
        QFETCH(bool, always);
        QFETCH(QString, message);
        CoreProfile p;
        ScriptedPrompts prompts;
        AppState &state = p.state();
        {
            // Built in its own block, so this dialog is destroyed before the settings are checked.
            DefaultDialDialog cancelled(state, prompts);
            cancelled.txtUsername()->setText(QStringLiteral("x"));
            cancelled.cmdCancel()->click();
        }
        // A user name was typed, yet after Cancel no DefaultUser key exists.
        QVERIFY(!p.settings().contains(QStringLiteral("DUN"), QStringLiteral("DefaultUser")));

        DefaultDialDialog dialog(state, prompts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Default Dial-Up Settings"));
        QCOMPARE(dialog.txtPassword()->echoMode(), QLineEdit::Password);
        dialog.txtUsername()->setText(typed[0]);
        dialog.txtPassword()->setText(typed[1]);
        dialog.txtPhone()->setText(typed[2]);
        dialog.AlwaysUse()->setChecked(always);
        dialog.cmdOK()->click();
        const IniFile &s = p.settings();
        // On a validation failure the dialog is not accepted and neither credential key is
        // written.
        if (!message.isEmpty()) {
            QCOMPARE(prompts.messages, QStringList{message});
            QVERIFY(!s.contains(QStringLiteral("DUN"), QStringLiteral("DefaultUser")));
            QVERIFY(!s.contains(QStringLiteral("DUN"), QStringLiteral("DefaultPassword")));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            return;
        }
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Keys::DUN::DefaultUser.get(s), typed[0]);
        QCOMPARE(Keys::DUN::DefaultPhone.get(s), typed[2]);
        // DefaultStatus is stored as the text "1" or "0".
        QCOMPARE(Keys::DUN::DefaultStatus.text(s), always ? QStringLiteral("1") : QStringLiteral("0"));
        const QString stored = Keys::DUN::DefaultPassword.text(s);
        QVERIFY(PasswordStore::isProtected(stored));
        // The long password cannot appear in the protected text by chance, so this check has
        // meaning.
        QVERIFY(!stored.contains(typed[1]));
        QCOMPARE(PasswordStore(p.paths, &p.settings()).read(Keys::DUN::DefaultPassword), typed[1]);

        // A new dialog reads the stored values back, and the password field shows the unprotected
        // text.
        DefaultDialDialog again(state, prompts);
        QCOMPARE(again.txtPassword()->text(), typed[1]);
        QCOMPARE(again.AlwaysUse()->isChecked(), always);
    }

    // The dial-up test's transcript for what is stored, dialled on NetworkManager.
    void dialUpTest_data()
    {
        QTest::addColumn<QStringList>("dun");
        // Values scripted for the mock's activations, in order. An empty list lets the connection
        // come up.
        QTest::addColumn<QList<uint>>("activations");
        QTest::addColumn<QString>("expected");
        const QStringList entry{QStringLiteral("ConName"), QStringLiteral("MyISP"), QStringLiteral("Username"),
                                QStringLiteral("joe"), QStringLiteral("Password"), QStringLiteral("pw"),
                                QStringLiteral("Phone"), QStringLiteral("*99#")};
        const QString head = QStringLiteral("Testing Connection: MyISP") + CRLF + CRLF + QStringLiteral("Username: joe") + CRLF
                             + QStringLiteral("Password: OK") + CRLF + QStringLiteral("Phone: *99#") + CRLF + CRLF;
        const QString dialing = QStringLiteral("Dialing: MyISP") + CRLF + QStringLiteral("Please wait............") + CRLF + CRLF;
        // The block printed when the test turns to the default credentials.
        const QString tryDefaults = CRLF + QStringLiteral("Missing Dialing Information for this ") + CRLF
                                    + QStringLiteral("Connection or Defaults are Enabled! ") + CRLF
                                    + QStringLiteral("Will Try Defaults............") + CRLF + CRLF;
        // With nothing stored, the transcript is one error line and nothing is dialled.
        QTest::newRow("no entry") << QStringList{} << QList<uint>{}
                                  << QStringLiteral("Error! No Dialup Connection Found!") + CRLF;
        QTest::newRow("busy") << entry << QList<uint>{23}
                              << head + dialing + QStringLiteral("Disconnecting - Line is Busy!") + CRLF
                                     + QStringLiteral("End Test.........") + CRLF;
        QTest::newRow("connected") << entry << QList<uint>{}
                                   << head + dialing + QStringLiteral("Connection Established!") + CRLF + CRLF
                                          + QStringLiteral("Disconnecting in 10 Seconds!") + CRLF + CRLF
                                          + QStringLiteral("End Test.........") + CRLF;
        // Without a password and with defaults off, nothing is dialled. The final "End Test....."
        // has no trailing CR LF.
        QTest::newRow("no password, no defaults")
            << QStringList{QStringLiteral("ConName"), QStringLiteral("MyISP"), QStringLiteral("Username"), QStringLiteral("joe"),
                           QStringLiteral("Phone"), QStringLiteral("*99#")}
            << QList<uint>{}
            << QStringLiteral("Testing Connection: MyISP") + CRLF + CRLF + QStringLiteral("Username: joe") + CRLF
                   + QStringLiteral("Password: Missing") + CRLF + QStringLiteral("Phone: *99#") + CRLF + CRLF + tryDefaults
                   + QStringLiteral("Defaults Not Setup and/or Enabled!") + CRLF + CRLF
                   + QStringLiteral("Please exit test mode and setup defaults for this ") + CRLF
                   + QStringLiteral("connnection. Repeat test.") + CRLF + CRLF + QStringLiteral("End Test.....");
        // With DefaultStatus at 1, the test goes to the defaults even though the entry is
        // complete, and dials with the default user and phone.
        QTest::newRow("defaults on") << entry + QStringList{QStringLiteral("DefaultStatus"), QStringLiteral("1"),
                                                            QStringLiteral("DefaultUser"), QStringLiteral("ann"),
                                                            QStringLiteral("DefaultPassword"), QStringLiteral("pw2"),
                                                            QStringLiteral("DefaultPhone"), QStringLiteral("5551234")}
                                     << QList<uint>{25}
                                     << head + tryDefaults + QStringLiteral("Default Username: ann") + CRLF
                                            + QStringLiteral("Default Password: OK") + CRLF
                                            + QStringLiteral("Default Phone: 5551234") + CRLF + CRLF + dialing
                                            + QStringLiteral("Disconnecting - No Carrier!") + CRLF
                                            + QStringLiteral("End Test.........") + CRLF;
    }
    void dialUpTest()
    {
        QFETCH(QStringList, dun);
        QFETCH(QList<uint>, activations);
        QFETCH(QString, expected);
        DialProfile d;
        QVERIFY(d.start());
        d.nm.allowUpdates(d.modem);
        d.nm.scriptActivations(activations);
        d.dun(dun);
        ConnectionTest test(d.p->state(), d.p->core->autoDial());
        // Second length 0, so waits such as "Disconnecting in 10 Seconds" take no time.
        test.setSecondMs(0);
        const auto run = [&test] { return test.testDialUp(); };
        QCOMPARE(transcript(test, run), expected);
        // The test must leave test mode when it finishes, whatever the outcome.
        QVERIFY(!test.TestMode());
        // The hang-up is sent, not waited for.
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return d.nm.activeConnections().isEmpty(); })));
    }

    // The default connection's test judges by the answer: a line that is up already answers at once, and
    // is reported connected.
    void defaultConnectionTest_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("ending");
        QTest::newRow("up") << true
                            << QStringLiteral("Connection Established....") + CRLF
                                   + QStringLiteral("Test Completed! Disconnecting in 10 Seconds!") + CRLF;
        QTest::newRow("down") << false << QStringLiteral("Failed to Connect, End Test") + CRLF;
    }
    void defaultConnectionTest()
    {
        QFETCH(bool, up);
        QFETCH(QString, ending);
        DialProfile d;
        QVERIFY(d.start());
        if (!up) {
            // Drives the mock's global connection state through its own mock interface, so that
            // the line is not up.
            QDBusMessage down = d.nm.mockCall(QStringLiteral("SetGlobalConnectionState"));
            down << 20u;
            d.nm.call(down);
            // Shortens the wait for an activation that never comes, so the "down" row ends after
            // 200 ms. This assumes the backend is the NetworkManager dialer.
            dynamic_cast<NetworkManagerDial *>(d.p->core->autoDial().backend())->setActivationTimeoutMs(200);
        }
        ConnectionTest test(d.p->state(), d.p->core->autoDial());
        test.setSecondMs(0);
        const auto run = [&test] { return test.testDefaultConnection(); };
        QCOMPARE(transcript(test, run), QStringLiteral("Testing Default Web Browser Connection.... ") + CRLF
                                            + QStringLiteral("Dialing Connection.... ") + CRLF + ending);
        QVERIFY(!test.TestMode());
    }

    // Through the Setup dialog: "Test" shows the panel with the transcript; "Done", "Cancel", "Help" or
    // Esc during a pause end the test there with "Test Cancelled.............." and show the tab again,
    // and nothing else: the dialog stays open and no help page opens. The next "Done" closes it.
    void cancelledFromTheDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Done") << QStringLiteral("Done");
        QTest::newRow("Cancel") << QStringLiteral("Cancel");
        QTest::newRow("Help") << QStringLiteral("Help");
        QTest::newRow("Esc") << QStringLiteral("Esc");
    }
    void cancelledFromTheDialog()
    {
        QFETCH(QString, button);
        DialProfile d;
        QVERIFY(d.start());
        // No password is stored, but the cancel lands before that matters.
        d.dun({QStringLiteral("ConName"), QStringLiteral("MyISP"), QStringLiteral("Username"), QStringLiteral("joe")});
        // Connection type 1, for which buttonsByType expects both Play and RecordCmd to be
        // enabled.
        d.settings().setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("1"));
        SetupDialog dialog(*d.p->core, &d.prompts);
        QStringList helpOpened;
        // Records requested help pages instead of opening them, so the test can check that none
        // opened.
        dialog.setHelpOpener([&helpOpened](const QUrl &page) { helpOpened.append(page.toString()); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.TabStrip1()->setCurrentIndex(SetupDialog::Connections);
        ConnectionsTab *tab = dialog.connectionsTab();
        QVERIFY(tab->Play()->isEnabled());
        QVERIFY(tab->RecordCmd()->isEnabled());
        // Seconds of 20 ms keep pauses short but real, so the press falls during a pause.
        tab->test().setSecondMs(20);
        const auto press = [&dialog, button] {
            if (button == QLatin1String("Done"))
                dialog.OK()->click();
            else if (button == QLatin1String("Cancel"))
                dialog.Cancel()->click();
            else if (button == QLatin1String("Help"))
                dialog.SetupHelp()->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        // Pressing when the "Username:" line arrives makes the transcript stop just after it, as
        // the expected text shows.
        QObject::connect(&tab->test(), &ConnectionTest::add, &dialog, [press](const QString &t) {
            if (t.startsWith(QLatin1String("Username:")))
                press();
        });
        tab->Play()->click();
        QVERIFY(tab->TestFrame()->isVisible());
        const auto ended = [tab] { return !tab->test().TestMode(); };
        QVERIFY(QCoro::waitFor(waitUntil(10000, ended)));
        // Extra time, so a late close of the dialog or a help page opened afterwards would still
        // be seen.
        QCoro::waitFor(pauseMs(200));
        QCOMPARE(tab->txtTestResults()->toPlainText(),
                 QStringLiteral("Testing Connection: MyISP\n\nUsername: joe\nTest Cancelled..............\n"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!tab->TestFrame()->isVisible());
        QVERIFY(tab->Play()->isVisible());
        QVERIFY(helpOpened.isEmpty());

        // Once the test has ended, Done closes the dialog and accepts it.
        dialog.OK()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // "Default" opens the default credentials in the Setup dialog's place, which shows again when they
    // close; the buttons follow the connection type.
    void buttonsByType()
    {
        CoreProfile p;
        ScriptedPrompts prompts;
        p.settings().setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("1"));
        SetupDialog dialog(*p.core, &prompts);
        dialog.show();
        ConnectionsTab *tab = dialog.connectionsTab();
        // RecordCmd is the "Default" button. It opens the default-credentials dialog and hides the
        // Setup dialog.
        tab->RecordCmd()->click();
        QVERIFY(tab->defaultDial());
        QVERIFY(tab->defaultDial()->isVisible());
        QVERIFY(!dialog.isVisible());
        tab->defaultDial()->cmdCancel()->click();
        // After cancelling, the tab no longer holds the dialog and the Setup dialog is visible
        // again.
        QVERIFY(!tab->defaultDial());
        QVERIFY(dialog.isVisible());

        // Indexed by connection type; each pair is (Play enabled, RecordCmd enabled). For example,
        // type 2 enables neither button, and types 1 and 3 enable both.
        const QList<QPair<bool, bool>> enabled{{true, false}, {true, true}, {false, false}, {true, true}};
        // The order differs from the index order, so each click has to change the buttons' state.
        // It ends on type 1, the type set at the start.
        for (int type : {0, 2, 3, 1}) {
            tab->ADType(type)->click();
            QCOMPARE(tab->Play()->isEnabled(), enabled[type].first);
            QCOMPARE(tab->RecordCmd()->isEnabled(), enabled[type].second);
        }
    }
};

QTEST_MAIN(TestDialSettings)
#include "tst_dialsettings.moc"

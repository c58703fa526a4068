/*
 * Checks five groups of start-up and shell rules, each table-driven test taking its rows from the
 * matching `_data` slot: `SettingText::toBool` over text, `WindowGeometry::loadNormal` over stored
 * top and left, `AutoUpdate`'s count-down labels and switching, and `ExitCheck::isPendingSnipe`
 * over an `AuctionItem`. The only state shared between tests is `m_dir`, the temporary folder
 * holding the settings file of the placement rows. `AutoUpdate` works on an `AppState` from a
 * fresh `Profile` and a `ShellState` built in each test, and the test reads the effects back from
 * those.
 */
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Setting.h"
#include "common/WindowPort.h"
#include "core/AuctionItem.h"
#include "shell/AutoUpdate.h"
#include "shell/ExitCheck.h"
#include "shell/ShellState.h"
#include "shell/WindowGeometry.h"
#include "support/Profile.h"

#include <QTemporaryDir>
#include <QTest>

// The rules of the start-up values, the window's place, the automatic-refresh count-down and the
// pending-snipe question.
class TestShellValues : public QObject
{
    Q_OBJECT
private slots:
    void booleans_data();
    void booleans();
    void placeOnScreen_data();
    void placeOnScreen();
    void countdown_data();
    void countdown();
    void toggleAndCustomTime();
    void tickStandsStillWhileBusy();
    void pendingSnipe_data();
    void pendingSnipe();

private:
    QTemporaryDir m_dir;
};

void TestShellValues::booleans_data()
{
    QTest::addColumn<QString>("text");
    // The test turns the optional result into one int, so true, false and "no value" fit in a
    // single column.
    QTest::addColumn<int>("expected"); // -1 no value
    QTest::newRow("1") << "1" << 1;
    // "-1" reads as true just like "1"; among these rows only "0" and "False" give false.
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("False") << "False" << 0;
    // Blank text and a word that is not a boolean give no value rather than false.
    QTest::newRow("blank") << "" << -1;
    QTest::newRow("word") << "yes please" << -1;
}

void TestShellValues::booleans()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto b = SettingText::toBool(text);
    // An empty optional maps to -1; a present bool converts to 0 or 1.
    QCOMPARE(b ? int(*b) : -1, expected);
}

void TestShellValues::placeOnScreen_data()
{
    // Screen 12000 by 9000 twips; the window is 10000 by 5100 unless stored otherwise.
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("left");
    QTest::addColumn<qint64>("wantTop");
    QTest::addColumn<qint64>("wantLeft");
    // Centred: top (9000 - 5100) / 2 = 1950, left (12000 - 10000) / 2 = 1000.
    QTest::newRow("nothing stored: centred") << QString() << QString() << qint64(1950) << qint64(1000);
    QTest::newRow("kept") << "100" << "200" << qint64(100) << qint64(200);
    // Each axis is judged on its own: a bad top is recentred while a good left is kept.
    QTest::newRow("top above the screen") << "-15" << "200" << qint64(1950) << qint64(200);
    // 3901 + 5100 = 9001 runs past the 9000 screen, so the top is recentred; 3900 + 5100 = 9000
    // exactly fits and is kept.
    QTest::newRow("bottom past the screen") << "3901" << "200" << qint64(1950) << qint64(200);
    QTest::newRow("bottom on the edge") << "3900" << "2000" << qint64(3900) << qint64(2000);
    // 2001 + 10000 = 12001 is past the 12000 width, so the left is recentred to 1000.
    QTest::newRow("right past the screen") << "100" << "2001" << qint64(100) << qint64(1000);
    // Text that doesn't read as a number is treated as nothing stored, while "12.4" keeps its
    // whole part, 12.
    QTest::newRow("unreadable") << "abc" << "12.4" << qint64(1950) << qint64(12);
}

void TestShellValues::placeOnScreen()
{
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(qint64, wantTop);
    QFETCH(qint64, wantLeft);
    // Removing the file gives every row an empty settings file, since `m_dir` lives across rows.
    QFile::remove(m_dir.filePath(QStringLiteral("s.ini")));
    IniFile s(m_dir.filePath(QStringLiteral("s.ini")));
    // Null strings in the data mean nothing is stored for that key.
    if (!top.isNull())
        s.setValue(QStringLiteral("Options"), QStringLiteral("NormalTop"), top);
    if (!left.isNull())
        s.setValue(QStringLiteral("Options"), QStringLiteral("NormalLeft"), left);
    const TwipsRect r = WindowGeometry::loadNormal(&s, 12000, 9000);
    // No row stores a size, so the default 10000 by 5100 is expected every time.
    QCOMPARE(r.width, qint64(10000));
    QCOMPARE(r.height, qint64(5100));
    QCOMPARE(r.top, wantTop);
    QCOMPARE(r.left, wantLeft);
}

void TestShellValues::countdown_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("labels"); // shown by the next ticks
    // Each tick counts down one second and then labels the rest: 3600 reads as hours:minutes
    // "01:00", and below an hour 3599 reads as minutes:seconds "59:59".
    QTest::newRow("an hour and a second") << 3601 << QStringList{"01:00", "59:59"};
    // Above an hour, alternate ticks show a space in place of the colon: 7299, 7298 and 7297
    // seconds give "02:01", "02 01", "02:01".
    QTest::newRow("blinking above an hour") << 7300 << QStringList{"02:01", "02 01", "02:01"};
    QTest::newRow("last seconds") << 2 << QStringList{"00:01", "00:00"};
}

void TestShellValues::countdown()
{
    QFETCH(int, start);
    QFETCH(QStringList, labels);
    Profile<> home;
    AppState &state = home.state;
    ShellState shell;
    // A non-zero minute count keeps automatic refresh on for these rows.
    shell.AutoUpdateMins = 120;
    shell.UpdateCountdown = start;
    AutoUpdate au(state, shell);
    for (const QString &want : labels)
        QCOMPARE(au.tick().value_or(QStringLiteral("<none>")), want);
    // Only the "last seconds" row gets to zero.
    if (shell.UpdateCountdown == 0) {
        // At zero the next tick asks for the refresh and shows nothing new.
        QVERIFY(!au.tick());
        QVERIFY(state.UpdateRequested);
    }
}

void TestShellValues::toggleAndCustomTime()
{
    Profile<> home;
    IniFile &s = home.settings;
    RecordingPort<> &ui = home.port;
    AppState &state = home.state;
    ShellState shell;
    AutoUpdate au(state, shell);

    bool beep = false;
    // With no "Refresh" setting the preset time is zero: switching on fails with a status error
    // and a beep, and the minutes stay 0.
    au.MnuSubToggleUpdate_Click(0, &beep);
    QCOMPARE(ui.status(), QStringLiteral("Error! Preset Update Time Is Set To Zero!"));
    QVERIFY(beep);
    QCOMPARE(shell.AutoUpdateMins, 0);

    // A preset of 60 switches on with 60 minutes and a count-down of 60 * 60 = 3600 seconds.
    s.setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("60"));
    au.MnuSubToggleUpdate_Click(0, &beep);
    QCOMPARE(ui.status(), QStringLiteral("Auto Update is On..."));
    QCOMPARE(shell.AutoUpdateMins, 60);
    QCOMPARE(shell.UpdateCountdown, 3600);
    // Switching off returns "00:00" as the label to show.
    QCOMPARE(au.MnuSubToggleUpdate_Click(0, &beep).value_or(QString()), QStringLiteral("00:00"));
    QCOMPARE(ui.status(), QStringLiteral("Auto Update is Off..."));
    QCOMPARE(shell.AutoUpdateMins, 0);

    // Shift three times from off: 1, 2, 3 minutes.
    for (int i = 0; i < 3; ++i)
        au.customTime(1);
    // Each `customTime(1)` adds one minute and restarts the count-down at minutes * 60: 3 * 60 =
    // 180.
    QCOMPARE(shell.AutoUpdateMins, 3);
    QCOMPARE(shell.UpdateCountdown, 180);
    QCOMPARE(ui.status(), QStringLiteral("Custom Auto Update Time....3 Minutes"));

    // Ctrl one minute short of the cap: the message shows the value before the cap, the count-down stays.
    shell.AutoUpdateMins = 1439;
    shell.UpdateCountdown = 77;
    // Argument 2 steps by five minutes: 1439 + 5 = 1444 goes past the 1440 cap.
    au.customTime(2);
    QCOMPARE(ui.status(), QStringLiteral("Custom Auto Update Time....1444 Minutes"));
    QCOMPARE(shell.AutoUpdateMins, 1440);
    QCOMPARE(shell.UpdateCountdown, 77);
}

void TestShellValues::tickStandsStillWhileBusy()
{
    Profile<> home;
    AppState &state = home.state;
    ShellState shell;
    shell.AutoUpdateMins = 5;
    shell.UpdateCountdown = 100;
    AutoUpdate au(state, shell);
    state.BidImminent = true;
    // While a bid is imminent or items are updating, a tick shows nothing.
    QVERIFY(!au.tick());
    state.BidImminent = false;
    state.UpdatingItems = true;
    QVERIFY(!au.tick());
    // The two busy ticks leave the count-down untouched at 100.
    QCOMPARE(shell.UpdateCountdown, 100);
    state.UpdatingItems = false;
    // The first free tick counts 100 down to 99, shown as minutes:seconds "01:39".
    QCOMPARE(au.tick().value_or(QString()), QStringLiteral("01:39"));
}

void TestShellValues::pendingSnipe_data()
{
    QTest::addColumn<QString>("myBid");
    QTest::addColumn<int>("lead");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("pending");
    // The rows that count as pending all have a maximum bid, a lead of 15 seconds and a status
    // from before placing (none, "BidPending", "Bid Validated").
    QTest::newRow("set up, not started") << "10.00" << 15 << "" << true;
    QTest::newRow("within two minutes") << "10.00" << 15 << "BidPending" << true;
    QTest::newRow("validated") << "10.00" << 15 << "Bid Validated" << true;
    QTest::newRow("placed") << "10.00" << 0 << "Bid Placed" << false;
    QTest::newRow("validation failed") << "10.00" << 0 << "Validation Failed" << false;
    QTest::newRow("completed") << "10.00" << 0 << "Completed" << false;
    // Without a maximum bid nothing is pending, even with a lead set.
    QTest::newRow("no maximum bid") << "" << 15 << "" << false;
    QTest::newRow("closed without a bid") << "10.00" << 0 << "" << false;
}

void TestShellValues::pendingSnipe()
{
    QFETCH(QString, myBid);
    QFETCH(int, lead);
    QFETCH(QString, status);
    QFETCH(bool, pending);
    AuctionItem item;
    // The item number is the same in every row; only the bid, lead and status vary.
    item.ItemNumber = QStringLiteral("123456789");
    item.MyBid = myBid;
    item.BidSecs = lead;
    item.BidStatus = status;
    QCOMPARE(ExitCheck::isPendingSnipe(item), pending);
}

QTEST_GUILESS_MAIN(TestShellValues)
#include "tst_shellvalues.moc"

// What the Setup dialog accepts and stores: the range and text checks of its boxes, and the values its
// opening stores by itself on a prepared profile.
#include "support/CoreProfile.h"

#include "common/SettingKeys.h"
#include "net/PasswordStore.h"
#include "settings/SetupLoad.h"
#include "settings/SetupRules.h"
#include "shell/ShellState.h"

#include <QTest>

// Tests SetupRules' checks on single box texts, and SetupLoad::storeLoadValues on a prepared
// CoreProfile.
class TestSetupRules : public QObject
{
    Q_OBJECT
private slots:
    void timingBoxes_data();
    void timingBoxes();
    void periodBoxes_data();
    void periodBoxes();
    void mailInterval_data();
    void mailInterval();
    void mailFields_data();
    void mailFields();
    void colours_data();
    void colours();
    void loadStoresWhatItShows();
    void loadLeavesStoredValuesAlone();
    void loadSwitchesRemoteOffWithoutAccount();
};

void TestSetupRules::timingBoxes_data()
{
    // box picks the range used in timingBoxes. An empty message means accepted; stored and value
    // are the text written back and its number.
    QTest::addColumn<int>("box"); // 0 dial, 1 hang-up, 2 wait, 3 tries
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // "" accepted
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("value");
    // Non-numeric or empty text gets this shared message instead of the box's range error.
    const QString notValid = SetupRules::NotValidTime;
    const QString dial = QStringLiteral("Error: Auto Dial Time Range is 5-60 Minutes");
    const QString hangup = QStringLiteral("Error: Hangup Time Range is 1-60 Minutes");
    QTest::newRow("dial 4") << 0 << "4" << dial << "" << qint64(0);
    // Both ends of 5-60 are accepted.
    QTest::newRow("dial 5") << 0 << "5" << "" << "5" << qint64(5);
    QTest::newRow("dial 60") << 0 << "60" << "" << "60" << qint64(60);
    QTest::newRow("dial 61") << 0 << "61" << dial << "" << qint64(0);
    // Accepted text is stored in normalized form: "07" becomes "7".
    QTest::newRow("dial 07") << 0 << "07" << "" << "7" << qint64(7);
    QTest::newRow("hang-up 0") << 1 << "0" << hangup << "" << qint64(0);
    // A fraction is stored as typed, but its value is rounded: 12.6 gives 13.
    QTest::newRow("hang-up 12.6") << 1 << "12.6" << "" << "12.6" << qint64(13);
    QTest::newRow("hang-up letters") << 1 << "ab" << notValid << "" << qint64(0);
    QTest::newRow("wait 100") << 2 << "100" << "Error: Wait Time Range is 1-99 Seconds" << "" << qint64(0);
    QTest::newRow("tries 0") << 3 << "0" << "Error: Re-Dial Attempts Range is 1-99" << "" << qint64(0);
    QTest::newRow("tries empty") << 3 << "" << notValid << "" << qint64(0);
    // A leading blank is dropped before storing.
    QTest::newRow("tries blank 3") << 3 << " 3" << "" << "3" << qint64(3);
}

void TestSetupRules::timingBoxes()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    QFETCH(qint64, value);
    // The order matches the box column: dial, hang-up, wait, tries.
    const SetupRules::Range *ranges[] = {&SetupRules::connectTime(), &SetupRules::hangupTime(),
                                         &SetupRules::retryDialTime(), &SetupRules::maxAttempts()};
    const SetupRules::Checked c = SetupRules::timing(text, *ranges[box]);
    // ok holds exactly when there is no message.
    QCOMPARE(c.ok, message.isEmpty());
    QCOMPARE(c.message, message);
    QCOMPARE(c.text, stored);
    QCOMPARE(c.value, value);
}

// Hours allow 0-24 and minutes 0-59. Non-numbers get a "Not Valid" message instead of the range
// error.
void TestSetupRules::periodBoxes_data()
{
    QTest::addColumn<bool>("hours");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("hours 24") << true << "24" << "";
    QTest::newRow("hours 25") << true << "25" << "Error: Auto Update Hour Time Range is 0-24 Minutes";
    QTest::newRow("hours x") << true << "x" << "Not Valid Auto Update Hour Entry";
    QTest::newRow("minutes 59") << false << "59" << "";
    QTest::newRow("minutes 60") << false << "60" << "Error: Auto Update Minute Time Range is 0-59 Minutes";
    QTest::newRow("minutes x") << false << "x" << "Not Valid Auto Update Minute Entry";
}

// Only the message is compared.
void TestSetupRules::periodBoxes()
{
    QFETCH(bool, hours);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const SetupRules::Checked c = hours ? SetupRules::periodHours(text) : SetupRules::periodMinutes(text);
    QCOMPARE(c.message, message);
}

// action tells the caller what to do with the box: leave it, empty it, or store the returned text.
void TestSetupRules::mailInterval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("action"); // 0 nothing, 1 empty the box, 2 store
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty keeps the stored one") << "" << 0 << "";
    QTest::newRow("letters empty the box") << "x" << 1 << "";
    // Zero and negative values are replaced by 20 rather than refused.
    QTest::newRow("0 becomes 20") << "0" << 2 << "20";
    QTest::newRow("negative becomes 20") << "-5" << 2 << "20";
    QTest::newRow("15") << "15" << 2 << "15";
}

void TestSetupRules::mailInterval()
{
    QFETCH(QString, text);
    QFETCH(int, action);
    QFETCH(QString, stored);
    const SetupRules::Interval i = SetupRules::interval(text);
    QCOMPARE(int(i.action), action);
    QCOMPARE(i.text, stored);
}

// Port rows go to portProblem and the others to lineProblem, with "X" as the field name. An empty
// problem means accepted.
void TestSetupRules::mailFields_data()
{
    QTest::addColumn<bool>("port");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("port 110") << true << "110" << true;
    QTest::newRow("port 65535") << true << "65535" << true;
    QTest::newRow("port 99999") << true << "99999" << false;
    QTest::newRow("port 0") << true << "0" << false;
    QTest::newRow("port letters") << true << "pop" << false;
    // An empty port is accepted, as a box not filled in yet.
    QTest::newRow("port not set yet") << true << "" << true;
    QTest::newRow("address") << false << "bob@example.org" << true;
    // A CR, an LF or a tab anywhere in an address gets it refused.
    QTest::newRow("address with CR LF") << false << "bob@example.org\r\nRCPT TO:<x@y>" << false;
    QTest::newRow("address with LF") << false << "bob@example.org\nx" << false;
    QTest::newRow("address with a tab") << false << "bob@\texample.org" << false;
}

void TestSetupRules::mailFields()
{
    QFETCH(bool, port);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const QString problem = port ? SetupRules::portProblem(text) : SetupRules::lineProblem(text, QStringLiteral("X"));
    QCOMPARE(problem.isEmpty(), accepted);
    if (!accepted)
        QVERIFY(problem.contains(port ? QStringLiteral("1-65535") : QStringLiteral("line breaks")));
}

// value packs the colour with red in the low byte: red + green×256 + blue×65536. For example
// orange is 255 + 128×256 = 33023, and white is 16777215.
void TestSetupRules::colours_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value"); // -1 refused
    QTest::newRow("red") << 255 << 0 << 0 << true << qint64(255);
    QTest::newRow("white") << 255 << 255 << 255 << true << qint64(16777215);
    QTest::newRow("orange") << 255 << 128 << 0 << true << qint64(33023);
    // Components outside 0-255 are refused even when the colour is marked valid.
    QTest::newRow("red 256") << 256 << 0 << 0 << true << qint64(-1);
    QTest::newRow("negative blue") << 0 << 0 << -1 << true << qint64(-1);
    // valid false refuses even black.
    QTest::newRow("invalid colour") << 0 << 0 << 0 << false << qint64(-1);
}

void TestSetupRules::colours()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto c = SetupRules::colour(red, green, blue, valid);
    // A refused colour is compared as -1.
    QCOMPARE(c ? qint64(c->value) : -1, value);
}

// storeLoadValues writes back what Setup's opening shows: normalized forms of stored values,
// defaults for missing ones, and the chosen site's locale row. The shell and state take up the
// same values.
void TestSetupRules::loadStoresWhatItShows()
{
    CoreProfile p;
    IniFile &s = p.settings();
    // A profile from an earlier run: site Germany, auto-add stored as "True", seconds off.
    s.setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("8"));
    // "True" from an earlier run is rewritten as "1" and switches AutoAddOn on.
    s.setValue(QStringLiteral("Options"), QStringLiteral("AutoAdd"), QStringLiteral("True"));
    s.setValue(QStringLiteral("Locale"), QStringLiteral("ShowSecs"), QStringLiteral("0"));
    // With ShowSecs at 0, this TimeFormat gives the clock format checked below.
    s.setValue(QStringLiteral("Locale"), QStringLiteral("TimeFormat"), QStringLiteral("2"));
    // A stored "-1" is rewritten as "1".
    s.setValue(QStringLiteral("bob"), QStringLiteral("EmailEn1"), QStringLiteral("-1"));

    // The member name picks the [bob] section for the per-member mail keys.
    SetupLoad::storeLoadValues(p.state(), p.core->shell(), QStringLiteral("bob"));

    // "<missing>" tells an absent key apart from an empty one.
    const auto value = [&](const char *section, const char *key) {
        return s.value(QLatin1String(section), QLatin1String(key), QStringLiteral("<missing>"));
    };
    QCOMPARE(value("Options", "ChkUpdates"), QStringLiteral("1"));
    QCOMPARE(value("Options", "BidsPendWarning"), QStringLiteral("1"));
    QCOMPARE(value("Options", "AutoDialType"), QStringLiteral("0"));
    QCOMPARE(value("Options", "AutoAdd"), QStringLiteral("1"));
    QVERIFY(p.core->shell().AutoAddOn);
    // The German site's row, written again.
    QCOMPARE(value("Locale", "SiteIndex"), QStringLiteral("8"));
    QCOMPARE(value("Locale", "Currency"), QStringLiteral("EUR"));
    QCOMPARE(value("Locale", "Day"), QStringLiteral("Tage"));
    QCOMPARE(value("Locale", "HomeTitle"), QStringLiteral("eBay Startseite"));
    QCOMPARE(p.state().DayWord, QStringLiteral("Tage"));
    // "Display Seconds" clear: stored again, and the 24-hour clock without seconds applied.
    QCOMPARE(value("Locale", "ShowSecs"), QStringLiteral("0"));
    QCOMPARE(p.core->shell().ClockFormat, QStringLiteral("hh:mm"));
    // The Remote tab's defaults.
    QCOMPARE(value("Remote", "ActPOP3Port"), QStringLiteral("110"));
    QCOMPARE(value("Remote", "ActSMTPPort"), QStringLiteral("25"));
    QCOMPARE(value("Remote", "EmailChkInterval"), QStringLiteral("20"));
    QCOMPARE(value("Remote", "AuthReq"), QStringLiteral("1"));
    QCOMPARE(value("bob", "EmailEn1"), QStringLiteral("1"));
    // Boxes that show clear, and keys whose control shows what they hold, are not written.
    QCOMPARE(value("Options", "Taskbar"), QStringLiteral("<missing>"));
    QCOMPARE(value("Options", "Sound"), QStringLiteral("<missing>"));
    QCOMPARE(value("Options", "AutoUpdateOpt"), QStringLiteral("<missing>"));
    QCOMPARE(value("Options", "Refresh"), QStringLiteral("<missing>"));
    QCOMPARE(value("bob", "EmailVer0"), QStringLiteral("<missing>"));
}

// Valid stored values are left as they are, including zeros that differ from the defaults.
void TestSetupRules::loadLeavesStoredValuesAlone()
{
    CoreProfile p;
    IniFile &s = p.settings();
    s.setValue(QStringLiteral("Options"), QStringLiteral("ChkUpdates"), QStringLiteral("0"));
    s.setValue(QStringLiteral("Options"), QStringLiteral("BidsPendWarning"), QStringLiteral("0"));
    s.setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("2"));
    s.setValue(QStringLiteral("Remote"), QStringLiteral("EmailChkInterval"), QStringLiteral("x"));
    s.setValue(QStringLiteral("Remote"), QStringLiteral("AuthReq"), QStringLiteral("0"));
    // An empty member name leaves every per-member section untouched.
    SetupLoad::storeLoadValues(p.state(), p.core->shell(), QString());
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("ChkUpdates")), QStringLiteral("0"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("BidsPendWarning")), QStringLiteral("0"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("AutoDialType")), QStringLiteral("2"));
    QCOMPARE(Keys::Options::AutoDialType.get(s), qint64(2));
    // A stored interval that is no number empties the box: nothing is stored.
    QCOMPARE(s.value(QStringLiteral("Remote"), QStringLiteral("EmailChkInterval")), QStringLiteral("x"));
    // An explicit "0" is kept rather than reset to the default "1".
    QCOMPARE(s.value(QStringLiteral("Remote"), QStringLiteral("AuthReq")), QStringLiteral("0"));
}

// Remote control stays on only when the mail account is complete, and the mail password is looked
// up through PasswordStore.
void TestSetupRules::loadSwitchesRemoteOffWithoutAccount()
{
    CoreProfile p;
    IniFile &s = p.settings();
    // Uses the profile's paths and settings, so what it stores is what storeLoadValues reads.
    PasswordStore store(p.paths, &s);
    s.setValue(QStringLiteral("Remote"), QStringLiteral("EnableRem"), QStringLiteral("1"));
    s.setValue(QStringLiteral("Remote"), QStringLiteral("ActName"), QStringLiteral("me@example.org"));
    s.setValue(QStringLiteral("Remote"), QStringLiteral("ActPOP3Server"), QStringLiteral("pop.example.org"));
    s.setValue(QStringLiteral("Remote"), QStringLiteral("ActSMTPServer"), QStringLiteral("smtp.example.org"));
    // No mail password: the account is incomplete, remote control goes off.
    QVERIFY(!SetupLoad::storeLoadValues(p.state(), p.core->shell(), QString()).remoteAccountOk);
    QCOMPARE(s.value(QStringLiteral("Remote"), QStringLiteral("EnableRem")), QStringLiteral("0"));
    // Complete: the stored switch stays.
    QVERIFY(store.store(Keys::Remote::ActPass, QStringLiteral("mail pass")));
    // The first call wrote EnableRem "0", so it is set back to "1" before checking that a complete
    // account keeps it.
    s.setValue(QStringLiteral("Remote"), QStringLiteral("EnableRem"), QStringLiteral("1"));
    QVERIFY(SetupLoad::storeLoadValues(p.state(), p.core->shell(), QString()).remoteAccountOk);
    QCOMPARE(s.value(QStringLiteral("Remote"), QStringLiteral("EnableRem")), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(TestSetupRules)
#include "tst_setuprules.moc"

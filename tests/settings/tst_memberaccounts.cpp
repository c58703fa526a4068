// The member accounts and what the first-run wizard's Finish stores, without their windows.
#include "support/CoreProfile.h"

#include "common/SettingKeys.h"
#include "itemlist/Categories.h"
#include "net/PasswordStore.h"
#include "settings/FirstRunSetup.h"
#include "settings/MemberAccounts.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// Tests MemberAccounts and FirstRunSetup::finish against a throwaway CoreProfile made in each test
// function, with no windows.
class TestMemberAccounts : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void confirmLabel_data();
    void confirmLabel();
    void saveAddsAndUpdatesInLowerCase();
    void deleteKeepsTheMailSection();
    void refusedSaveStoresNothing();
    void siteOfTheLocale_data();
    void siteOfTheLocale();
    void finishStoresTheFirstProfile();
    void finishWithoutAccount();
};

// Rows follow the order of the checks: member, password, confirmation, match, then character rules
// on the member. An empty message means accepted.
void TestMemberAccounts::checks_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::newRow("complete") << "bob" << "pw" << "pw" << "";
    // With every other field valid, each row isolates one failing check.
    QTest::newRow("no member") << "" << "pw" << "pw" << "No User ID Entered....";
    QTest::newRow("no password") << "bob" << "" << "pw" << "No User Password Entered....";
    QTest::newRow("no confirmation") << "bob" << "pw" << "" << "No User Confirmation Password Entered....";
    // The confirmation must match exactly, letter case included.
    QTest::newRow("letter case differs") << "bob" << "pw" << "PW" << "Confirmation Password Doesn't Match Users Password";
    QTest::newRow("line break in the member")
        << "bob\nx" << "pw" << "pw" << "User ID not allowed: it can't contain line breaks, tabs or other control characters.";
    QTest::newRow("equals in the member") << "a=b" << "pw" << "pw" << "User ID not allowed: it can't contain \"[\", \"]\" or \"=\".";
}

void TestMemberAccounts::checks()
{
    QFETCH(QString, member);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QCOMPARE(MemberAccounts::checkPass(member, password, confirm), message);
}

// confirmState gives the confirmation label's colour and whether the require box is enabled, or
// nothing while there is no password.
void TestMemberAccounts::confirmLabel_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("colour"); // -1 unchanged
    QTest::addColumn<bool>("requireEnabled");
    // No password gives no state at all, so the label keeps its colour whatever the confirmation
    // holds.
    QTest::newRow("no password") << "" << "x" << -1 << false;
    QTest::newRow("empty confirmation") << "pw" << "" << 0 << false;
    QTest::newRow("differs") << "pw" << "p" << 255 << false;
    // Only an exact match enables the require box.
    QTest::newRow("equal") << "pw" << "pw" << 40960 << true;
}

void TestMemberAccounts::confirmLabel()
{
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, colour);
    QFETCH(bool, requireEnabled);
    const auto state = MemberAccounts::confirmState(password, confirm);
    // A missing state is compared as colour -1.
    QCOMPARE(state ? int(state->colour) : -1, colour);
    QCOMPARE(state && state->requireEnabled, requireEnabled);
}

// Member names are stored in lower case, and saving the same name again updates the one account in
// place.
void TestMemberAccounts::saveAddsAndUpdatesInLowerCase()
{
    CoreProfile p;
    IniFile &s = p.settings();
    // Turning on one category and loading the menu puts "Cams" into the caption checked below.
    Keys::Categories[QStringLiteral("Cams")].set(s, true);
    p.core->categories().Load_Categories_Menu();
    MemberAccounts accounts(p.state(), p.core->categories());
    QSignalSpy captions(&accounts, &MemberAccounts::currentChanged);

    // The last argument becomes the member's LogIn value: true gives "1" here and false gives "0"
    // below.
    MemberAccounts::Saved saved = accounts.saveUser(QStringLiteral("BoB"), QStringLiteral("Pw1"), QStringLiteral("Pw1"), true);
    QVERIFY(saved.ok);
    QCOMPARE(saved.message, QStringLiteral("User bob has been added or updated!"));
    QCOMPARE(saved.title, QStringLiteral("User Added"));
    QCOMPARE(accounts.members(), QStringList{QStringLiteral("bob")});
    // The stored password is in protected form, and password() reads it back as plain text.
    QVERIFY(PasswordStore::isProtected(s.value(QStringLiteral("Users"), QStringLiteral("bob"))));
    QCOMPARE(accounts.password(QStringLiteral("bob")), QStringLiteral("Pw1"));
    QCOMPARE(s.value(QStringLiteral("LogIn"), QStringLiteral("bob")), QStringLiteral("1"));
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("LastUser")), QStringLiteral("bob"));
    QCOMPARE(s.value(QStringLiteral("Categories"), QStringLiteral("Cams")), QStringLiteral("1"));
    QCOMPARE(p.state().UserID, QStringLiteral("bob"));
    // One save emits currentChanged once, carrying the new window caption.
    QCOMPARE(captions.size(), 1);
    QCOMPARE(captions.at(0).at(0).toString(), QStringLiteral("Quillon II  -  User: bob  -  Category: Cams"));

    // The same member again: one account, the new password and LogIn value.
    QVERIFY(accounts.saveUser(QStringLiteral("bob"), QStringLiteral("Pw2"), QStringLiteral("Pw2"), false).ok);
    QCOMPARE(accounts.members(), QStringList{QStringLiteral("bob")});
    QCOMPARE(accounts.password(QStringLiteral("bob")), QStringLiteral("Pw2"));
    QCOMPARE(s.value(QStringLiteral("LogIn"), QStringLiteral("bob")), QStringLiteral("0"));
}

// Deleting a member removes its Users, LogIn and AdultLogin entries but keeps the section named
// after the member.
void TestMemberAccounts::deleteKeepsTheMailSection()
{
    CoreProfile p;
    IniFile &s = p.settings();
    MemberAccounts accounts(p.state(), p.core->categories());
    QVERIFY(accounts.saveUser(QStringLiteral("amy"), QStringLiteral("a"), QStringLiteral("a"), false).ok);
    QVERIFY(accounts.saveUser(QStringLiteral("bob"), QStringLiteral("b"), QStringLiteral("b"), false).ok);
    // The [bob] section holds mail settings that deleteUser must leave alone.
    s.setValue(QStringLiteral("bob"), QStringLiteral("Email0"), QStringLiteral("bob@example.org"));
    s.setValue(QStringLiteral("AdultLogin"), QStringLiteral("bob"), QStringLiteral("x"));

    // Not the current member: the current one stays, the next start's member goes.
    accounts.deleteUser(QStringLiteral("amy"));
    QCOMPARE(p.state().UserID, QStringLiteral("bob"));
    // Options/LastUser is removed even though the deleted member was not current.
    QVERIFY(!s.contains(QStringLiteral("Options"), QStringLiteral("LastUser")));
    QCOMPARE(accounts.members(), QStringList{QStringLiteral("bob")});

    QSignalSpy captions(&accounts, &MemberAccounts::currentChanged);
    accounts.deleteUser(QStringLiteral("bob"));
    QVERIFY(p.state().UserID.isEmpty());
    QVERIFY(accounts.members().isEmpty());
    for (const char *section : {"Users", "LogIn", "AdultLogin"})
        QVERIFY(!s.contains(QLatin1String(section), QStringLiteral("bob")));
    QCOMPARE(s.value(QStringLiteral("bob"), QStringLiteral("Email0")), QStringLiteral("bob@example.org"));
    QCOMPARE(captions.size(), 1);
    // With no member and no category, both labels are blank in the caption.
    QCOMPARE(captions.at(0).at(0).toString(), QStringLiteral("Quillon II  -  User:   -  Category:"));
}

// A save that fails the checks writes nothing, not even an empty settings file.
void TestMemberAccounts::refusedSaveStoresNothing()
{
    CoreProfile p;
    MemberAccounts accounts(p.state(), p.core->categories());
    // Records whether the settings file existed, so the check below holds either way.
    const QString before = QFile::exists(p.paths.settingsFile) ? QStringLiteral("file") : QStringLiteral("none");
    const MemberAccounts::Saved saved =
        accounts.saveUser(QString(), QStringLiteral("pw"), QStringLiteral("pw"), false);
    QVERIFY(!saved.ok);
    QCOMPARE(saved.message, QStringLiteral("No User ID Entered...."));
    QVERIFY(p.settings().sections().isEmpty());
    QCOMPARE(QFile::exists(p.paths.settingsFile) ? QStringLiteral("file") : QStringLiteral("none"), before);
    QVERIFY(p.state().UserID.isEmpty());
}

// Each row is a locale and the site index expected from it, or -1 when the locale has no site.
void TestMemberAccounts::siteOfTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("site"); // -1 none
    QTest::newRow("US") << "en_US" << 0;
    QTest::newRow("Australia") << "en_AU" << 1;
    QTest::newRow("Canada") << "en_CA" << 2;
    QTest::newRow("United Kingdom") << "en_GB" << 3;
    QTest::newRow("Austria (3079)") << "de_AT" << 4;
    QTest::newRow("Belgium, French") << "fr_BE" << 5;
    QTest::newRow("Belgium, Dutch") << "nl_BE" << 6;
    QTest::newRow("Germany") << "de_DE" << 8;
    QTest::newRow("Spain") << "es_ES" << 11;
    QTest::newRow("Switzerland, French") << "fr_CH" << 12;
    // A French Canadian locale has no site, unlike en_CA.
    QTest::newRow("Canada, French") << "fr_CA" << -1;
    QTest::newRow("Taiwan") << "zh_TW" << -1;
}

void TestMemberAccounts::siteOfTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, site);
    // nullopt becomes -1 through value_or.
    QCOMPARE(FirstRunSetup::siteForLocale(QLocale(locale)).value_or(-1), site);
}

// Finish with an account stores the member in lower case with a protected password, calls the
// callback once, creates the Saved Items folder and writes the first profile's defaults.
void TestMemberAccounts::finishStoresTheFirstProfile()
{
    CoreProfile p;
    IniFile &s = p.settings();
    int registered = 0;
    FirstRunSetup::Choices choices;
    choices.member = QStringLiteral("Bob");
    choices.password = choices.confirm = QStringLiteral("pw");
    choices.connection = FirstRunSetup::DialUpDefault;
    const FirstRunSetup::Finished done =
        FirstRunSetup::finish(p.state(), choices, QLocale(QStringLiteral("de_AT")), [&] { ++registered; });

    QVERIFY(done.accountStored);
    QCOMPARE(done.member, QStringLiteral("bob"));
    QCOMPARE(p.state().UserID, QStringLiteral("bob"));
    QCOMPARE(Get_User_Password(p.state(), QStringLiteral("bob")), QStringLiteral("pw"));
    QVERIFY(PasswordStore::isProtected(s.value(QStringLiteral("Users"), QStringLiteral("bob"))));
    QCOMPARE(registered, 1);
    QVERIFY(QDir(p.paths.data(QStringLiteral("Saved Items"))).exists());
    // Each entry is "Section/Key" and the value finish must have written. de_AT gives site 4 and
    // EUR, matching the Austria row of siteOfTheLocale.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("Options/LastUser"), QStringLiteral("bob")},
        {QStringLiteral("Options/AutoDialType"), QStringLiteral("0")},
        {QStringLiteral("Options/Sound"), QStringLiteral("1")},
        {QStringLiteral("Options/ClockSet"), QStringLiteral("1")},
        {QStringLiteral("Options/AutoComment"), QStringLiteral("1")},
        {QStringLiteral("Options/AEType"), QStringLiteral("0")},
        {QStringLiteral("Options/AutoUpdateOpt"), QStringLiteral("1")},
        {QStringLiteral("Options/ManualOption"), QStringLiteral("1")},
        {QStringLiteral("Options/AlarmValues"), QStringLiteral("1284")},
        {QStringLiteral("Options/BidsPendWarning"), QStringLiteral("1")},
        {QStringLiteral("Options/ChkUpdates"), QStringLiteral("1")},
        {QStringLiteral("Options/InstallVersion"), QStringLiteral("2.0.0.30")},
        {QStringLiteral("Options/InstallRevision"), QStringLiteral("1")},
        {QStringLiteral("Remote/AuthReq"), QStringLiteral("1")},
        {QStringLiteral("Categories/General"), QStringLiteral("1")},
        {QStringLiteral("Sounds/AddItem"), QStringLiteral("AddItem")},
        {QStringLiteral("Sounds/Lose"), QStringLiteral("Lose")},
        {QStringLiteral("Locale/SiteIndex"), QStringLiteral("4")},
        {QStringLiteral("Locale/Currency"), QStringLiteral("EUR")},
    };
    // Splits at the first "/". The "<missing>" default makes an absent key fail with a visible
    // value instead of an empty string.
    for (const auto &[where, value] : expected) {
        const QString section = where.section(QLatin1Char('/'), 0, 0), key = where.section(QLatin1Char('/'), 1);
        QCOMPARE(s.value(section, key, QStringLiteral("<missing>")), value);
    }
    // The typed key reads the same stored text back as the integer 0.
    QCOMPARE(Keys::Options::AutoDialType.get(s), qint64(0));
}

// withoutAccount stores no account even though a member is given, and leaves UserID empty.
void TestMemberAccounts::finishWithoutAccount()
{
    CoreProfile p;
    IniFile &s = p.settings();
    // A site chosen before finish; the locale below has none, so this index must survive.
    s.setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("3"));
    FirstRunSetup::Choices choices;
    choices.member = QStringLiteral("bob");
    choices.withoutAccount = true;
    // No callback is passed, so finish's callback argument is optional.
    const FirstRunSetup::Finished done = FirstRunSetup::finish(p.state(), choices, QLocale(QStringLiteral("fr_CA")));
    QVERIFY(!done.accountStored);
    QVERIFY(p.state().UserID.isEmpty());
    QVERIFY(s.keys(QStringLiteral("Users")).isEmpty());
    QVERIFY(!s.contains(QStringLiteral("Options"), QStringLiteral("LastUser")));
    // DSL or cable; a locale the list doesn't have keeps the current site.
    QCOMPARE(s.value(QStringLiteral("Options"), QStringLiteral("AutoDialType")), QStringLiteral("2"));
    QCOMPARE(done.siteIndex, 3);
    // The currency follows the kept site 3, the index that en_GB maps to in siteOfTheLocale.
    QCOMPARE(s.value(QStringLiteral("Locale"), QStringLiteral("Currency")), QStringLiteral("GBP"));
}

QTEST_GUILESS_MAIN(TestMemberAccounts)
#include "tst_memberaccounts.moc"

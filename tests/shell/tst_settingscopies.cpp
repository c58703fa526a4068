// The copies of the settings once the passwords live in a real keyring (a gnome-keyring-daemon on a bus
// of the test's own): they are the user's alone and hold none of the passwords, and the password key
// file goes, but only when nothing needs it any more.
#include "support/FileBytes.h"
#include "support/KeyringBus.h"
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "dialup/DialingMacro.h"
#include "net/Keyring.h"
#include "net/PasswordStore.h"
#include "shell/AppCore.h"
#include "shell/SettingsCopies.h"

#include <QTest>

#include <sys/stat.h>

namespace {

// The five passwords of a profile, and where the settings keep them.
const QList<std::pair<Setting<Secret>, QString>> &fivePasswords()
{
    static const QList<std::pair<Setting<Secret>, QString>> all{
        {Keys::Users[QStringLiteral("bob")], QStringLiteral("member-pw")},
        {Keys::Remote::ActPass, QStringLiteral("mail-pw")},
        {Keys::DUN::Password, QStringLiteral("dial-pw")},
        {Keys::DUN::DefaultPassword, QStringLiteral("default-dial-pw")},
        {Keys::Member::RemPass.of(QStringLiteral("bob")), QStringLiteral("remote-pw")}};
    return all;
}
} // namespace

class TestSettingsCopies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<KeyringBus>(true);
        QVERIFY(m_bus->keyringUp());
    }
    void cleanupTestCase() { m_bus.reset(); }
    void copiesHoldNoPasswordOnceMoved();
    void keyFileStaysWhileSomethingNeedsIt_data();
    void keyFileStaysWhileSomethingNeedsIt();

private:
    std::unique_ptr<KeyringBus> m_bus;
};

// A profile of an earlier version: five passwords protected with the key file, a damaged copy of the
// settings beside it readable by others, and an older copy with another member password. Its first
// start with a keyring moves the passwords over and takes them out of every copy.
void TestSettingsCopies::copiesHoldNoPasswordOnceMoved()
{
    QTemporaryDir dir;
    const Paths paths = Paths::forHome(dir.path());
    QVERIFY(paths.ensure());
    QByteArray oldCopy;
    {
        IniFile settings(paths.settingsFile);
        PasswordStore store(paths, &settings);
        QVERIFY(Keys::Options::LastUser.set(settings, QStringLiteral("bob")));
        for (const auto &[key, password] : fivePasswords())
            QVERIFY(key.set(settings, Secret{store.protect(password)}));
        // The copy with the member's earlier password.
        IniFile older(paths.settingsFile + QStringLiteral(".damaged-20230101-000000"));
        QVERIFY(Keys::Users[QStringLiteral("bob")].set(older, Secret{store.protect(QStringLiteral("old-pw"))}));
        QVERIFY(Keys::Options::LastUser.set(older, QStringLiteral("bob")));
    }
    const QString damaged = paths.settingsFile + QStringLiteral(".damaged-20240101-000000");
    QVERIFY(writeBytes(damaged, bytesOf(paths.settingsFile) + "\x89PNG garbage\r\n"));
    QVERIFY(QFile::setPermissions(damaged, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray damagedBefore = bytesOf(damaged);
    const QString keyFile = paths.system(QStringLiteral("PasswordKey.dat"));
    QVERIFY(QFile::exists(keyFile));

    AppCore core(paths);
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return !QFile::exists(keyFile); })));
    QVERIFY(core.keyring().usable());
    PasswordStore reader(core.state());
    QCOMPARE(reader.Get_User_Password(QStringLiteral("bob")), QStringLiteral("member-pw"));

    const QStringList copies = SettingsCopies::copies(paths.settingsFile);
    QCOMPARE(copies, (QStringList{paths.settingsFile + QStringLiteral(".damaged-20230101-000000"), damaged,
                                  paths.settingsFile + QStringLiteral(".lastgood")}));
    for (const QString &copy : copies) {
        QCOMPARE(modeOf(copy), 0600);
        const QByteArray bytes = bytesOf(copy);
        QVERIFY2(!bytes.contains("QLP1:"), qPrintable(copy));
        for (const auto &[key, password] : fivePasswords())
            QVERIFY2(!bytes.contains(password.toLatin1()), qPrintable(copy + QLatin1Char(' ') + password));
        QVERIFY(!bytes.contains("old-pw"));
    }
    // The copies that held the same passwords name the keyring's entries instead, as the settings do,
    // and keep all else byte for byte; the older copy keeps nothing of the member's earlier password.
    const QString before = dir.filePath(QStringLiteral("damaged-before.ini"));
    QVERIFY(writeBytes(before, damagedBefore));
    QByteArray expected = damagedBefore;
    for (const auto &[key, password] : fivePasswords()) {
        const QString reference = key.get(core.settings()).stored;
        QVERIFY(PasswordStore::isReference(reference));
        expected.replace(key.get(IniFile(before)).stored.toLatin1(), reference.toLatin1());
        QCOMPARE(key.get(IniFile(paths.settingsFile + QStringLiteral(".lastgood"))).stored, reference);
    }
    QCOMPARE(bytesOf(damaged), expected);
    const IniFile older(paths.settingsFile + QStringLiteral(".damaged-20230101-000000"));
    QVERIFY(older.contains(QStringLiteral("Users"), QStringLiteral("bob")));
    QCOMPARE(Keys::Users[QStringLiteral("bob")].get(older).stored, QString());
    QCOMPARE(Keys::Options::LastUser.get(older), QStringLiteral("bob"));
}

void TestSettingsCopies::keyFileStaysWhileSomethingNeedsIt_data()
{
    QTest::addColumn<QString>("needs"); // what else is in the profile
    QTest::addColumn<bool>("stays");
    QTest::newRow("nothing else") << "" << false;
    QTest::newRow("a copy with a member the settings lost") << "copy" << true;
    QTest::newRow("a sealed dialing macro") << "macro" << true;
    QTest::newRow("the settings file not written yet") << "settings" << true;
}

// The member's password lives in the keyring (its reference answered). The key file goes only when no
// file holds anything protected with it.
void TestSettingsCopies::keyFileStaysWhileSomethingNeedsIt()
{
    QFETCH(QString, needs);
    QFETCH(bool, stays);
    Profile<> p;
    PasswordStore store(p.state);
    const QString reference = PasswordStore::newReference();
    p.state.secrets.put(reference, QStringLiteral("member-pw"));
    QVERIFY(Keys::Users[QStringLiteral("bob")].set(p.settings, Secret{reference}));
    const QString lastGood = p.paths.settingsFile + QStringLiteral(".lastgood");
    QVERIFY(writeBytes(lastGood, bytesOf(p.paths.settingsFile)));
    QString amy;
    if (needs == QLatin1String("copy")) {
        // A member the settings file lost (cut off): the copy is the way back to the password.
        IniFile copy(lastGood);
        amy = store.protect(QStringLiteral("amy-pw"));
        QVERIFY(Keys::Users[QStringLiteral("amy")].set(copy, Secret{amy}));
    } else if (needs == QLatin1String("macro")) {
        ConnectMacro macro;
        macro.records.append(MacroEvent{0x100, 0x41, 0, 10, 0});
        QVERIFY(macro.save(p.paths.data(ConnectMacro::fileName()), store.purposeKey(ConnectMacro::KeyContext)));
        QVERIFY(ConnectMacro::isSealed(p.paths.data(ConnectMacro::fileName())));
    } else if (needs == QLatin1String("settings")) {
        // Protected in the settings file on disk, whatever this run holds in memory.
        IniFile onDisk(p.paths.settingsFile);
        QVERIFY(Keys::Remote::ActPass.set(onDisk, Secret{store.protect(QStringLiteral("mail-pw"))}));
    }
    const QString keyFile = store.keyFilePath();
    QVERIFY(!store.protect(QStringLiteral("x")).isEmpty());
    QVERIFY(QFile::exists(keyFile));

    SettingsCopies::clearMovedSecrets(p.state);
    QCOMPARE(SettingsCopies::dropKeyFileWhenUnneeded(p.state), !stays);
    QCOMPARE(QFile::exists(keyFile), stays);
    if (!amy.isEmpty()) {
        QCOMPARE(Keys::Users[QStringLiteral("amy")].get(IniFile(lastGood)).stored, amy);
        QCOMPARE(store.unprotect(amy), QStringLiteral("amy-pw"));
    }
    QCOMPARE(p.opLogLines().filter(QStringLiteral("Password Key File Removed")).size(), stays ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestSettingsCopies)
#include "tst_settingscopies.moc"

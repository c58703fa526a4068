/*
 * Checks how secrets are protected with the profile's key file and read back, both through the
 * free functions Encode_Password and Get_User_Password on an AppState and through a PasswordStore
 * built on the same Paths and IniFile. A protected value is the prefix "QLP1:" followed by Base64
 * of the sealed bytes. The tests cover text of any kind, older scrambled and clear-text values
 * being taken over, damaged values and key files, and the key file's permissions. init gives every
 * test a fresh Profile, so no key file or setting carries over from one test to the next.
 */
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "net/PasswordStore.h"
#include "support/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Returns the permission bits of a path, including the setuid, setgid and sticky bits through the
// 07777 mask, or -1 when stat fails, so a missing file never compares equal to a real mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

// Every slot runs between init and cleanup, against a profile made only for that slot.
class TestPasswordStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void protectAndReadBack_data();
    void protectAndReadBack();
    void noValue();
    void scrambledFormIsMovedToProtected_data();
    void scrambledFormIsMovedToProtected();
    void damagedValuesFailCleanly_data();
    void damagedValuesFailCleanly();
    void otherUsersKeyOpensNothing();
    void keyFileIsPrivate();
    void otherSecrets();
    void secretKeysAreStoredProtected();

private:
    // Owns the profile. The three members below it point into it or copy from it, so they are
    // valid only between init and cleanup.
    std::unique_ptr<Profile<>> m_home;
    Paths m_paths;
    IniFile *m_settings = nullptr;
    AppState *m_state = nullptr;
};

// Points the shortcuts at the new profile's settings and state, so the free functions and the
// stores built in the tests all share one IniFile.
void TestPasswordStore::init()
{
    m_home = std::make_unique<Profile<>>();
    m_paths = m_home->paths;
    m_settings = &m_home->settings;
    m_state = &m_home->state;
}

// Clears the raw pointers before the profile they point into is destroyed, so none of them is left
// dangling.
void TestPasswordStore::cleanup()
{
    m_state = nullptr;
    m_settings = nullptr;
    m_home.reset();
}

void TestPasswordStore::protectAndReadBack_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("hunter2");
    QTest::newRow("blanks") << QStringLiteral(" two  blanks and one at the end ");
    QTest::newRow("above 127") << QString::fromUtf8("pässwörd€é");
    QTest::newRow("outside the code page") << QString::fromUtf8("пароль");
    QTest::newRow("form characters") << QStringLiteral("p&ss=w+rd%#?;[x]");
    // Three hundred characters, to show that length does not cut the value short.
    QTest::newRow("long") << QString(300, QLatin1Char('k'));
}

// Each row's password must survive the round trip unchanged, including blanks, non-Latin text and
// characters that are special in forms.
void TestPasswordStore::protectAndReadBack()
{
    QFETCH(QString, password);
    const QString stored = Encode_Password(*m_state, password);
    // The clear password must not show through the stored form. A test on the prefix alone would
    // also pass with a plain encoding.
    QVERIFY(stored.startsWith(QStringLiteral("QLP1:")));
    QVERIFY(!stored.contains(password));
    // A fresh nonce each time: equal passwords do not give equal values.
    QVERIFY(Encode_Password(*m_state, password) != stored);

    // The dialogs write the key in lower case; the member may be asked for in any case.
    QVERIFY(m_settings->setValue(QStringLiteral("Users"), QStringLiteral("snipefan"), stored));
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("SnipeFan")), password);
    // Also after the settings were read again from the file.
    IniFile reread(m_paths.settingsFile);
    // A second IniFile and AppState over the same file, so the value must have reached the disk
    // and not only the first IniFile in memory.
    const AppState rereadState(m_paths, reread, m_home->clock, m_home->opLog, m_home->port);
    QCOMPARE(Get_User_Password(rereadState, QStringLiteral("snipefan")), password);
}

// An absent member, an empty stored value and an empty member name all read as an empty string.
// Setting an empty value must store it empty, not drop the key so that the "x" default would show.
void TestPasswordStore::noValue()
{
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("nobody")), QString());
    m_settings->setValue(QStringLiteral("Users"), QStringLiteral("blank"), QString());
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("blank")), QString());
    QCOMPARE(m_settings->value(QStringLiteral("Users"), QStringLiteral("blank"), QStringLiteral("x")), QString());
    QCOMPARE(Get_User_Password(*m_state, QString()), QString());
}

void TestPasswordStore::scrambledFormIsMovedToProtected_data()
{
    QTest::addColumn<QString>("cycle");
    QTest::addColumn<QString>("scrambled");
    QTest::addColumn<QString>("password");
    // Each character lowered by 3,1,4,1,5,9,2,6, 3,1,... (the built-in cycle).
    QTest::newRow("built-in cycle") << QString() << QString::fromUtf8("Pmeo`i!,-10è{")
                                    << QString::fromUtf8("Sniper#2024é€");
    // A cycle of "1" lowers every character by one, so S, n, i, p, e, r are stored as R, m, h, o,
    // d, q.
    QTest::newRow("cycle from the settings") << QStringLiteral("1") << QStringLiteral("Rmhodq") << QStringLiteral("Sniper");
    // A cycle setting that can't be read falls back to the built-in cycle: S-3, n-1, i-4, p-1 give
    // "Pmeo".
    QTest::newRow("unreadable cycle setting") << QStringLiteral("3,x") << QStringLiteral("Pmeo") << QStringLiteral("Snip");
}

void TestPasswordStore::scrambledFormIsMovedToProtected()
{
    QFETCH(QString, cycle);
    QFETCH(QString, scrambled);
    QFETCH(QString, password);
    if (!cycle.isEmpty())
        m_settings->setValue(QStringLiteral("Options"), QStringLiteral("ScrambleCycle"), cycle);
    m_settings->setValue(QStringLiteral("Users"), QStringLiteral("oldtimer"), scrambled);

    // Reading the scrambled value is what triggers the rewrite in protected form, and the member
    // may be asked for in any case.
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("OldTimer")), password);
    // Stored again protected, under the same key, and it still reads as the same password.
    IniFile reread(m_paths.settingsFile);
    const QString now = reread.value(QStringLiteral("Users"), QStringLiteral("oldtimer"));
    QVERIFY(now.startsWith(QStringLiteral("QLP1:")));
    // Rewriting must replace the one key, not add a second spelling of it beside the first.
    QCOMPARE(reread.keys(QStringLiteral("Users")), QStringList{QStringLiteral("oldtimer")});
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("oldtimer")), password);
}

void TestPasswordStore::damagedValuesFailCleanly_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("one sealed byte changed") << 0;
    QTest::newRow("cut short") << 1;
    QTest::newRow("not Base64") << 2;
    QTest::newRow("prefix only") << 3;
    QTest::newRow("extra byte") << 4;
}

void TestPasswordStore::damagedValuesFailCleanly()
{
    QFETCH(int, damage);
    const QString stored = Encode_Password(*m_state, QStringLiteral("correct horse"));
    // Drops the five-character "QLP1:" prefix and decodes the rest, giving the sealed bytes to
    // damage.
    QByteArray sealed = QByteArray::fromBase64(stored.mid(5).toLatin1());
    QString value;
    switch (damage) {
    case 0:
        // Flips the lowest bit of the third byte from the end, a change only an integrity check on
        // the sealed bytes can notice.
        sealed[sealed.size() - 3] = char(sealed[sealed.size() - 3] ^ 0x01);
        value = QStringLiteral("QLP1:") + QString::fromLatin1(sealed.toBase64());
        break;
    case 1:
        // Keeps only the first 30 sealed bytes.
        value = QStringLiteral("QLP1:") + QString::fromLatin1(sealed.left(30).toBase64());
        break;
    case 2:
        value = stored + QStringLiteral("*!");
        break;
    case 3:
        value = QStringLiteral("QLP1:");
        break;
    case 4:
        value = QStringLiteral("QLP1:") + QString::fromLatin1((sealed + 'x').toBase64());
        break;
    }
    m_settings->setValue(QStringLiteral("Users"), QStringLiteral("victim"), value);
    QCOMPARE(Get_User_Password(*m_state, QStringLiteral("victim")), QString());
    // Nothing is guessed or rewritten.
    QCOMPARE(m_settings->value(QStringLiteral("Users"), QStringLiteral("victim")), value);
}

void TestPasswordStore::otherUsersKeyOpensNothing()
{
    // This store and the AppState of the profile share one settings object. Deleting its key file
    // leaves the old sealed value with no key to open it.
    PasswordStore store(m_paths, m_settings);
    const QString stored = store.Encode_Password(QStringLiteral("mine"));
    QVERIFY(QFile::remove(store.keyFilePath()));
    QCOMPARE(store.unprotect(stored), std::nullopt);
    // A new key is made for the next value; the old value stays unreadable.
    const QString again = store.Encode_Password(QStringLiteral("mine"));
    QCOMPARE(store.unprotect(again), std::optional<QString>(QStringLiteral("mine")));
    QCOMPARE(store.unprotect(stored), std::nullopt);

    // A damaged key file is put aside, not used.
    QFile key(store.keyFilePath());
    // Thirty-two bytes is the size of a good key (see keyFileIsPrivate). Five bytes of text must
    // be set aside as damaged rather than read as a key.
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    QCOMPARE(store.unprotect(again), std::nullopt);
    const QString third = store.Encode_Password(QStringLiteral("new"));
    QCOMPARE(store.unprotect(third), std::optional<QString>(QStringLiteral("new")));
    // The damaged file is kept under a ".damaged" name next to where the key goes.
    QVERIFY(QFile::exists(store.keyFilePath() + QStringLiteral(".damaged")));
}

// No key file exists until the first value is protected. That first call creates a 32-byte key
// with owner-only access, inside a system folder that is itself owner-only.
void TestPasswordStore::keyFileIsPrivate()
{
    PasswordStore store(m_paths, m_settings);
    QVERIFY(!QFile::exists(store.keyFilePath()));
    QVERIFY(!store.Encode_Password(QStringLiteral("x")).isEmpty());
    QVERIFY(store.keyFilePath().startsWith(m_paths.systemDir + QLatin1Char('/')));
    const QFileInfo key(store.keyFilePath());
    QCOMPARE(key.size(), 32);
    QCOMPARE(modeOf(store.keyFilePath()), 0600);
    QCOMPARE(modeOf(m_paths.systemDir), 0700);

    // A key file opened up by someone is made private again when it is used.
    QVERIFY(QFile::setPermissions(store.keyFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(!store.Encode_Password(QStringLiteral("y")).isEmpty());
    QCOMPARE(modeOf(store.keyFilePath()), 0600);
}

void TestPasswordStore::otherSecrets()
{
    PasswordStore store(m_paths, m_settings);
    // A mail or dial-up password stored in the clear by an earlier version is used as it is.
    QCOMPARE(store.readSecret(QStringLiteral("plain old")), QStringLiteral("plain old"));
    const QString sealed = store.protect(QStringLiteral("mail pass"));
    QVERIFY(PasswordStore::isProtected(sealed));
    QCOMPARE(store.readSecret(sealed), QStringLiteral("mail pass"));
    // Something that has the protected prefix but can't be opened reads as empty, never as its own
    // raw text the way a clear value does.
    QCOMPARE(store.readSecret(QStringLiteral("QLP1:AAAA")), QString());
    // unprotect refuses text without the prefix, while readSecret passes such text through as a
    // clear-text secret.
    QCOMPARE(store.unprotect(QStringLiteral("not protected")), std::nullopt);
}

void TestPasswordStore::secretKeysAreStoredProtected()
{
    PasswordStore store(m_paths, m_settings);
    QVERIFY(store.store(Keys::Remote::ActPass, QStringLiteral("mail pass")));
    const QString stored = m_settings->value(QStringLiteral("Remote"), QStringLiteral("ActPass"));
    QVERIFY(PasswordStore::isProtected(stored));
    QVERIFY(!stored.contains(QStringLiteral("mail pass")));
    QCOMPARE(store.read(Keys::Remote::ActPass), QStringLiteral("mail pass"));
    // A value an earlier version stored in the clear is read as it is, and stored protected at its
    // next change.
    m_settings->setValue(QStringLiteral("DUN"), QStringLiteral("Password"), QStringLiteral("dial pass"));
    QCOMPARE(store.read(Keys::DUN::Password), QStringLiteral("dial pass"));
    QVERIFY(store.store(Keys::DUN::Password, QStringLiteral("new dial pass")));
    QVERIFY(PasswordStore::isProtected(m_settings->value(QStringLiteral("DUN"), QStringLiteral("Password"))));
    // An emptied box stores an empty value.
    QVERIFY(store.store(Keys::DUN::Password, QString()));
    QCOMPARE(m_settings->value(QStringLiteral("DUN"), QStringLiteral("Password"), QStringLiteral("x")), QString());
    // Without a key that can be made, nothing is stored and the old value stays.
    PasswordStore keyless(Paths::forHome(QStringLiteral("/proc/no-such-home")), m_settings);
    QVERIFY(!keyless.store(Keys::Remote::ActPass, QStringLiteral("other")));
    QCOMPARE(m_settings->value(QStringLiteral("Remote"), QStringLiteral("ActPass")), stored);
}

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"

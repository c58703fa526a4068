// The profile's secrets in a real keyring: a gnome-keyring-daemon on a bus of the test's own. An existing
// profile moves over on its first start with it, a new run reads every secret back into memory (without
// the old key file), a changed secret moves and its old entry goes, and a reference the keyring doesn't
// answer reads as unreadable, never as an empty password. What a start can't read is said once, with its
// cause: a locked keyring, or entries gone from it.
#include "support/KeyringBus.h"
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "net/Keyring.h"
#include "net/PasswordStore.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

#include <qt6keychain/keychain.h>

namespace {
// Starts (or keeps) the keyring's work going and waits until it has none left.
bool settled(Keyring &keyring, bool start = false)
{
    QSignalSpy idle(&keyring, &Keyring::idle);
    if (start)
        keyring.start();
    return idle.count() > 0 || idle.wait(20000);
}

// What the keyring holds under a reference: its text, or the job's error.
std::pair<QKeychain::Error, QString> entry(const QString &reference)
{
    QKeychain::ReadPasswordJob job(Keyring::Service);
    job.setAutoDelete(false);
    job.setKey(reference);
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    if (!done.wait(20000))
        return {QKeychain::OtherError, QStringLiteral("no answer")};
    return {job.error(), job.textData()};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<KeyringBus>(true);
        QVERIFY(m_bus->keyringUp());
        QVERIFY(Keyring::sessionBusNamed());
    }
    void cleanupTestCase() { m_bus.reset(); }
    void existingProfileMovesOver();
    void changedSecretMovesAndItsOldEntryGoes();
    void unansweredReferenceIsUnreadable();
    void turnedOffLeavesTheKeyringAlone();
    void unreadSecretsAreSaidOnce_data();
    void unreadSecretsAreSaidOnce();

private:
    std::unique_ptr<KeyringBus> m_bus;
};

void TestKeyring::existingProfileMovesOver()
{
    Profile<> p;
    // A profile of an earlier run: every kind of secret, protected with the key file or (the remote
    // password) stored in the clear by an older version.
    PasswordStore store(p.state);
    const QString memberPw = QString::fromUtf8("Pw 1\u00e9");
    QVERIFY(Keys::Users[QStringLiteral("bob")].set(p.settings, Secret{store.protect(memberPw)}));
    QVERIFY(Keys::Remote::ActPass.set(p.settings, Secret{store.protect(QStringLiteral("mail-pw"))}));
    QVERIFY(Keys::DUN::Password.set(p.settings, Secret{store.protect(QStringLiteral("dial-pw"))}));
    QVERIFY(Keys::Member::RemPass.of(QStringLiteral("bob")).set(p.settings, Secret{QStringLiteral("rem-pw")}));

    Keyring keyring(p.state);
    QVERIFY(settled(keyring, true));
    QVERIFY(keyring.usable());
    const QList<Setting<Secret>> keys = PasswordStore::secretKeys(p.settings);
    QCOMPARE(keys.size(), 5); // with DUN\DefaultPassword, which is empty
    for (const Setting<Secret> &key : keys) {
        const QString stored = key.get(p.settings).stored;
        QVERIFY2(stored.isEmpty() || PasswordStore::isReference(stored), qPrintable(key.key() + QLatin1Char('=') + stored));
    }
    // The settings file holds no secret in any form.
    const QByteArray onDisk = fileBytes(p.paths.settingsFile);
    for (const char *secret : {"QLP1:", "mail-pw", "dial-pw", "rem-pw", "Pw 1"})
        QVERIFY2(!onDisk.contains(secret), secret);
    QCOMPARE(entry(Keys::Users[QStringLiteral("bob")].get(p.settings).stored).second, memberPw);

    // The next run reads them back before they are needed; the old key file plays no part any more.
    QVERIFY(QFile::remove(p.paths.system(QStringLiteral("PasswordKey.dat"))));
    IniFile settings(p.paths.settingsFile);
    AppState next(p.paths, settings, p.clock, p.opLog, p.port);
    Keyring again(next);
    QSignalSpy loaded(&next.secrets, &SecretCache::loadEnded);
    again.start();
    QVERIFY(next.secrets.loading());
    QVERIFY(loaded.wait(20000));
    PasswordStore reader(next);
    QCOMPARE(reader.Get_User_Password(QStringLiteral("bob")), memberPw);
    QCOMPARE(reader.read(Keys::Remote::ActPass), QStringLiteral("mail-pw"));
    QCOMPARE(reader.read(Keys::DUN::Password), QStringLiteral("dial-pw"));
    QCOMPARE(reader.read(Keys::Member::RemPass.of(QStringLiteral("bob"))), QStringLiteral("rem-pw"));
}

void TestKeyring::changedSecretMovesAndItsOldEntryGoes()
{
    Profile<> p;
    Keyring keyring(p.state);
    QVERIFY(settled(keyring, true));
    const Setting<Secret> key = Keys::Users[QStringLiteral("bob")];
    QString previous;
    for (const char *password : {"first", "second", ""}) {
        QVERIFY(PasswordStore(p.state).store(key, QLatin1String(password)));
        // At once readable from memory and the settings, whether the keyring has it yet or not.
        QCOMPARE(PasswordStore(p.state).Get_User_Password(QStringLiteral("bob")), QLatin1String(password));
        QVERIFY(settled(keyring));
        const QString stored = key.get(p.settings).stored;
        if (*password) {
            QVERIFY(PasswordStore::isReference(stored));
            QCOMPARE(entry(stored), std::make_pair(QKeychain::NoError, QString::fromLatin1(password)));
        } else {
            QVERIFY(stored.isEmpty());
        }
        if (!previous.isEmpty())
            QCOMPARE(entry(previous).first, QKeychain::EntryNotFound);
        previous = stored;
    }
}

void TestKeyring::unansweredReferenceIsUnreadable()
{
    Profile<> p;
    QVERIFY(Keys::Users[QStringLiteral("bob")].set(p.settings, Secret{PasswordStore::newReference()}));
    Keyring keyring(p.state);
    QVERIFY(settled(keyring, true));
    PasswordStore store(p.state);
    QCOMPARE(store.userPassword(QStringLiteral("bob")), std::nullopt);
    QCOMPARE(store.Get_User_Password(QStringLiteral("bob")), QString());
    QVERIFY(store.passwordProblem(QStringLiteral("bob")).contains(QStringLiteral("keyring")));
    QCOMPARE(p.opLogLines().filter(QStringLiteral("Password Can't Be Read From The Keyring - Users\\bob")).size(), 1);
}

void TestKeyring::turnedOffLeavesTheKeyringAlone()
{
    // A throwaway profile (scripts/run's demo sets QUILLON_NO_KEYRING) with a password stored, then one
    // set up during the run: the user's keyring, though there and unlocked, gets neither.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const auto entries = [this] {
        QDBusMessage search = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        search << QVariant::fromValue(QMap<QString, QString>());
        const QDBusMessage answer = m_bus->bus->call(search, QDBus::Block, 20000);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2)
            return -1;
        return int(qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(0)).size()
                   + qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(1)).size());
    };
    const int before = entries();
    QVERIFY(before >= 0);
    Profile<> p;
    PasswordStore store(p.state);
    QVERIFY(Keys::Users[QStringLiteral("demo")].set(p.settings, Secret{store.protect(QStringLiteral("demo"))}));
    {
        qputenv("QUILLON_NO_KEYRING", "1");
        Keyring keyring(p.state);
        QVERIFY(settled(keyring, true));
        QVERIFY(!keyring.usable());
        QVERIFY(PasswordStore(p.state).store(Keys::Remote::ActPass, QStringLiteral("mail-pw")));
        // A move would begin after half a second of calm.
        QTest::qWait(1500);
        qunsetenv("QUILLON_NO_KEYRING");
    }
    for (const Setting<Secret> &key : {Keys::Users[QStringLiteral("demo")], Keys::Remote::ActPass})
        QVERIFY2(PasswordStore::isProtected(key.get(p.settings).stored), qPrintable(key.get(p.settings).stored));
    QCOMPARE(PasswordStore(p.state).Get_User_Password(QStringLiteral("demo")), QStringLiteral("demo"));
    QCOMPARE(entries(), before);

    // The same profile without it moves over: the keyring was there to take them.
    Keyring keyring(p.state);
    QVERIFY(settled(keyring, true));
    QVERIFY(keyring.usable());
    QVERIFY(PasswordStore::isReference(Keys::Users[QStringLiteral("demo")].get(p.settings).stored));
    QCOMPARE(entries(), before + 2);
}

void TestKeyring::unreadSecretsAreSaidOnce_data()
{
    QTest::addColumn<bool>("locked"); // the keyring locked; else its entries deleted
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("cause"); // in the log line of each secret
    // The locked row last: the daemon stays locked for the rest of the program.
    QTest::newRow("entries gone") << false << "Error! Passwords Missing From The Keyring..."
                                  << "no longer holds these stored passwords: member bob has no stored password; "
                                     "the mail account's password is missing."
                                  << "Entry not found";
    QTest::newRow("keyring locked") << true << "Error! The Keyring Is Locked..."
                                    << "keyring is locked, so these stored passwords can't be read: member bob's "
                                       "password, the mail account's password."
                                    << "The keyring is locked";
}

// What a start can't read from the keyring is said once, in words, with its cause: a locked keyring
// reads as if its entries were gone.
void TestKeyring::unreadSecretsAreSaidOnce()
{
    QFETCH(bool, locked);
    QFETCH(QString, status);
    QFETCH(QString, said);
    QFETCH(QString, cause);
    Profile<> p;
    {
        Keyring keyring(p.state);
        QVERIFY(settled(keyring, true));
        QVERIFY(PasswordStore(p.state).store(Keys::Users[QStringLiteral("bob")], QStringLiteral("member-pw")));
        QVERIFY(PasswordStore(p.state).store(Keys::Remote::ActPass, QStringLiteral("mail-pw")));
        QVERIFY(settled(keyring));
    }
    const QStringList references{Keys::Users[QStringLiteral("bob")].get(p.settings).stored,
                                 Keys::Remote::ActPass.get(p.settings).stored};
    for (const QString &reference : references) {
        QVERIFY(PasswordStore::isReference(reference));
        if (!locked) {
            QKeychain::DeletePasswordJob job(Keyring::Service);
            job.setAutoDelete(false);
            job.setKey(reference);
            QSignalSpy done(&job, &QKeychain::Job::finished);
            job.start();
            QVERIFY(done.wait(20000));
            QCOMPARE(job.error(), QKeychain::NoError);
        }
    }
    if (locked)
        QVERIFY(m_bus->lockKeyring());

    // The next start.
    IniFile settings(p.paths.settingsFile);
    RecordingPort<> port;
    AppState next(p.paths, settings, p.clock, p.opLog, port);
    Keyring again(next);
    QVERIFY(settled(again, true));
    QTRY_COMPARE_WITH_TIMEOUT(port.messages.size(), 1, 20000);
    QVERIFY2(port.messages.first().contains(said), qPrintable(port.messages.first()));
    QCOMPARE(port.statuses, QStringList{status});
    QStringList lines = p.opLogLines().filter(QStringLiteral("Password Can't Be Read From The Keyring - "));
    lines.sort();
    QCOMPARE(lines, (QStringList{QStringLiteral("Password Can't Be Read From The Keyring - Remote\\ActPass - ") + cause,
                                 QStringLiteral("Password Can't Be Read From The Keyring - Users\\bob - ") + cause}));
    // Nothing reads as an empty password meanwhile, and nothing is said twice.
    QCOMPARE(PasswordStore(next).userPassword(QStringLiteral("bob")), std::nullopt);
    QTest::qWait(100);
    QCOMPARE(port.messages.size(), 1);
}

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"

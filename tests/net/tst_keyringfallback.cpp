// Where there is no keyring, the secrets stay protected with the key file as before: without a session
// bus, and on a bus without a Secret Service.
#include "support/KeyringBus.h"
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "net/Keyring.h"
#include "net/PasswordStore.h"

#include <QSignalSpy>
#include <QTest>

class TestKeyringFallback : public QObject
{
    Q_OBJECT
private slots:
    void secretsStayProtected_data();
    void secretsStayProtected();
};

void TestKeyringFallback::secretsStayProtected_data()
{
    QTest::addColumn<bool>("bus");
    // The bus-less row first: once a bus is named, this process's D-Bus client stays on it.
    QTest::newRow("no session bus") << false;
    QTest::newRow("a bus without a Secret Service") << true;
}

void TestKeyringFallback::secretsStayProtected()
{
    QFETCH(bool, bus);
    std::unique_ptr<KeyringBus> keyringBus;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus)
        keyringBus = std::make_unique<KeyringBus>(false);
    Profile<> p;
    PasswordStore old(p.state);
    QVERIFY(Keys::Remote::ActPass.set(p.settings, Secret{old.protect(QStringLiteral("mail-pw"))}));

    Keyring keyring(p.state);
    QSignalSpy idle(&keyring, &Keyring::idle);
    keyring.start();
    QVERIFY(idle.count() > 0 || idle.wait(20000));
    QVERIFY(!keyring.usable());
    QVERIFY(PasswordStore(p.state).store(Keys::Users[QStringLiteral("bob")], QStringLiteral("member-pw")));
    for (const Setting<Secret> &key : {Keys::Remote::ActPass, Keys::Users[QStringLiteral("bob")]})
        QVERIFY(PasswordStore::isProtected(key.get(p.settings).stored));
    PasswordStore store(p.state);
    QCOMPARE(store.Get_User_Password(QStringLiteral("bob")), QStringLiteral("member-pw"));
    QCOMPARE(store.read(Keys::Remote::ActPass), QStringLiteral("mail-pw"));
    QCOMPARE(p.opLogLines().filter(QStringLiteral("Keyring Not Used - ")).size(), bus ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestKeyringFallback)
#include "tst_keyringfallback.moc"

// What start-up finds wrong with the settings: a damaged settings file is copied aside unchanged before
// anything writes to it, and passwords protected with a key file that is gone are named.
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "net/PasswordStore.h"
#include "shell/SettingsCheck.h"

#include <QTest>

class TestSettingsCheck : public QObject
{
    Q_OBJECT
private slots:
    void damagedFileIsCopiedAside();
    void wholeFileIsLeftAlone();
    void missingKeyFileIsNamed();
};

void TestSettingsCheck::damagedFileIsCopiedAside()
{
    Profile<> p;
    // A file cut in the middle of its member section.
    const QByteArray damaged("[Options]\r\nLastUser=bob\r\n[Hosts]\r\nItem=http://127.0.0.1:1\r\n[Us");
    QFile f(p.paths.settingsFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    IniFile settings(p.paths.settingsFile);
    const SettingsCheck::Damage d = SettingsCheck::keepDamaged(settings, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QVERIFY(d.what.startsWith(QStringLiteral("has a line that is neither")));
    QCOMPARE(d.copy, p.paths.settingsFile + QStringLiteral(".damaged-20240506-070809"));
    // Later writes go to the settings file; the copy keeps the bytes as they were.
    QVERIFY(Keys::Options::LastUser.set(settings, QStringLiteral("amy")));
    QFile copy(d.copy);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), damaged);
    QCOMPARE(SettingsCheck::damageLogLine(d),
             QStringLiteral("Settings File Damaged - It has a line that is neither a section, a key nor a comment "
                            "(line 5), Copy: ")
                 + d.copy);
    QVERIFY(SettingsCheck::damageMessage(settings.path(), d).contains(QDir::toNativeSeparators(d.copy)));
    // The file is a settings file again, with all that could be read: the next start finds nothing.
    IniFile next(p.paths.settingsFile);
    QCOMPARE(next.damage(), QString());
    QCOMPARE(Keys::Options::LastUser.get(next), QStringLiteral("amy"));
    QCOMPARE(next.value(QStringLiteral("Hosts"), QStringLiteral("Item")), QStringLiteral("http://127.0.0.1:1"));
}

void TestSettingsCheck::wholeFileIsLeftAlone()
{
    Profile<> p;
    QVERIFY(Keys::Options::LastUser.set(p.settings, QStringLiteral("bob")));
    IniFile settings(p.paths.settingsFile);
    const SettingsCheck::Damage d = SettingsCheck::keepDamaged(settings, QDateTime::currentDateTime());
    QVERIFY(d.what.isEmpty());
    QVERIFY(d.copy.isEmpty());
    QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
    QVERIFY(SettingsCheck::damageMessage(settings.path(), d).isEmpty());
}

void TestSettingsCheck::missingKeyFileIsNamed()
{
    Profile<> p;
    QVERIFY(PasswordStore(p.state).store(Keys::Users[QStringLiteral("bob")], QStringLiteral("pw")));
    QVERIFY(PasswordStore(p.state).store(Keys::Remote::ActPass, QStringLiteral("mail")));
    QCOMPARE(SettingsCheck::lockedSecrets(p.state), QStringList());
    QVERIFY(QFile::remove(p.paths.system(QStringLiteral("PasswordKey.dat"))));
    const QStringList locked = SettingsCheck::lockedSecrets(p.state);
    QCOMPARE(locked, (QStringList{QStringLiteral("Users\\bob"), QStringLiteral("Remote\\ActPass")}));
    QVERIFY(SettingsCheck::keyFileLogLine(p.state, locked).startsWith(QStringLiteral("Password Key File Missing - ")));
    QVERIFY(SettingsCheck::keyFileMessage(p.state, locked).contains(QStringLiteral("is missing")));
}

QTEST_GUILESS_MAIN(TestSettingsCheck)
#include "tst_settingscheck.moc"

// What start-up finds wrong with the settings: a damaged settings file is copied aside unchanged before
// anything writes to it, a cut one too (and the last good one put back where it was cut from it), the
// copies are the user's alone, and passwords protected with a key file that is gone are named.
#include "support/FileBytes.h"
#include "support/Profile.h"

#include "common/SettingKeys.h"
#include "net/PasswordStore.h"
#include "shell/SettingsCheck.h"
#include "shell/SettingsCopies.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(QUILLON_TEST_DATA "/ini/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsCheck : public QObject
{
    Q_OBJECT
private slots:
    void damagedFileIsCopiedAside();
    void cutFileIsKeptAndReported_data();
    void cutFileIsKeptAndReported();
    void wholeFileIsLeftAlone();
    void missingFileKeepsTheLastGoodAside();
    void copyKilledWhileWrittenIsNeverTorn_data();
    void copyKilledWhileWrittenIsNeverTorn();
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

void TestSettingsCheck::cutFileIsKeptAndReported_data()
{
    QTest::addColumn<QString>("file");   // in tests/data/ini, found as the settings file
    QTest::addColumn<bool>("lastGood");  // last-good-profile.ini kept as the last good settings file
    QTest::addColumn<QString>("what");   // how the file fails
    QTest::addColumn<bool>("restored");  // the last good file is put back

    const QString cutShort = QStringLiteral("was cut short: it holds only the first %1 of the 260 bytes of the last "
                                            "good settings file");
    // Columns: file | lastGood | what | restored
    QTest::newRow("cut before the sections, no last good file")
        << "cut-before-options.ini" << false
        << "ends before the sections the program always writes ([Options])" << false;
    QTest::newRow("cut before the sections, put back") << "cut-before-options.ini" << true << cutShort.arg(9) << true;
    QTest::newRow("cut after the member, put back") << "cut-after-options.ini" << true << cutShort.arg(77) << true;
    QTest::newRow("a line lost, kept as it is")
        << "lost-member.ini" << true << "lacks what the last good settings file held (Users\\bob)" << false;
}

// A settings file cut at a line end reads as a settings file; what is missing is known by the
// section every start writes and by the last good settings file. Nothing of it is lost without a word.
void TestSettingsCheck::cutFileIsKeptAndReported()
{
    QFETCH(QString, file);
    QFETCH(bool, lastGood);
    QFETCH(QString, what);
    QFETCH(bool, restored);
    Profile<> p;
    const QByteArray found = fixture(file);
    const QByteArray good = fixture(QStringLiteral("last-good-profile.ini"));
    QVERIFY(!found.isEmpty() && good.size() == 260);
    QVERIFY(writeBytes(p.paths.settingsFile, found));
    const QString lastGoodFile = p.paths.settingsFile + QStringLiteral(".lastgood");
    if (lastGood)
        QVERIFY(writeBytes(lastGoodFile, good));
    // A copy an earlier version left readable by others.
    const QString older = p.paths.settingsFile + QStringLiteral(".damaged-20200101-000000");
    QVERIFY(writeBytes(older, found));
    QVERIFY(QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9));
    IniFile settings(p.paths.settingsFile);
    const SettingsCheck::Damage d = SettingsCheck::keepDamaged(settings, now);
    QCOMPARE(d.what, what);
    QCOMPARE(d.copy, p.paths.settingsFile + QStringLiteral(".damaged-20240506-070809"));
    QCOMPARE(bytesOf(d.copy), found);
    QCOMPARE(d.restored, restored);
    for (const QString &copy : {d.copy, older})
        QCOMPARE(modeOf(copy), 0600);
    const QString message = SettingsCheck::damageMessage(settings.path(), d);
    QVERIFY(message.contains(what));
    QVERIFY(message.contains(QStringLiteral("copied unchanged to \"%1\"").arg(d.copy)));
    if (restored) {
        // The file is the last good one again, member and password with it.
        QCOMPARE(d.lastGood, lastGoodFile);
        QCOMPARE(bytesOf(p.paths.settingsFile), good);
        QCOMPARE(Keys::Options::LastUser.get(settings), QStringLiteral("bob"));
        QVERIFY(settings.contains(QStringLiteral("Users"), QStringLiteral("bob")));
        QVERIFY(message.contains(QStringLiteral("\"%1\" was put back").arg(lastGoodFile)));
        QCOMPARE(SettingsCheck::damageLogLine(d), QStringLiteral("Settings File Damaged - It ") + what + QStringLiteral(", Copy: ")
                                                      + d.copy + QStringLiteral(", Put Back: ") + lastGoodFile);
    } else {
        // Kept as it is; the last good file, where there is one, is put aside for the user to put back.
        QCOMPARE(bytesOf(p.paths.settingsFile), found);
        QVERIFY(!settings.contains(QStringLiteral("Users"), QStringLiteral("bob")));
        if (lastGood) {
            QCOMPARE(d.lastGood, lastGoodFile + QStringLiteral("-20240506-070809"));
            QCOMPARE(bytesOf(d.lastGood), good);
            QCOMPARE(modeOf(d.lastGood), 0600);
            QVERIFY(message.contains(QStringLiteral("kept as \"%1\"").arg(d.lastGood)));
        } else {
            QCOMPARE(d.lastGood, QString());
        }
    }
    QVERIFY(!d.holdLastGood);

    // The run writes as every start does; the next start finds a good file and keeps it as the last
    // good one.
    QVERIFY(Keys::Options::WHwnd.set(settings, QStringLiteral("1")));
    QVERIFY(SettingsCheck::keepLastGoodAtEnd(settings, d));
    IniFile next(p.paths.settingsFile);
    QCOMPARE(SettingsCheck::keepDamaged(next, now.addSecs(60)).what, QString());
    QCOMPARE(bytesOf(lastGoodFile), bytesOf(p.paths.settingsFile));
    QCOMPARE(modeOf(lastGoodFile), 0600);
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
    // A start that found it good keeps it as the last good settings file, the user's alone.
    const QString lastGood = p.paths.settingsFile + QStringLiteral(".lastgood");
    QCOMPARE(bytesOf(lastGood), bytesOf(p.paths.settingsFile));
    QCOMPARE(modeOf(lastGood), 0600);
}

// No settings file: the start is a first one (the wizard's), and the last good file of an earlier run is
// put aside under a dated name that takes no other copy's place, and said, before the first run's own
// short settings become the last good ones at its end.
void TestSettingsCheck::missingFileKeepsTheLastGoodAside()
{
    Profile<> p;
    const QByteArray good = fixture(QStringLiteral("last-good-profile.ini"));
    const QString lastGoodFile = p.paths.settingsFile + QStringLiteral(".lastgood");
    QVERIFY(writeBytes(lastGoodFile, good));
    QVERIFY(QFile::setPermissions(lastGoodFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // One put aside by a start in the same second.
    const QString earlier = lastGoodFile + QStringLiteral("-20240506-070809");
    QVERIFY(writeBytes(earlier, "[Options]\r\n"));
    QVERIFY(!QFileInfo::exists(p.paths.settingsFile));

    IniFile settings(p.paths.settingsFile);
    const SettingsCheck::Damage d = SettingsCheck::keepDamaged(settings, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(d.lastGood, earlier + QStringLiteral("-2"));
    QCOMPARE(bytesOf(d.lastGood), good);
    QCOMPARE(modeOf(d.lastGood), 0600);
    QCOMPARE(bytesOf(earlier), QByteArray("[Options]\r\n"));
    QVERIFY(!QFileInfo::exists(lastGoodFile));
    QVERIFY(!QFileInfo::exists(p.paths.settingsFile));
    QCOMPARE(SettingsCheck::damageLogLine(d), QStringLiteral("Settings File Missing - Last Good Put Aside: ") + d.lastGood);
    const QString message = SettingsCheck::damageMessage(settings.path(), d);
    QVERIFY2(message.contains(QStringLiteral("\"%1\" is missing").arg(settings.path())), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("kept as \"%1\"").arg(d.lastGood)), qPrintable(message));

    // The first run stores what its wizard asked for; at its end that is the last good file.
    QVERIFY(Keys::Options::LastUser.set(settings, QStringLiteral("amy")));
    QVERIFY(SettingsCheck::keepLastGoodAtEnd(settings, d));
    QCOMPARE(bytesOf(lastGoodFile), bytesOf(p.paths.settingsFile));
    QCOMPARE(bytesOf(d.lastGood), good);
}

void TestSettingsCheck::copyKilledWhileWrittenIsNeverTorn_data()
{
    QTest::addColumn<bool>("older"); // an older copy of that name is there
    QTest::newRow("new copy") << false;
    QTest::newRow("over an older copy") << true;
}

// A copy of a large settings file, written by a process that is killed part-way through the write (by the
// file size limit's signal, at the byte the test chooses): under the copy's name there is the older copy
// or nothing, never the beginning of the new one.
void TestSettingsCheck::copyKilledWhileWrittenIsNeverTorn()
{
    QFETCH(bool, older);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("QLRev12.ini.lastgood"));
    if (older)
        QVERIFY(writeBytes(copy, "[Options]\r\nLastUser=bob\r\n"));
    const QByteArray before = bytesOf(copy);
    QByteArray large;
    for (int i = 0; large.size() < 256 * 1024; ++i)
        large += "[Users]\r\nmember" + QByteArray::number(i) + "=QLK1:0123456789abcdef\r\n";

    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8192;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        rlimit noCore{};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        SettingsCopies::writePrivate(copy, large);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the writer was not killed while writing");
    QCOMPARE(QFileInfo::exists(copy), older);
    QCOMPARE(bytesOf(copy), before);

    // Written whole when nothing stops it, the user's alone.
    QVERIFY(SettingsCopies::writePrivate(copy, large));
    QCOMPARE(bytesOf(copy), large);
    QCOMPARE(modeOf(copy), 0600);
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

// scripts/run, the demo, over the programs built for the tests: its throwaway profile is removed when
// the program ends normally (here asked by SIGTERM, as a logout does), and kept, with its place said, when
// the program ends abnormally (killed). Run from its start on a build that is up to date, it says
// nothing of a build. The user's keyring, a real one on the session bus, never gets
// the demo's password: it stays protected in the profile.
#include "support/KeyringBus.h"

#include "common/Paths.h"
#include "common/Wait.h"
#include "shell/SingleInstance.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestE2eDemoRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void profileKeptOnlyAfterAnAbnormalEnd_data();
    void profileKeptOnlyAfterAnAbnormalEnd();

private:
    // The entries in the keyring, which is the test's own (-1 when it can't be asked).
    int keyringEntries();
    std::unique_ptr<KeyringBus> m_bus;
};

int TestE2eDemoRun::keyringEntries()
{
    QDBusMessage search =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(QMap<QString, QString>());
    const QDBusMessage answer = m_bus->bus->call(search, QDBus::Block, 20000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2)
        return -1;
    return int(qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(0)).size()
               + qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(1)).size());
}

void TestE2eDemoRun::initTestCase()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    m_bus = std::make_unique<KeyringBus>(true);
    QVERIFY(m_bus->keyringUp());
    QCOMPARE(keyringEntries(), 0);
}

void TestE2eDemoRun::profileKeptOnlyAfterAnAbnormalEnd_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("says");
    // Whether the script starts by looking at the build (the tests' own, up to date) rather than being
    // handed the programs (QUILLON_RUN_BUILT).
    QTest::addColumn<bool>("checksTheBuild");
    QTest::newRow("up to date, ended by SIGTERM: removed") << int(SIGTERM) << false << "removed" << true;
    QTest::newRow("killed: kept") << int(SIGKILL) << true << "was killed by the signal SIGKILL: its profile is kept"
                                  << false;
}

void TestE2eDemoRun::profileKeptOnlyAfterAnAbnormalEnd()
{
    QFETCH(int, number);
    QFETCH(bool, kept);
    QFETCH(QString, says);
    QFETCH(bool, checksTheBuild);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *sub : {"tmp", "run", "home", "config"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(sub))));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString built = QFileInfo(QStringLiteral(QUILLON_BIN)).absolutePath();
    env.remove(QStringLiteral("QUILLON_RUN_BUILT"));
    env.remove(QStringLiteral("QUILLON_BUILD"));
    env.insert(checksTheBuild ? QStringLiteral("QUILLON_BUILD") : QStringLiteral("QUILLON_RUN_BUILT"), built);
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address);
    env.remove(QStringLiteral("QUILLON_HOME"));
    env.remove(QStringLiteral("QUILLON_NO_KEYRING"));
    // Under the sanitizers: what the whole program holds at its end is not this test's matter (its
    // parts' tests check their leaks); the exit status it gives is.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));

    QProcess script;
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(QUILLON_TEST_DATA "/../../scripts/run"), {});
    QVERIFY(script.waitForStarted(10000));
    QByteArray said;
    QString profile;
    static const QRegularExpression profileLine(QStringLiteral("Profile \\(settings, item list, OperationLog.txt\\): (\\S+)"));
    const auto programUp = [&] {
        said += script.readAll();
        const QRegularExpressionMatch m = profileLine.match(QString::fromLocal8Bit(said));
        if (!m.hasMatch())
            return false;
        profile = m.captured(1);
        QFile log(Paths::forHome(profile).data(QStringLiteral("OperationLog.txt")));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Program Started");
    };
    QVERIFY2(QCoro::waitFor(waitUntil(180000, programUp)), said.constData());
    QVERIFY(profile.startsWith(dir.filePath(QStringLiteral("tmp/quillon-demo-"))));
    // Nothing to build: not a word of a build, nor ninja's.
    QVERIFY2(!said.contains("run: building") && !said.contains("ninja"), said.constData());

    // The program, by the lock it holds on the profile.
    QFile lock(SingleInstance::lockFile(Paths::forHome(profile)));
    QVERIFY(lock.open(QIODevice::ReadOnly));
    const qint64 pid = lock.readLine().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(::kill(pid_t(pid), number) == 0);

    QVERIFY(script.waitForFinished(120000));
    said += script.readAll();
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QCOMPARE(script.exitCode(), kept ? 128 + number : 0);
    QVERIFY2(said.contains(says.toLocal8Bit()), said.constData());
    QCOMPARE(QFileInfo::exists(profile), kept);
    if (kept)
        QVERIFY2(said.contains(profile.toLocal8Bit()), said.constData());

    // The user's keyring holds nothing of the program; a kept profile has the demo's password protected.
    QCOMPARE(keyringEntries(), 0);
    if (kept) {
        QFile settings(Paths::forHome(profile).settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray bytes = settings.readAll();
        const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("(?im)^demo=(\\S*)")).match(QString::fromLatin1(bytes));
        QVERIFY2(stored.hasMatch(), bytes.constData());
        QVERIFY2(stored.captured(1).startsWith(QLatin1String("QLP1:")), qPrintable(stored.captured(1)));
    }
}

QTEST_GUILESS_MAIN(TestE2eDemoRun)
#include "tst_e2e_demorun.moc"

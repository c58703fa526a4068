#include "common/IniFile.h"
#include "common/Wait.h"
#include "support/SetUpProfile.h"
#include "support/SmallDisk.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The program on the disk its profile lives on: a profile that can't be written (a read-only file
// system, a full disk) never runs a program without its lock, a lock left behind is called what it is,
// and the profile's files are the user's alone whatever the umask or an older version left.
class TestProfileDisk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void profileThatCantBeWrittenDoesNotRun();
    void staleLockThatCantBeCleared_data();
    void staleLockThatCantBeCleared();
    void profileIsPrivate_data();
    void profileIsPrivate();
    void foldersMadeUnderAnOpenUmaskArePrivate();
    void browserFoldersMadeUnderAnOpenUmaskArePrivate();

private:
    // home: QUILLON_HOME, or empty for the XDG folders under xdgRoot.
    QProcess *start(const QString &home, const QString &xdgRoot = {});
    bool ended(QProcess *p) { return QCoro::waitFor(waitUntil(20000, [p] { return p->state() == QProcess::NotRunning; })); }
    static bool started(const QString &logFile)
    {
        return QCoro::waitFor(waitUntil(20000, [&] {
            QFile f(logFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("Program Started");
        }));
    }
    // A profile that has been set up (a fresh one opens the first-run wizard and waits).
    static void setUp(const QString &settingsFile) { setUpProfile(settingsFile); }

    // The program started with the environment given and the umask 000.
    QProcess *startUnderAnOpenUmask(const QProcessEnvironment &e);
    // The folders below root, each as path relative to root, that aren't 0700 (as "path mode"), and
    // those that are.
    static QStringList foldersBelow(const QString &root, const QStringList &skipped, QStringList *loose);

    std::unique_ptr<QTemporaryDir> m_runtime;
    QList<QProcess *> m_started;
};

void TestProfileDisk::init()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_BIN)), QUILLON_BIN);
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
}

void TestProfileDisk::cleanup()
{
    for (QProcess *p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    m_started.clear();
}

QProcess *TestProfileDisk::start(const QString &home, const QString &xdgRoot)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (home.isEmpty()) {
        e.remove(QStringLiteral("QUILLON_HOME"));
        e.insert(QStringLiteral("HOME"), xdgRoot);
        e.insert(QStringLiteral("XDG_DATA_HOME"), xdgRoot + QStringLiteral("/data"));
        e.insert(QStringLiteral("XDG_STATE_HOME"), xdgRoot + QStringLiteral("/state"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgRoot + QStringLiteral("/config"));
    } else {
        e.insert(QStringLiteral("QUILLON_HOME"), home);
    }
    auto *p = new QProcess;
    p->setProcessEnvironment(e);
    p->start(QStringLiteral(QUILLON_BIN), {});
    m_started.append(p);
    return p;
}

QProcess *TestProfileDisk::startUnderAnOpenUmask(const QProcessEnvironment &e)
{
    auto *p = new QProcess;
    m_started.append(p);
    p->setProcessEnvironment(e);
    const mode_t umaskWas = ::umask(0);
    p->start(QStringLiteral(QUILLON_BIN), {});
    ::umask(umaskWas);
    return p;
}

// Two starts on a profile whose lock can't be made: neither runs, and each says why.
void TestProfileDisk::profileThatCantBeWrittenDoesNotRun()
{
    SmallDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.problem()));
    const QString home = disk.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/system")));
    setUp(home + QStringLiteral("/QLRev12.ini"));
    QVERIFY(disk.setReadOnly(true));

    QProcess *first = start(home);
    QProcess *second = start(home);
    for (QProcess *p : {first, second}) {
        QVERIFY2(ended(p), "a start on a profile without a lock runs");
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 1);
        const QByteArray said = p->readAllStandardError();
        QVERIFY2(said.contains("can't create its lock " + QFile::encodeName(home) + "/system/quillon.lock"), said.constData());
        QVERIFY2(said.contains("is read-only"), said.constData());
        QVERIFY2(!said.contains("already running"), said.constData());
    }
}

void TestProfileDisk::staleLockThatCantBeCleared_data()
{
    QTest::addColumn<bool>("readOnly"); // else the disk is full
    QTest::addColumn<QString>("why");
    QTest::newRow("full disk") << false << "is full";
    QTest::newRow("read-only") << true << "is read-only";
}

// A program that ended without letting go of its lock, on a disk that can't take the lock's removal: the
// next start says the lock is stale, not that the program runs; with room again it runs.
void TestProfileDisk::staleLockThatCantBeCleared()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, why);
    SmallDisk disk;
    if (!disk.isValid())
        QSKIP(qPrintable(disk.problem()));
    const QString home = disk.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    setUp(home + QStringLiteral("/QLRev12.ini"));
    QProcess *crashed = start(home);
    QVERIFY(started(home + QStringLiteral("/OperationLog.txt")));
    const qint64 gone = crashed->processId();
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/system/quillon.lock")));

    QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill());
    QProcess *next = start(home);
    QVERIFY2(ended(next), "a start beside a lock it can't clear runs");
    QCOMPARE(next->exitCode(), 1);
    const QByteArray said = next->readAllStandardError();
    QVERIFY2(said.contains("is stale: process " + QByteArray::number(gone) + ", which held it, has ended"), said.constData());
    QVERIFY2(said.contains("can't be cleared"), said.constData());
    QVERIFY2(said.contains(why.toUtf8()), said.constData());
    QVERIFY2(!said.contains("already running"), said.constData());

    QVERIFY(readOnly ? disk.setReadOnly(false) : disk.makeRoom());
    QFile::remove(home + QStringLiteral("/OperationLog.txt"));
    QProcess *again = start(home);
    QVERIFY(started(home + QStringLiteral("/OperationLog.txt")));
    QCOMPARE(again->state(), QProcess::Running);
}

void TestProfileDisk::profileIsPrivate_data()
{
    QTest::addColumn<bool>("xdg");      // the XDG folders, else QUILLON_HOME
    QTest::addColumn<bool>("existing"); // a profile made before, open to others (0755 folders, 0644 files)
    QTest::newRow("new, own folder") << false << false;
    QTest::newRow("new, XDG folders") << true << false;
    QTest::newRow("existing, own folder") << false << true;
    QTest::newRow("existing, XDG folders") << true << true;
}

// Under the usual umask (022) a start leaves every folder of the profile 0700 and every file 0600, and
// takes other users' access away from a profile that had it; nothing outside the profile changes.
void TestProfileDisk::profileIsPrivate()
{
    QFETCH(bool, xdg);
    QFETCH(bool, existing);
    const mode_t umaskWas = ::umask(022);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString home = xdg ? QString() : root.filePath(QStringLiteral("profile"));
    const QStringList folders = xdg ? QStringList{root.filePath(QStringLiteral("data/quillon")),
                                                  root.filePath(QStringLiteral("state/quillon")),
                                                  root.filePath(QStringLiteral("config/quillon"))}
                                    : QStringList{home};
    const QString settingsFile = folders.last() + QStringLiteral("/QLRev12.ini");
    const QString dataDir = folders.first();
    const QString systemDir = xdg ? folders[1] : home + QStringLiteral("/system");

    // Beside the profile, and linked from inside it: not the profile's, never changed.
    const QString outside = root.filePath(QStringLiteral("data/other.txt"));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("data"))));
    QFile other(outside);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0644) == 0);
    if (existing) {
        for (const QString &folder : folders)
            QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(dataDir + QStringLiteral("/Saved Items")));
        QVERIFY(QDir().mkpath(systemDir + QStringLiteral("/QLIIAucItems")));
        for (const QString &file : {dataDir + QStringLiteral("/Saved Items/4512345678.html"),
                                    dataDir + QStringLiteral("/HttpLog.txt"),
                                    systemDir + QStringLiteral("/QLIIAucItems/_Auction Items Backup.dat")}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(outside, dataDir + QStringLiteral("/link-to-outside.txt")));
    }
    setUp(settingsFile);
    if (existing) {
        // As an older version or a looser umask left it.
        for (const QString &folder : folders) {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!it.fileInfo().isSymLink())
                    QVERIFY(::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644) == 0);
            }
        }
    }

    QProcess *p = start(home, root.path());
    QVERIFY(started(dataDir + QStringLiteral("/OperationLog.txt")));
    ::umask(umaskWas);
    // What the start writes after its log line (the settings, the item file) is on disk once it has
    // shown its window; a short settle covers the rest.
    QTest::qWait(1500);
    QCOMPARE(p->state(), QProcess::Running);

    int files = 0;
    for (const QString &folder : folders) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(folder).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
            if (S_ISLNK(st.st_mode))
                continue;
            const mode_t expected = S_ISDIR(st.st_mode) ? 0700 : 0600;
            QVERIFY2((st.st_mode & 07777) == expected,
                     qPrintable(QStringLiteral("%1 is %2").arg(path).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))));
            files += S_ISREG(st.st_mode) ? 1 : 0;
        }
    }
    // The settings, the item file and the log at least.
    QVERIFY2(files >= 3, qPrintable(QString::number(files)));
    QVERIFY(QFileInfo(settingsFile).exists() && QFileInfo(dataDir + QStringLiteral("/Auction Items.dat")).exists());
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(outside).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
    QVERIFY(::stat(QFile::encodeName(root.path()).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0755));
}

// A first start on a fresh account under an open umask (000), with no XDG folders named and no runtime
// folder: every folder the program makes is the user's alone, the parents it makes on the way (~/.local,
// ~/.local/state, ~/.config) and the socket's folder in the temporary folder too; the folders that were
// there stay as they were.
void TestProfileDisk::foldersMadeUnderAnOpenUmaskArePrivate()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString temp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(temp));
    const QMap<QString, mode_t> existing{{root.path(), 0755}, {home, 0755}, {temp, 01777}};
    for (auto folder = existing.cbegin(); folder != existing.cend(); ++folder)
        QVERIFY(::chmod(QFile::encodeName(folder.key()).constData(), folder.value()) == 0);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("QUILLON_HOME"), QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_STATE_HOME"),
                                QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_RUNTIME_DIR")})
        e.remove(name);
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("TMPDIR"), temp);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess *p = startUnderAnOpenUmask(e);
    // No settings: the first-run wizard waits (the run's start is logged after it), once the window's
    // load has stored its place in the settings, with every folder made before.
    const QString settingsFile = home + QStringLiteral("/.config/quillon/QLRev12.ini");
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] {
        return IniFile(settingsFile).contains(QStringLiteral("Options"), QStringLiteral("WHwnd"));
    })));
    QCOMPARE(p->state(), QProcess::Running);

    QStringList loose;
    const QStringList made = foldersBelow(root.path(), existing.keys(), &loose);
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QStringLiteral(", "))));
    for (const QString &folder : {QStringLiteral("home/.local"), QStringLiteral("home/.local/share/quillon"),
                                  QStringLiteral("home/.local/state"), QStringLiteral("home/.local/state/quillon"),
                                  QStringLiteral("home/.config"), QStringLiteral("home/.config/quillon"),
                                  QStringLiteral("tmp/quillon-") + QString::number(::geteuid())})
        QVERIFY2(made.contains(folder), qPrintable(folder + QStringLiteral(" not made; made: ") + made.join(QLatin1Char(' '))));
    for (auto folder = existing.cbegin(); folder != existing.cend(); ++folder) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(folder.key()).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, folder.value());
    }
}

QStringList TestProfileDisk::foldersBelow(const QString &root, const QStringList &skipped, QStringList *loose)
{
    QStringList made;
    QDirIterator walk(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (skipped.contains(path))
            continue;
        struct stat st {};
        const mode_t mode = ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
        const QString relative = QDir(root).relativeFilePath(path);
        if (mode == 0700)
            made.append(relative);
        else
            loose->append(QStringLiteral("%1 %2").arg(relative).arg(mode, 4, 8, QLatin1Char('0')));
    }
    return made;
}

// The program's browser window opened under an open umask (000), on a display where it draws with
// OpenGL: the folders it and its web engine make in the home folder (the cache folder and the shader
// cache Qt keeps there) are the user's alone as well.
void TestProfileDisk::browserFoldersMadeUnderAnOpenUmaskArePrivate()
{
    Xvfb display;
    QVERIFY(display.start("1024x768x24"));
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString profile = root.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(home));
    setUp(profile + QStringLiteral("/QLRev12.ini"));
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_STATE_HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                QStringLiteral("XDG_CACHE_HOME")})
        e.remove(name);
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("QUILLON_HOME"), profile);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Chromium's sandbox refuses root (CI); the page needs no GPU of Chromium's own.
    e.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    e.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    QProcess *p = startUnderAnOpenUmask(e);
    QVERIFY(started(profile + QStringLiteral("/OperationLog.txt")));

    // Help > Getting Started: the help's first page in the program's browser window, as the user opens it.
    QProcess keys;
    keys.start(QStringLiteral("xdotool"),
               QStringLiteral("search --sync --onlyvisible --pid %1 --name ^Quillon windowfocus --sync key alt+h sleep 1 key Return")
                   .arg(p->processId())
                   .split(QLatin1Char(' ')));
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return keys.state() == QProcess::NotRunning; })));
    QCOMPARE(keys.exitCode(), 0);
    // The page drawn: Qt has kept its first compiled shaders.
    const QString shaderCache = QStringLiteral(".cache/qtshadercache-") + QSysInfo::buildAbi();
    QVERIFY2(QCoro::waitFor(waitUntil(120000, [&] { return !QDir(home + QLatin1Char('/') + shaderCache).isEmpty(); })),
             "the browser window drew nothing");
    QCOMPARE(p->state(), QProcess::Running);

    QStringList loose;
    const QStringList made = foldersBelow(home, {}, &loose);
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QStringLiteral(", "))));
    for (const QString &folder : {QStringLiteral(".cache"), shaderCache})
        QVERIFY2(made.contains(folder), qPrintable(folder + QStringLiteral(" not made; made: ") + made.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestProfileDisk)
#include "tst_profiledisk.moc"

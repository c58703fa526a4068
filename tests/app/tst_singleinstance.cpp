/*
 * Tests that one program runs per profile, driven two ways: by starting the built program as child
 * processes with QUILLON_HOME and XDG_RUNTIME_DIR pointed at per-test temporary folders, and by
 * making SingleInstance objects in this process that hold, or ask for, a profile's place. init
 * gives every test a fresh runtime folder and home; cleanup kills any child still running and
 * deletes every QProcess started, so a failing test leaves no program holding a lock for the next
 * one. A start counts as running once "Program Started" is in the profile's OperationLog.txt.
 * Waits go through waitUntil under QCoro::waitFor, so the event loop keeps turning and an
 * in-process SingleInstance can answer its socket meanwhile. The hand-over tests speak the
 * socket's requests directly: a SHOW line, or an ADD line with byte counts followed by the bytes,
 * answered OK, NO or nothing.
 */
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "shell/SingleInstance.h"
#include "support/SetUpProfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>


// One running program per user and profile: a second start asks the first to show its window and
// ends without touching settings or logs.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartAsksTheFirstAndEnds();
    void askWaitsWithTheEventLoopRunning();
    void secondStartOfTheProgramLeavesTheFirstRunning();
    void lockOfAStartThatIsGoneIsTakenOver();
    void otherProfilesRunSideBySide();
    void handOverRequests_data();
    void handOverRequests();
    void oneProgramPerProfileWhateverTheRuntimeFolder();
    void socketFolderNotTheUsersOwnIsRefused_data();
    void socketFolderNotTheUsersOwnIsRefused();
    void programRefusesAFolderOpenToOthers();
    void failedListenIsReported();
    void idleConnectionsEndAndAreCapped();

private:
    // The system environment with the runtime folder (the test's own when none is given), the
    // profile as QUILLON_HOME, and Qt's offscreen platform so the program needs no display.
    QProcessEnvironment env(const QString &home, const QString &runtime = {}) const;
    // runtime: the runtime folder the start finds ($XDG_RUNTIME_DIR), the test's own by default.
    QProcess *start(const QString &home, const QString &runtime = {});
    // True once the process has stopped within 20 s; one still running is killed by cleanup.
    bool ended(QProcess *p) { return QCoro::waitFor(waitUntil(20000, [p] { return p->state() == QProcess::NotRunning; })); }
    // A profile that has been set up (a fresh one opens the first-run wizard and waits).
    static void setUp(const QString &home);
    // The profile's whole log, or an empty string while the log can't be opened, so a log not made
    // yet reads as "not started".
    QString logText(const QString &home) const;

    // Stands in as $XDG_RUNTIME_DIR, where the socket goes; m_home is the profile.
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_home;
    // Owns every process start() makes; cleanup deletes them.
    QList<QProcess *> m_started;
};

void TestSingleInstance::init()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_BIN)), QUILLON_BIN);
    m_runtime = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid() && m_home->isValid());
    // Owner-only, like a runtime folder: a folder others may write to is refused (see
    // socketFolderNotTheUsersOwnIsRefused), which would turn every start here into a refusal.
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSingleInstance::cleanup()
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

QProcessEnvironment TestSingleInstance::env(const QString &home, const QString &runtime) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // An empty runtime means the test's own folder; oneProgramPerProfileWhateverTheRuntimeFolder
    // passes a second one.
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? m_runtime->path() : runtime);
    e.insert(QStringLiteral("QUILLON_HOME"), home);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

QProcess *TestSingleInstance::start(const QString &home, const QString &runtime)
{
    auto *p = new QProcess;
    p->setProcessEnvironment(env(home, runtime));
    p->start(QStringLiteral(QUILLON_BIN), {});
    // Kept for cleanup even if the start failed, so nothing leaks.
    m_started.append(p);
    return p;
}

void TestSingleInstance::setUp(const QString &home)
{
    // The settings file sits at the profile's root, the same path secondStartAsksTheFirstAndEnds
    // checks stays absent.
    setUpProfile(home + QStringLiteral("/QLRev12.ini"));
}

QString TestSingleInstance::logText(const QString &home) const
{
    QFile f(home + QStringLiteral("/OperationLog.txt"));
    // Latin-1 maps every byte to a character, so contains() works even on a line the program is
    // still writing.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

void TestSingleInstance::secondStartAsksTheFirstAndEnds()
{
    // This test holds the first start's place for the profile.
    const Paths paths = Paths::forHome(m_home->path());
    // Lock and socket name come from the same home the child is given, so the child meets this
    // object rather than a profile of its own.
    SingleInstance first(SingleInstance::lockFile(paths), m_runtime->path(), SingleInstance::instanceName(paths));
    // This object now holds the lock and listens; the child has to find the place taken.
    QVERIFY(first.acquire() == SingleInstance::Start::First);
    QSignalSpy asked(&first, &SingleInstance::showRequested);

    QProcess *second = start(m_home->path());
    // While this waits the event loop runs, which is what lets first read the child's request and
    // emit showRequested.
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return second->state() == QProcess::NotRunning; })));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Exactly one show request, and exit code 0: the child asked and ended as a second start
    // should.
    QCOMPARE(asked.count(), 1);
    // Nothing of the profile was touched.
    QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("QLRev12.ini"))));
    QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("OperationLog.txt"))));
}

// The ask never holds its thread: the answer can come from the same event loop (here, the first start's
// socket in this very process), and one that begins listening only after the ask is found too.
void TestSingleInstance::askWaitsWithTheEventLoopRunning()
{
    const Paths paths = Paths::forHome(m_home->path());
    const QString lock = SingleInstance::lockFile(paths);
    const QString name = SingleInstance::instanceName(paths);
    SingleInstance second(lock, m_runtime->path(), name);
    auto first = std::make_unique<SingleInstance>(lock, m_runtime->path(), name);
    QSignalSpy asked(first.get(), &SingleInstance::showRequested);
    // The first takes its place only 300 ms after the ask has begun, so the ask has to keep trying
    // while this timer fires on the same loop; a QVERIFY failing inside the lambda fails the test
    // but returns only from the lambda.
    QTimer::singleShot(300, first.get(), [&first] { QVERIFY(first->acquire() == SingleInstance::Start::First); });
    QVERIFY(QCoro::waitFor(second.askFirstToShow(5000)));
    QCOMPARE(asked.count(), 1);
    // Nobody listening any more: false once the wait is over.
    first.reset();
    // A short 200 ms wait keeps the expected false from slowing the test.
    QVERIFY(!QCoro::waitFor(second.askFirstToShow(200)));
}

void TestSingleInstance::secondStartOfTheProgramLeavesTheFirstRunning()
{
    setUp(m_home->path());
    QProcess *first = start(m_home->path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return logText(m_home->path()).contains(QLatin1String("Program Started")); })));
    // The first start goes on with its start-up duties (time-zone check and the like) for a moment:
    // take the profile as it stands once it has been still for a while.
    QFile ini(m_home->filePath(QStringLiteral("QLRev12.ini")));
    // Settings and log together: a change in either restarts the stillness clock below.
    const auto snapshot = [&] {
        QByteArray all;
        if (ini.open(QIODevice::ReadOnly)) {
            all = ini.readAll();
            ini.close();
        }
        return all + logText(m_home->path()).toUtf8();
    };
    // Example: if the log grows at 0.4 s and the settings change at 1.1 s, still restarts both
    // times and the wait ends at 2.6 s, 1.5 s after the last change, within the 20 s limit.
    QByteArray seen = snapshot();
    QElapsedTimer still;
    still.start();
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] {
        const QByteArray now = snapshot();
        if (now != seen) {
            seen = now;
            still.restart();
        }
        return still.elapsed() >= 1500;
    })));
    // The baseline is read only once the profile is still, so the first start's own late writes
    // aren't taken for the second's.
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = ini.readAll();
    ini.close();
    const QString logBefore = logText(m_home->path());

    QProcess *second = start(m_home->path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return second->state() == QProcess::NotRunning; })));
    QCOMPARE(second->exitCode(), 0);
    // The second has already ended with 0 while the first keeps running.
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), settingsBefore);
    QCOMPARE(logText(m_home->path()), logBefore);
}

void TestSingleInstance::lockOfAStartThatIsGoneIsTakenOver()
{
    setUp(m_home->path());
    QProcess *crashed = start(m_home->path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return logText(m_home->path()).contains(QLatin1String("Program Started")); })));
    // Killed outright: its lock file and socket stay behind.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    // Without this the wait below would find the crashed start's "Program Started" and pass
    // without next ever starting.
    QFile::remove(m_home->filePath(QStringLiteral("OperationLog.txt")));

    QProcess *next = start(m_home->path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return logText(m_home->path()).contains(QLatin1String("Program Started")); })));
    QCOMPARE(next->state(), QProcess::Running);
}

void TestSingleInstance::otherProfilesRunSideBySide()
{
    QTemporaryDir otherHome;
    setUp(m_home->path());
    setUp(otherHome.path());
    // Both go at once with no wait between, so they run side by side only if the lock and socket
    // differ with the home.
    QProcess *first = start(m_home->path());
    QProcess *other = start(otherHome.path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] {
        return logText(m_home->path()).contains(QLatin1String("Program Started"))
               && logText(otherHome.path()).contains(QLatin1String("Program Started"));
    })));
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(other->state(), QProcess::Running);
}

void TestSingleInstance::handOverRequests_data()
{
    // sent: the raw bytes written; answer: the whole reply before the server closes (empty for a
    // request it doesn't know).
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    // handedOver: what the taker received, text and address joined by a blank and trimmed; shows:
    // how many showRequested signals came.
    QTest::addColumn<QStringList>("handedOver");
    QTest::addColumn<int>("shows");
    const QString accented = QStringLiteral("QLAUCDOC-N<title>Caf\u00e9</title>");
    const QByteArray accentedBytes = accented.toUtf8();

    QTest::newRow("show") << QByteArray("SHOW\n") << QByteArray("OK\n") << QStringList() << 1;
    // The count covers exactly the bytes after the newline: "QLAUCNUM-N" (10) plus ten digits
    // makes 20.
    QTest::newRow("number") << QByteArray("ADD 20\nQLAUCNUM-N4512345678") << QByteArray("OK\n")
                            << QStringList{QStringLiteral("QLAUCNUM-N4512345678")} << 0;
    // The count is in UTF-8 bytes, not characters: the é takes two, so the 29-character text is
    // announced as ADD 30.
    QTest::newRow("utf-8 page") << "ADD " + QByteArray::number(accentedBytes.size()) + '\n' + accentedBytes
                                << QByteArray("OK\n") << QStringList{accented} << 0;
    QTest::newRow("bytes past the count are not read") << QByteArray("ADD 3\nabcdef") << QByteArray("OK\n")
                                                       << QStringList{QStringLiteral("abc")} << 0;
    QTest::newRow("not utf-8") << QByteArray("ADD 3\nQ\xff\xfe") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("count not a number") << QByteArray("ADD x\n") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("negative count") << QByteArray("ADD -1\n") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("count too large") << QByteArray("ADD 16777217\n") << QByteArray("NO\n") << QStringList() << 0;
    // Ten bytes announced, eight sent: the server waits out handOverTimeoutMs (300 ms here) and
    // then answers NO.
    QTest::newRow("short of the count") << QByteArray("ADD 10\nQLAUCNUM") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("unknown request") << QByteArray("HELLO\n") << QByteArray() << QStringList() << 0;
    // A page with the address it was read from.
    QTest::newRow("page and address") << QByteArray("ADD 3 26\nabchttps://cgi.ebay.com/x?y=1")
                                      << QByteArray("OK\n") << QStringList{QStringLiteral("abc https://cgi.ebay.com/x?y=1")} << 0;
    // The address is announced as 30 bytes but only 21 follow, so this ends in a NO after the
    // wait, like a short page.
    QTest::newRow("address short of its count") << QByteArray("ADD 3 30\nabchttps://cgi.ebay.com/")
                                                << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("address too long") << QByteArray("ADD 3 65537\n") << QByteArray("NO\n") << QStringList() << 0;
    // The taker (the program's intake) leaves what is not a hand-over of the browser's: not taken.
    QTest::newRow("text the taker leaves") << QByteArray("ADD 9\nleft 1234") << QByteArray("NO\n")
                                           << QStringList{QStringLiteral("left 1234")} << 0;
    // A number hand-over that names no item number would add nothing: refused, the taker not asked.
    const auto add = [](const QByteArray &text) { return "ADD " + QByteArray::number(text.size()) + '\n' + text; };
    // With 19 digits taken and 20 refused (the row below), the limit on a number's length lies
    // between the two.
    QTest::newRow("number of 19 digits") << add("QLAUCNUM-N1234567890123456789") << QByteArray("OK\n")
                                         << QStringList{QStringLiteral("QLAUCNUM-N1234567890123456789")} << 0;
    // The taker gets "QLAUCNUM-M 4512345678 " with an empty address; the trailing blank is gone
    // only through the trimmed() in this test's taker.
    QTest::newRow("number in blanks") << add("QLAUCNUM-M 4512345678 ") << QByteArray("OK\n")
                                      << QStringList{QStringLiteral("QLAUCNUM-M 4512345678")} << 0;
    QTest::newRow("number of letters") << add("QLAUCNUM-Nabcdefghi") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("nothing after the mode") << add("QLAUCNUM-N") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("prefix cut short") << add("QLAUCNUM") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("number of 20 digits") << add("QLAUCNUM-N12345678901234567890") << QByteArray("NO\n")
                                         << QStringList() << 0;
    QTest::newRow("number of 60 digits") << add("QLAUCNUM-N" + QByteArray(60, '7')) << QByteArray("NO\n")
                                         << QStringList() << 0;
    // The length argument keeps the NUL, which the const char * constructor alone would stop at.
    QTest::newRow("a NUL for a number") << add(QByteArray("QLAUCNUM-N\0", 11)) << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("digits and a NUL") << add(QByteArray("QLAUCNUM-N4512345678\0", 21)) << QByteArray("NO\n")
                                      << QStringList() << 0;
    // An ADD with three counts is refused: one count (page) or two (page and address) only.
    QTest::newRow("three counts") << QByteArray("ADD 3 1 1\nabcde") << QByteArray("NO\n") << QStringList() << 0;
    QTest::newRow("address not utf-8") << QByteArray("ADD 3 2\nabc\xff\xfe") << QByteArray("NO\n") << QStringList() << 0;
}

void TestSingleInstance::handOverRequests()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, handedOver);
    QFETCH(int, shows);

    // Its own lock and socket name, so no program is needed: this object is the first start.
    SingleInstance first(m_home->filePath(QStringLiteral("handover.lock")), m_runtime->path(),
                         QStringLiteral("handover"));
    QVERIFY(first.acquire() == SingleInstance::Start::First);
    // A short wait for the bytes that never come.
    first.handOverTimeoutMs = 300;
    QSignalSpy asked(&first, &SingleInstance::showRequested);
    QStringList texts;
    // Records every text given to it, taken or not; returning false for text starting "left" is
    // what turns the answer into NO in the "text the taker leaves" row.
    first.setHandOverTaker([&texts](const QString &text, const QString &address) {
        texts.append((text + QLatin1Char(' ') + address).trimmed());
        return !text.startsWith(QLatin1String("left"));
    });

    QLocalSocket client;
    // connectToServer and write only queue; the bytes go out while the wait below runs the event
    // loop.
    client.connectToServer(first.socketPath());
    client.write(sent);
    QByteArray reply;
    // The reply is gathered until the server closes the connection; the readAll after the wait
    // catches bytes that came with the close.
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] {
        reply += client.readAll();
        return client.state() == QLocalSocket::UnconnectedState;
    })));
    reply += client.readAll();
    QCOMPARE(reply, answer);
    QCOMPARE(texts, handedOver);
    QCOMPARE(asked.count(), shows);
}

void TestSingleInstance::oneProgramPerProfileWhateverTheRuntimeFolder()
{
    // A desktop session and an ssh start on one profile find different runtime folders.
    setUp(m_home->path());
    // The ssh start gets a runtime folder where nobody listens, so it can't ask the desktop start
    // and can only meet the profile's lock.
    QTemporaryDir otherRuntime;
    QProcess *desktop = start(m_home->path());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return logText(m_home->path()).contains(QLatin1String("Program Started")); })));
    QProcess *ssh = start(m_home->path(), otherRuntime.path());
    QVERIFY(ended(ssh));
    QCOMPARE(ssh->exitStatus(), QProcess::NormalExit);
    // Exit 1, not the 0 of a second start that asked the first: it couldn't reach the first and
    // reports the profile taken instead.
    QCOMPARE(ssh->exitCode(), 1);
    QVERIFY(ssh->readAllStandardError().contains("already running on the profile"));
    QCOMPARE(desktop->state(), QProcess::Running);
    // Only the desktop start reached "Program Started".
    QCOMPARE(logText(m_home->path()).count(QLatin1String("Program Started")), 1);
}

void TestSingleInstance::socketFolderNotTheUsersOwnIsRefused_data()
{
    // how is an octal mode, "owner" (0700 but another user's) or "link" (a link to a folder of the
    // user's own).
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("problem");
    QTest::newRow("open to others") << "0777" << "is open to other users";
    QTest::newRow("group may write") << "0770" << "is open to other users";
    QTest::newRow("another user's") << "owner" << "belongs to another user";
    QTest::newRow("a link to the user's own folder") << "link" << "is not a folder";
}

void TestSingleInstance::socketFolderNotTheUsersOwnIsRefused()
{
    QFETCH(QString, how);
    QFETCH(QString, problem);
    // Another local user made the folder first (as happens in the shared temporary folder).
    const QString dir = m_runtime->filePath(QStringLiteral("taken"));
    if (how == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(m_runtime->filePath(QStringLiteral("real"))));
        QVERIFY(QFile::link(m_runtime->filePath(QStringLiteral("real")), dir));
    } else {
        QVERIFY(QDir().mkdir(dir));
        // Octal, so "0777" is 511 and "0770" is 504; the "owner" row gets 0700 so that ownership
        // is the only thing wrong with it.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), how == QLatin1String("owner") ? 0700 : how.toUInt(nullptr, 8)) == 0);
        if (how == QLatin1String("owner")) {
            // Only root may give a folder to another user; other runs skip this row.
            if (::geteuid() != 0)
                QSKIP("giving the folder to another user takes root");
            QVERIFY(::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0);
        }
    }
    SingleInstance first(m_home->filePath(QStringLiteral("system/quillon.lock")), dir, QStringLiteral("taken"));
    QCOMPARE(first.acquire(), SingleInstance::Start::Refused);
    QVERIFY2(first.problem().contains(problem), qPrintable(first.problem()));
    // The refusal comes before any socket is made in the folder.
    QVERIFY(!QFileInfo::exists(first.socketPath()));
    // The refusal lets go of the profile: a start with a folder of its own takes it.
    SingleInstance next(m_home->filePath(QStringLiteral("system/quillon.lock")), m_runtime->path(), QStringLiteral("taken"));
    // The same lock file: First here shows the refused acquire let go of the lock.
    QCOMPARE(next.acquire(), SingleInstance::Start::First);
}

void TestSingleInstance::programRefusesAFolderOpenToOthers()
{
    setUp(m_home->path());
    const QString open = m_runtime->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkdir(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0777) == 0);
    // The open folder is passed as the runtime folder, so the program has to refuse it rather than
    // create its socket there.
    QProcess *p = start(m_home->path(), open);
    QVERIFY(ended(p));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    QVERIFY(p->readAllStandardError().contains("is open to other users"));
    QVERIFY(!logText(m_home->path()).contains(QLatin1String("Program Started")));
    // The refused program left nothing in the folder it refused.
    QVERIFY(QDir(open).isEmpty());
}

void TestSingleInstance::failedListenIsReported()
{
    // A socket path longer than a local socket's address can hold.
    const QString deep = m_runtime->filePath(QString(100, QLatin1Char('d')));
    QVERIFY(QDir().mkdir(deep));
    QVERIFY(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The runtime path plus 100 characters plus the name is longer than a Unix socket address can
    // take, so listening has to fail.
    SingleInstance first(m_home->filePath(QStringLiteral("quillon.lock")), deep, QStringLiteral("quillon-0123456789abcdef"));
    // The lock is still taken: a failed listen leaves this start First, only with the problem
    // reported.
    QCOMPARE(first.acquire(), SingleInstance::Start::First);
    QVERIFY2(first.problem().contains(QLatin1String("could not listen on ") + first.socketPath()), qPrintable(first.problem()));
}

void TestSingleInstance::idleConnectionsEndAndAreCapped()
{
    SingleInstance first(m_home->filePath(QStringLiteral("quillon.lock")), m_runtime->path(), QStringLiteral("idle"));
    QCOMPARE(first.acquire(), SingleInstance::Start::First);
    // With 40 idle connections against a cap of 8, 32 are closed at once and the other 8 after 500
    // ms.
    first.requestTimeoutMs = 500;
    first.maxConnections = 8;
    QSignalSpy asked(&first, &SingleInstance::showRequested);

    // Connections that never say anything, far more than the cap.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(first.socketPath());
        QVERIFY(idle.back()->waitForConnected(2000));
    }
    // Every one of them ends: those past the cap at once, the others at their deadline.
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] {
        return std::all_of(idle.begin(), idle.end(),
                           [](const auto &s) { return s->state() == QLocalSocket::UnconnectedState; });
    })));
    // And the program still answers.
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    // After all 40 have ended, a real request still gets the full ShowAnswer, so ended connections
    // free their place under the cap.
    client.write(SingleInstance::ShowRequest);
    QByteArray reply;
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] {
        reply += client.readAll();
        return client.state() == QLocalSocket::UnconnectedState;
    })));
    reply += client.readAll();
    QCOMPARE(reply, SingleInstance::ShowAnswer);
    // Exactly one show: none of the idle connections counted as a request.
    QCOMPARE(asked.count(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

// The end of a process asked to end by SIGTERM while a job on the aside threads (a long page reading)
// still runs: the job never keeps the process. The program's own end (EndSignals::endProcess) ends it
// at once with the status the run decided; an end that would wait for the job is cut by the exit's
// deadline, which counts until the process has ended. The deadline also passes when the process is held
// after main() returned and the static destructors ran: its line is whole, dated as the log's lines are
// (on the program clock, set ahead of the system clock or not).
// Each case runs in a process of its own: this test program started again with QUILLON_END_CHILD naming
// the case.
#include "common/Aside.h"
#include "common/Clock.h"
#include "common/OpLog.h"
#include "common/Wait.h"
#include "common/Win1252.h"
#include "shell/EndSignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

const char *const ChildCase = "QUILLON_END_CHILD";
const QByteArray OwnEnd = "own end";
const QByteArray PlainReturn = "plain return";
const char *const HeldEnd = "held end";
// The operation log of the held end's child.
const char *const ChildLog = "QUILLON_END_LOG";
// The held end's program clock, set this many seconds ahead of the system clock once the line follows it
// ("" for a clock never set).
const char *const ChildClockAhead = "QUILLON_END_CLOCK_AHEAD";
// The status the child's run decides on (not the deadline's).
constexpr int RunStatus = 3;

// The held end's hold: registered before any static object of this program is made, so that it runs
// after their destructors and after those of what Qt first made during main(), as something holding a
// real process's end would.
__attribute__((constructor(101))) void holdTheEndWhenAsked()
{
    const char *how = std::getenv(ChildCase);
    if (how && std::strcmp(how, HeldEnd) == 0)
        std::atexit([] {
            for (;;)
                ::pause();
        });
}

// A page reading that never ends; it says on the output that it has begun.
int readForever()
{
    std::fputs("reading\n", stdout);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

QCoro::Task<> awaitReading()
{
    co_await runAside(std::function<int()>(readForever));
}

// The child: a run that ends on the first signal, as the program's does.
int child(int argc, char **argv, const QByteArray &how)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        EndSignals endSignals(QString{});
        QObject::connect(&endSignals, &EndSignals::endRequested, &app, [] { QCoreApplication::exit(RunStatus); });
        QCoro::connect(awaitReading(), &app, [] {});
        status = app.exec();
    }
    return how == OwnEnd ? EndSignals::endProcess(status) : status;
}

// The held end's child: a run that logs as the program does and ends as it does, the deadline counting.
int heldEndChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        const QString log = qEnvironmentVariable(ChildLog);
        OpLog opLog;
        opLog.open(log);
        opLog.Write_OpLog(QStringLiteral("Program Started"));
        opLog.close();
        EndSignals endSignals(log);
        Clock clock;
        EndSignals::followClock(clock);
        const QString ahead = qEnvironmentVariable(ChildClockAhead);
        if (!ahead.isEmpty())
            clock.setOffsetMs(ahead.toLongLong() * 1000);
        EndSignals::startExitDeadline();
        std::fputs("armed\n", stdout);
        std::fflush(stdout);
    }
    return EndSignals::endProcess(0);
}

} // namespace

class TestEndSignals : public QObject
{
    Q_OBJECT
private slots:
    void asideJobDoesNotKeepTheProcess_data();
    void asideJobDoesNotKeepTheProcess();
    void deadlineAfterTheStaticsAreGone_data();
    void deadlineAfterTheStaticsAreGone();
};

void TestEndSignals::asideJobDoesNotKeepTheProcess_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("atTheDeadline");
    QTest::newRow("the program's own end") << OwnEnd << RunStatus << false;
    QTest::newRow("an end that would wait for the job") << PlainReturn << 1 << true;
}

void TestEndSignals::asideJobDoesNotKeepTheProcess()
{
    QFETCH(QByteArray, how);
    QFETCH(int, status);
    QFETCH(bool, atTheDeadline);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildCase), QString::fromLatin1(how));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(process.waitForStarted(10000));
    QByteArray out;
    const auto reading = [&] {
        out += process.readAllStandardOutput();
        return out.contains("reading\n");
    };
    QVERIFY(QCoro::waitFor(waitUntil(60000, reading)));

    ::kill(pid_t(process.processId()), SIGTERM);
    // Generously past the deadline, for a loaded machine and the sanitizers.
    const int deadlineMs = int(std::chrono::milliseconds(EndSignals::ExitDeadline).count());
    const bool ended = process.waitForFinished(deadlineMs + 60000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY2(ended, "still running, waiting for its aside job");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(errors.contains(EndSignals::DeadlineLog.toLocal8Bit()), atTheDeadline);
}

void TestEndSignals::deadlineAfterTheStaticsAreGone_data()
{
    QTest::addColumn<QString>("clockAhead"); // seconds, "" for a clock never set
    QTest::newRow("the system time") << QString();
    QTest::newRow("a program clock an hour ahead") << QStringLiteral("3600");
}

void TestEndSignals::deadlineAfterTheStaticsAreGone()
{
    QFETCH(QString, clockAhead);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("OperationLog.txt"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildCase), QString::fromLatin1(HeldEnd));
    env.insert(QString::fromLatin1(ChildLog), log);
    env.insert(QString::fromLatin1(ChildClockAhead), clockAhead);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(process.waitForStarted(10000));
    QByteArray out;
    const auto armed = [&] {
        out += process.readAllStandardOutput();
        return out.contains("armed\n");
    };
    QVERIFY(QCoro::waitFor(waitUntil(60000, armed)));
    // The deadline counts from the arming, a moment before now, on the child's program clock.
    const qint64 ahead = clockAhead.toLongLong();
    const QDateTime from = QDateTime::currentDateTime().addSecs(ahead - 1);

    const int deadlineMs = int(std::chrono::milliseconds(EndSignals::ExitDeadline).count());
    const bool ended = process.waitForFinished(deadlineMs + 60000);
    const QDateTime to = QDateTime::currentDateTime().addSecs(ahead + 1);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    QVERIFY2(ended, "still running, held");
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, errors.constData());
    QVERIFY2(errors.contains("quillon: " + EndSignals::DeadlineLog.toLocal8Bit() + '\n'), errors.constData());

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[2].isEmpty());
    // The deadline's line, byte for byte: the moment it passed in the log's form, then its text.
    const QByteArray line = lines[1] + '\n';
    const QByteArray text = " - " + Win1252::fromUnicode(EndSignals::DeadlineLog) + "\r\n";
    QVERIFY2(line.endsWith(text), line.constData());
    const QByteArray date = line.chopped(text.size());
    bool dated = false;
    for (QDateTime at = from.addSecs(deadlineMs / 1000); at <= to && !dated; at = at.addSecs(1))
        dated = date == Win1252::fromUnicode(OpLog::generalDateTime(at));
    QVERIFY2(dated, line.constData());
}

int main(int argc, char **argv)
{
    const QByteArray how = qgetenv(ChildCase);
    if (how == HeldEnd)
        return heldEndChild(argc, argv);
    if (!how.isEmpty())
        return child(argc, argv, how);
    QCoreApplication app(argc, argv);
    TestEndSignals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endsignals.moc"

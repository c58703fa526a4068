// The end of a process asked to end by SIGTERM while a job on the aside threads (a long page reading)
// still runs: the job never keeps the process. The program's own end (EndSignals::endProcess) ends it
// at once with the status the run decided; an end that would wait for the job is cut by the exit's
// deadline, which counts until the process has ended. Each case runs in a process of its own: this
// test program started again with QUILLON_END_CHILD naming the case.
#include "common/Aside.h"
#include "common/Wait.h"
#include "shell/EndSignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

const char *const ChildCase = "QUILLON_END_CHILD";
const QByteArray OwnEnd = "own end";
const QByteArray PlainReturn = "plain return";
// The status the child's run decides on (not the deadline's).
constexpr int RunStatus = 3;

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

} // namespace

class TestEndSignals : public QObject
{
    Q_OBJECT
private slots:
    void asideJobDoesNotKeepTheProcess_data();
    void asideJobDoesNotKeepTheProcess();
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

int main(int argc, char **argv)
{
    const QByteArray how = qgetenv(ChildCase);
    if (!how.isEmpty())
        return child(argc, argv, how);
    QCoreApplication app(argc, argv);
    TestEndSignals test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endsignals.moc"

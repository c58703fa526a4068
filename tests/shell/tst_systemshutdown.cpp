/*
 * Tests `ExitWindows::ShutDownWin` and `Shutdown_Countdown` against a python3-dbusmock logind on a
 * private bus, reached by the bus address from `PrivateBus`. In each test a `MockLogind` is
 * started with JSON parameters that set logind's Can* answers for the row. An `ExitWindows`, or
 * the countdown, is given the mock's address, and the test waits for its coroutine. It then
 * compares the `Outcome` and the method calls that `calls()` reads back from the mock's log.
 * `AnsweringPort` stands in for the window, recording each timed box and answering OK or Cancel as
 * the test set.
 */
#include "common/Wait.h"
#include "shell/ShellState.h"
#include "shell/SystemShutdown.h"
#include "support/PrivateBus.h"
#include "support/Profile.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Result = ExitWindows::Result;

namespace {

// A mock logind (python3-dbusmock's template) on a private bus of its own, never the system bus. Every
// method call the mock gets is in its log.
struct MockLogind : PrivateBus
{
    QProcess mock;
    QTemporaryDir dir;

    // The mock process is stopped along with its object, so every test ends with its own logind.
    ~MockLogind() { stopMock(mock); }
    bool start(const QString &parameters)
    {
        // The `-p` parameters set the template's Can* answers, and `-l` makes the mock log every
        // call it receives to the file that `calls()` reads.
        return startMock(mock,
                         {QStringLiteral("--session"), QStringLiteral("-t"), QStringLiteral("logind"),
                          QStringLiteral("-p"), parameters, QStringLiteral("-l"), logPath()},
                         QStringLiteral("org.freedesktop.login1"));
    }
    QString logPath() const { return dir.filePath(QStringLiteral("logind.log")); }
    // The calls of a method the mock got, with their arguments ("PowerOff False").
    QStringList calls(const QString &method) const
    {
        // The log is read fresh on each call; a log not yet written gives an empty list.
        QFile f(logPath());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            // Everything up to the first space is dropped, leaving the method name and its
            // arguments.
            const QString l = QString::fromUtf8(line).section(QLatin1Char(' '), 1);
            // Requiring a space or an exact match keeps a method whose name only begins with
            // `method` from counting.
            if (l.startsWith(method + QLatin1Char(' ')) || l == method)
                out.append(l);
        }
        return out;
    }
    // A blocking shutdown inhibitor, held while the descriptor lives.
    QDBusUnixFileDescriptor inhibit()
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                        QStringLiteral("/org/freedesktop/login1"),
                                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                                        QStringLiteral("Inhibit"));
        // `Inhibit` takes what, who, why and mode: a "block" lock on shutdown, with who and why
        // shown as "backup: copying files".
        m.setArguments({QStringLiteral("shutdown"), QStringLiteral("backup"), QStringLiteral("copying files"),
                        QStringLiteral("block")});
        const QDBusMessage r = call(m);
        // The lock lasts while the returned descriptor stays open; a failed call gives a
        // descriptor that is not valid.
        return r.arguments().value(0).value<QDBusUnixFileDescriptor>();
    }
};

// A window whose count-down box answers as the test says.
struct AnsweringPort : RecordingPort<>
{
    // The answer defaults to OK; countdown rows set it before the box is shown.
    enum class Answer { Ok, Cancel } answer = Answer::Ok;
    struct Box : TimedMessage
    {
        Answer a;
        bool MsgBoxOK() const override { return a == Answer::Ok; }
        bool MsgBoxCancel() const override { return a == Answer::Cancel; }
    };
    // Each box is recorded as "message|seconds", which is the form the countdown test compares.
    std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool, int Seconds, int, bool) override
    {
        timedShown.append(Msg + QLatin1Char('|') + QString::number(Seconds));
        auto b = std::make_unique<Box>();
        // The box carries its answer from the start, so the countdown never has to wait for a
        // choice.
        b->a = answer;
        return b;
    }
};

} // namespace

// Switching the computer off through logind, against a mock logind on a private bus.
class TestSystemShutdown : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logindDecides_data();
    void logindDecides();
    void aBlockingInhibitorIsReported();
    void countdown_data();
    void countdown();
};

void TestSystemShutdown::initTestCase()
{
    // Failing in `initTestCase` stops the whole run when the tools are missing, rather than
    // letting each test fail alone.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        || !QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock")))
        QFAIL("dbus-daemon and python3-dbusmock are needed (scripts/bootstrap installs them)");
}

void TestSystemShutdown::logindDecides_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QStringList>("calls"); // of the action's method
    // The boolean argument is logind's interactive flag: a plain "yes" powers off with False,
    // while "challenge" asks with True so the system may authenticate.
    QTest::newRow("allowed") << 1 << R"({"CanPowerOff":"yes"})" << Result::Requested << QStringList{"PowerOff False"};
    // Mode 8 takes the same power-off path as mode 1.
    QTest::newRow("power off mode") << 8 << R"({"CanPowerOff":"yes"})" << Result::Requested << QStringList{"PowerOff False"};
    QTest::newRow("allowed after authentication") << 1 << R"({"CanPowerOff":"challenge"})" << Result::Requested
                                                   << QStringList{"PowerOff True"};
    // "no" and "na" are both refused, and no power-off call is made.
    QTest::newRow("refused") << 1 << R"({"CanPowerOff":"no"})" << Result::Refused << QStringList{};
    QTest::newRow("not available") << 1 << R"({"CanPowerOff":"na"})" << Result::Refused << QStringList{};
    QTest::newRow("restart") << 2 << R"({"CanReboot":"yes"})" << Result::Requested << QStringList{"Reboot False"};
    QTest::newRow("restart refused") << 2 << R"({"CanReboot":"no"})" << Result::Refused << QStringList{};
    QTest::newRow("no such mode") << 3 << R"({})" << Result::NoAction << QStringList{};
}

void TestSystemShutdown::logindDecides()
{
    QFETCH(int, mode);
    QFETCH(QString, parameters);
    QFETCH(Result, result);
    QFETCH(QStringList, calls);
    MockLogind logind;
    QVERIFY(logind.start(parameters));
    ExitWindows exit(logind.address);
    const ExitWindows::Outcome outcome = QCoro::waitFor(exit.ShutDownWin(mode));
    QCOMPARE(outcome.result, result);
    // Mode 2 is checked against `Reboot` calls; every other mode is checked against `PowerOff`.
    const QString method = mode == 2 ? QStringLiteral("Reboot") : QStringLiteral("PowerOff");
    QCOMPARE(logind.calls(method), calls);
    if (mode == 3)
        QCOMPARE(logind.calls(QStringLiteral("CanPowerOff")), QStringList{});
}

void TestSystemShutdown::aBlockingInhibitorIsReported()
{
    MockLogind logind;
    QVERIFY(logind.start(QStringLiteral("{}")));
    // `held` keeps the lock alive through `ShutDownWin`, which reports `Inhibited`, puts the
    // lock's who and why in `detail`, and never calls `PowerOff`.
    const QDBusUnixFileDescriptor held = logind.inhibit();
    QVERIFY(held.isValid());
    ExitWindows exit(logind.address);
    const ExitWindows::Outcome outcome = QCoro::waitFor(exit.ShutDownWin(1));
    QCOMPARE(outcome.result, Result::Inhibited);
    QVERIFY2(outcome.detail.contains(QStringLiteral("backup: copying files")), qPrintable(outcome.detail));
    QCOMPARE(logind.calls(QStringLiteral("PowerOff")), QStringList{});
}

void TestSystemShutdown::countdown_data()
{
    QTest::addColumn<AnsweringPort::Answer>("answer");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<int>("powerOffs");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<QString>("status");
    // OK with "yes" powers off once and sets `ShutdownInProgress`. Cancel calls nothing. OK with
    // "no" calls nothing but puts the refusal in the status and the operation log.
    QTest::newRow("OK, allowed") << AnsweringPort::Answer::Ok << R"({"CanPowerOff":"yes"})" << 1 << true << "";
    QTest::newRow("Cancel") << AnsweringPort::Answer::Cancel << R"({"CanPowerOff":"yes"})" << 0 << false << "";
    QTest::newRow("OK, refused") << AnsweringPort::Answer::Ok << R"({"CanPowerOff":"no"})" << 0 << false
                                 << R"(Error! Shutdown Refused: CanPowerOff answered "no")";
}

void TestSystemShutdown::countdown()
{
    QFETCH(AnsweringPort::Answer, answer);
    QFETCH(QString, parameters);
    QFETCH(int, powerOffs);
    QFETCH(bool, inProgress);
    QFETCH(QString, status);
    MockLogind logind;
    QVERIFY(logind.start(parameters));
    Profile<Clock, AnsweringPort> p;
    p.port.answer = answer;
    ShellState shell;
    QCoro::waitFor(Shutdown_Countdown(p.state, shell, p.port, logind.address));
    // Every row shows exactly one box, a 20-second warning, whatever the answer.
    QCOMPARE(p.port.timedShown, QStringList{QStringLiteral("Warning! Windows Will Shutdown In:|20")});
    QCOMPARE(logind.calls(QStringLiteral("PowerOff")).size(), powerOffs);
    QCOMPARE(shell.ShutdownInProgress, inProgress);
    QCOMPARE(p.port.status(), status);
    // Only the refused row has a status, so only that row checks the operation log line.
    if (!status.isEmpty())
        QVERIFY(p.opLogLines().contains(QStringLiteral("System Shutdown Refused - CanPowerOff answered \"no\"")));
}

QTEST_GUILESS_MAIN(TestSystemShutdown)
#include "tst_systemshutdown.moc"

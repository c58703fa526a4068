// The built program asked to end by a signal, as a logout (SIGTERM), a closed terminal (SIGHUP) or
// Ctrl+C (SIGINT) asks it: right after an item was handed over and added to a long list, it ends as
// File > Exit does (the item in the item file, the window's place stored, "Program Ended" logged, a
// clean exit status), also when systemd stops the session with SIGTERM and SIGHUP together. A repeat of
// the signal, or another one after the grace, ends it at once, even while it is stuck on its way out:
// here its operation log is a pipe the test stops reading, so writing "Program Ended" blocks. Left
// alone, a stuck exit ends at its deadline. An item file the disk no longer takes (a file size limit
// makes the save fail part-way) is logged as lost and ends the run with a status that says so. Work
// taken just before the signal (an item handed over and answered "OK", a remote-control reply mail) is
// done before the end, or named in the log as dropped when it can't be within the exit's deadline.
#include "support/MailPeers.h"
#include "support/ProgramRun.h"
#include "support/RowShard.h"
#include "support/SandboxProcess.h"

#include "common/InstanceSocket.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "shell/EndSignals.h"
#include "shell/ExitCheck.h"
#include "core/ItemList.h"
#include "net/PasswordStore.h"
#include "shell/AppCore.h"
#include "shell/SingleInstance.h"
#include "shell/TakenWork.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFirst = QStringLiteral("150000000001");
const QString kItem = QStringLiteral("150000000002");
// A list as long as a busy user's: its save takes a while.
constexpr int kListItems = 32000;

// The whole set-up: the simulated site as its own program with one auction, the demo's profile with a
// long list, and the program on it.
class SignalledRun
{
public:
    // fillers: items added to the demo's list.
    bool prepare(int fillers = kListItems)
    {
        if (!m_dir.isValid())
            return false;
        m_env = programEnvironment(m_dir);

        if (!m_site.start({QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))}))
            return false;
        // One auction the demo's profile takes into its list; the one handed over later comes after.
        if (!auction(kFirst))
            return false;
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                   {QStringLiteral("--home"), profile(), QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))});
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            return false;
        AppCore core(paths());
        ItemList &list = core.items();
        list.Load_Auction_Items();
        // The fillers end when the demo's auction does, in its category: a list the program loads quietly.
        const int first = list.indexOf(kFirst);
        if (first <= 0)
            return false;
        const AuctionItem model = list[first];
        for (int i = 0; i < fillers; ++i) {
            AuctionItem filler = model;
            filler.ItemNumber = QString::number(160000000000LL + i);
            filler.Title = QStringLiteral("Filler %1").arg(i);
            list.append(filler);
        }
        return list.Save_Auction_Items(false) && list.flushSaves() && auction(kItem);
    }

    bool auction(const QString &number)
    {
        const QJsonObject made = m_site.command(
            {{QStringLiteral("cmd"), QStringLiteral("auction")}, {QStringLiteral("item"), number},
             {QStringLiteral("title"), QStringLiteral("Brass lamp ") + number},
             {QStringLiteral("endMs"), double((QDateTime::currentMSecsSinceEpoch() / 1000 + 3600) * 1000)},
             {QStringLiteral("startPrice"), 10.0}, {QStringLiteral("price"), 10.0}});
        return made.value(QLatin1String("ok")).toBool();
    }

    QString profile() const { return m_dir.filePath(QStringLiteral("profile")); }
    Paths paths() const { return Paths::forHome(profile()); }
    QString data(const QString &name) const { return paths().data(name); }

    // The program's error output into a file (read by errors()) instead of the test's.
    void keepErrors()
    {
        m_keepErrors = true;
        m_program.setStandardErrorFile(m_dir.filePath(QStringLiteral("errors.txt")));
    }
    QByteArray errors() const
    {
        QFile f(m_dir.filePath(QStringLiteral("errors.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Files the program writes may grow to this size and no further: a write past it fails part-way,
    // as on a full disk (the program is root's, whom folder modes don't stop).
    void limitFileSize(qint64 bytes)
    {
        m_program.setChildProcessModifier([bytes] {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(bytes);
            setrlimit(RLIMIT_FSIZE, &limit);
            // The write fails instead of ending the process; ignored stays ignored across exec.
            ::signal(SIGXFSZ, SIG_IGN);
        });
    }

    bool start()
    {
        m_program.setProcessEnvironment(m_env);
        m_program.setProcessChannelMode(m_keepErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(QUILLON_BIN), {});
        return m_program.waitForStarted(10000);
    }

    // Hands the auction over as the browser's host does, over the program's socket, once it listens.
    bool handOver()
    {
        const QString socket = InstanceSocket::socketPath(m_dir.filePath(QStringLiteral("run")),
                                                          SingleInstance::instanceName(paths()));
        const QByteArray text = "QLAUCNUM-N" + kItem.toLatin1();
        QByteArray answer;
        const auto answered = [&] {
            QLocalSocket s;
            s.connectToServer(socket);
            if (!s.waitForConnected(1000))
                return false;
            s.write("ADD " + QByteArray::number(text.size()) + '\n' + text);
            while (!answer.contains('\n') && s.waitForReadyRead(5000))
                answer += s.readAll();
            return answer.contains('\n');
        };
        return QCoro::waitFor(waitUntil(120000, answered)) && answer == "OK\n";
    }

    // Once the item is in the list: the add writes its history line just before the list's save.
    bool added()
    {
        const auto inHistory = [this] {
            QFile f(data(QStringLiteral("ItemHistory.txt")));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(kItem.toLatin1());
        };
        return QCoro::waitFor(waitUntil(120000, inHistory));
    }

    void signal(int number) { ::kill(pid_t(m_program.processId()), number); }

    // The program ended on its own within the exit's deadline (generously waited for, on a loaded machine
    // and under the sanitizers), not at the deadline.
    bool endedByItself()
    {
        const int deadlineMs = int(std::chrono::milliseconds(EndSignals::ExitDeadline).count());
        return m_program.waitForFinished(deadlineMs + 60000) && m_program.exitStatus() == QProcess::NormalExit
               && !errors().contains(EndSignals::DeadlineLog.toLatin1());
    }

    QByteArray log() const
    {
        QFile f(data(QStringLiteral("OperationLog.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Once the operation log holds the text.
    bool logged(const QByteArray &text, int timeoutMs = 120000) const
    {
        const auto there = [this, &text] { return log().contains(text); };
        return QCoro::waitFor(waitUntil(timeoutMs, there));
    }

    // The simulated site's answer to the item page of number: its head, then nothing more.
    bool stallPageOf(const QString &number)
    {
        const QJsonObject set = m_site.command({{QStringLiteral("cmd"), QStringLiteral("knob")},
                                                {QStringLiteral("host"), QStringLiteral("item")},
                                                {QStringLiteral("item"), number},
                                                {QStringLiteral("stallAfter"), 0}});
        return set.value(QLatin1String("ok")).toBool();
    }

    ProgramProcess &program() { return m_program; }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    SandboxProcess m_site;
    ProgramProcess m_program;
    bool m_keepErrors = false;
};

// The operation log as a pipe: read by the test while the program runs, then left full, so that the
// next line the program writes waits for a reader that never comes.
class StuckLog
{
public:
    explicit StuckLog(const QString &path)
        : m_path(QFile::encodeName(path))
    {
    }
    ~StuckLog()
    {
        for (const int fd : {m_writer, m_reader})
            if (fd >= 0)
                ::close(fd);
    }

    // Before the program starts.
    bool make()
    {
        QFile::remove(QString::fromLocal8Bit(m_path));
        if (::mkfifo(m_path.constData(), 0600) != 0)
            return false;
        m_reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }
    // Reads along until the program has logged its start, then fills the pipe.
    bool stopReading()
    {
        QByteArray logged;
        const bool started = QCoro::waitFor(waitUntil(60000, [&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_reader, buffer, sizeof buffer)) > 0)
                logged.append(buffer, n);
            return logged.contains("Program Started");
        }));
        if (!started)
            return false;
        m_writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_writer < 0)
            return false;
        const QByteArray filler(4096, 'x');
        while (::write(m_writer, filler.constData(), size_t(filler.size())) > 0) {
        }
        return errno == EAGAIN;
    }

private:
    QByteArray m_path;
    int m_reader = -1;
    int m_writer = -1;
};

} // namespace

class TestE2eSignals : public QObject
{
    Q_OBJECT
private slots:
    void endsAsFileExitDoes_data();
    void endsAsFileExitDoes();
    void laterSignalEndsAtOnce_data();
    void laterSignalEndsAtOnce();
    void stuckExitEndsAtItsDeadline();
    void unsavedListLoggedAndSaidByTheStatus();
    void handOverJustBeforeTheEnd_data();
    void handOverJustBeforeTheEnd();
    void remoteReplyUnderWayAtTheEnd_data();
    void remoteReplyUnderWayAtTheEnd();
};

void TestE2eSignals::endsAsFileExitDoes_data()
{
    QTest::addColumn<QList<int>>("sent");
    const std::pair<const char *, QList<int>> rows[] = {
        {"SIGTERM (a logout)", {SIGTERM}},
        {"SIGHUP (its terminal closed)", {SIGHUP}},
        {"SIGINT (Ctrl+C)", {SIGINT}},
        {"SIGTERM and SIGHUP together (systemd stopping the session)", {SIGTERM, SIGHUP}},
        {"SIGHUP and SIGTERM together", {SIGHUP, SIGTERM}},
    };
    RowShard shard;
    for (const auto &[name, sent] : rows)
        if (shard.takes())
            QTest::newRow(name) << sent;
}

void TestE2eSignals::endsAsFileExitDoes()
{
    QFETCH(QList<int>, sent);
    SignalledRun run;
    QVERIFY(run.prepare());
    QVERIFY(run.start());
    QVERIFY(run.handOver());
    QVERIFY(run.added());
    for (const int number : std::as_const(sent))
        run.signal(number);

    // Within a few seconds (here generously, for a loaded machine and the sanitizers).
    QVERIFY(run.program().waitForFinished(120000));
    QCOMPARE(run.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program().exitCode(), 0);

    QFile log(run.data(QStringLiteral("OperationLog.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // (An exchange under way, as the start-up's version check, may still log its end after it.)
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains(" - Program Ended\r\n"), logged.right(400).constData());

    AppCore core(run.paths());
    core.items().Load_Auction_Items();
    QVERIFY(core.items().indexOf(kItem) > 0);
    QCOMPARE(core.items().ItemCount(), 1 + kListItems + 1);
    // The window's place, as the end of the run stores it.
    QVERIFY(Keys::Options::WindowState.read(core.settings()).has_value());
}

void TestE2eSignals::laterSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("later");
    QTest::newRow("SIGTERM again") << int(SIGTERM) << int(SIGTERM);
    QTest::newRow("Ctrl+C again") << int(SIGINT) << int(SIGINT);
    QTest::newRow("SIGHUP after the grace") << int(SIGTERM) << int(SIGHUP);
}

void TestE2eSignals::laterSignalEndsAtOnce()
{
    QFETCH(int, first);
    QFETCH(int, later);
    SignalledRun run;
    QVERIFY(run.prepare());
    StuckLog stuck(run.data(QStringLiteral("OperationLog.txt")));
    QVERIFY(stuck.make());
    QVERIFY(run.start());
    QVERIFY(run.handOver());
    QVERIFY(run.added());
    QVERIFY(stuck.stopReading());

    run.signal(first);
    // Stuck: its main thread waits to write a line of the log (at the latest "Program Ended"). The wait
    // outlasts the grace.
    QVERIFY(!run.program().waitForFinished(int(std::chrono::milliseconds(EndSignals::Grace).count()) + 1000));
    QCOMPARE(run.program().state(), QProcess::Running);

    run.signal(later);
    QVERIFY(run.program().waitForFinished(30000));
    QCOMPARE(run.program().exitStatus(), QProcess::CrashExit);
}

void TestE2eSignals::stuckExitEndsAtItsDeadline()
{
    SignalledRun run;
    QVERIFY(run.prepare());
    StuckLog stuck(run.data(QStringLiteral("OperationLog.txt")));
    QVERIFY(stuck.make());
    run.keepErrors();
    QVERIFY(run.start());
    QVERIFY(run.handOver());
    QVERIFY(run.added());
    QVERIFY(stuck.stopReading());

    // systemd's pair; nothing more comes.
    run.signal(SIGTERM);
    run.signal(SIGHUP);
    const int deadlineMs = int(std::chrono::milliseconds(EndSignals::ExitDeadline).count());
    QVERIFY(run.program().waitForFinished(deadlineMs + 60000));
    QCOMPARE(run.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program().exitCode(), 1);
    // The log takes nothing; the error output (the journal of a desktop session) says it.
    const QByteArray errors = run.errors();
    QVERIFY2(errors.contains(EndSignals::DeadlineLog.toLatin1()), errors.right(400).constData());
}

void TestE2eSignals::unsavedListLoggedAndSaidByTheStatus()
{
    SignalledRun run;
    QVERIFY(run.prepare());
    const QString itemFile = run.data(QStringLiteral("Auction Items.dat"));
    const QByteArray before = [&] {
        QFile f(itemFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(before.size() > 1000000);
    // The list as it stands fits; with the item handed over it no longer does. The logs and the
    // settings stay far below.
    run.limitFileSize(before.size());
    QVERIFY(run.start());
    QVERIFY(run.handOver());
    QVERIFY(run.added());
    run.signal(SIGTERM);

    QVERIFY(run.program().waitForFinished(120000));
    QCOMPARE(run.program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program().exitCode(), ExitCheck::UnsavedExitStatus);

    QFile log(run.data(QStringLiteral("OperationLog.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    const qsizetype lost = logged.indexOf(" - " + ExitCheck::UnsavedLog.toLatin1());
    QVERIFY2(lost > 0, logged.right(600).constData());
    QVERIFY2(logged.indexOf(" - Program Ended\r\n", lost) > lost, logged.right(600).constData());
    AppCore core(run.paths());
    core.items().Load_Auction_Items();
    QCOMPARE(core.items().indexOf(kItem), 0);
    QCOMPARE(core.items().ItemCount(), 1 + kListItems);
}

// An item handed over and answered "OK" an instant before SIGTERM: during the start-up, when its add
// waits for the clock's sync, or once the program runs. Its add ends before the program does, or, when
// its page never comes, the end names it in the log once it can wait no longer, and says so by its
// status, before the deadline would have ended it.
void TestE2eSignals::handOverJustBeforeTheEnd_data()
{
    QTest::addColumn<bool>("started"); // the start-up's duties done (the clock synced) before the hand-over
    QTest::addColumn<bool>("pageStalls");
    QTest::newRow("during the start-up, the add waiting for the clock") << false << false;
    QTest::newRow("once started") << true << false;
    QTest::newRow("its page never comes") << true << true;
}

void TestE2eSignals::handOverJustBeforeTheEnd()
{
    QFETCH(bool, started);
    QFETCH(bool, pageStalls);
    SignalledRun run;
    QVERIFY(run.prepare(100));
    if (pageStalls)
        QVERIFY(run.stallPageOf(kItem));
    run.keepErrors();
    QVERIFY(run.start());
    if (started)
        QVERIFY(run.logged(" Clock Sync "));
    QVERIFY(run.handOver());
    run.signal(SIGTERM);

    QVERIFY2(run.endedByItself(), run.errors().right(400).constData());
    const QByteArray logged = run.log();
    const qsizetype ended = logged.lastIndexOf(" - Program Ended\r\n");
    QVERIFY2(ended > 0, logged.right(600).constData());
    const qsizetype dropped = logged.indexOf(" - " + TakenWork::notAddedLine(kItem).toLatin1() + "\r\n");
    AppCore core(run.paths());
    core.items().Load_Auction_Items();
    if (pageStalls) {
        QCOMPARE(run.program().exitCode(), ExitCheck::DroppedWorkExitStatus);
        QVERIFY2(dropped > 0 && dropped < ended, logged.right(600).constData());
        QCOMPARE(core.items().indexOf(kItem), 0);
    } else {
        QCOMPARE(run.program().exitCode(), 0);
        QVERIFY2(dropped < 0, logged.right(600).constData());
        QVERIFY(core.items().indexOf(kItem) > 0);
    }
}

namespace {
const QString kMailAccount = QStringLiteral("quillon@home.test");
const QString kMailPassword = QStringLiteral("mail-pw");
const QString kRequester = QStringLiteral("bob@home.test");
const QString kRemotePassword = QStringLiteral("r3mote");
const QString kRemoteSubject = QStringLiteral("Quillon Remote");
} // namespace

// A remote-control request changes a listed item's bid, and SIGTERM comes the moment the log says so:
// the reply mail, due a pause later, reaches the outgoing server before the program ends, or, when the
// server never answers, the end names it in the log as not sent.
void TestE2eSignals::remoteReplyUnderWayAtTheEnd_data()
{
    QTest::addColumn<bool>("serverAnswers");
    const std::pair<const char *, bool> rows[] = {{"the server takes the reply", true}, {"the server never answers", false}};
    RowShard shard;
    for (const auto &[name, answers] : rows)
        if (shard.takes())
            QTest::newRow(name) << answers;
}

void TestE2eSignals::remoteReplyUnderWayAtTheEnd()
{
    QFETCH(bool, serverAnswers);
    MailPeers peers;
    QVERIFY(peers.start(kMailAccount, kMailPassword));
    // Takes connections and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));

    SignalledRun run;
    QVERIFY(run.prepare(100));
    {
        AppCore core(run.paths());
        IniFile &s = core.settings();
        namespace R = Keys::Remote;
        R::ActName.set(s, kMailAccount);
        PasswordStore(core.paths(), &s).store(R::ActPass, kMailPassword);
        R::ActPOP3Server.set(s, QStringLiteral("127.0.0.1"));
        R::ActPOP3Port.set(s, QString::number(peers.pop3.port));
        R::ActSMTPServer.set(s, QStringLiteral("127.0.0.1"));
        R::ActSMTPPort.set(s, QString::number(serverAnswers ? peers.smtp.port : silent.serverPort()));
        R::AllowPlainAuth.set(s, true);
        R::EnableRem.set(s, true);
        // The first look into the mailbox comes a minute after the start.
        R::EmailChkInterval.set(s, QStringLiteral("1"));
        R::RemSubject.set(s, kRemoteSubject);
        const QString member = Keys::Options::LastUser.get(s);
        QVERIFY(!member.isEmpty());
        Keys::Member::Email(0).of(member).set(s, kRequester);
        PasswordStore(core.paths(), &s).store(Keys::Member::RemPass.of(member), kRemotePassword);
        peers.pop3.deliver((QStringLiteral("From: Bob <") + kRequester + QStringLiteral(">\r\nTo: ") + kMailAccount
                            + QStringLiteral("\r\nSubject: ") + kRemoteSubject + QStringLiteral("\r\n\r\nPass: ")
                            + kRemotePassword + QStringLiteral("\r\nUser: ") + member + QStringLiteral("\r\nItem: ")
                            + kFirst + QStringLiteral("\r\nBid: 50\r\nEnd:\r\n"))
                               .toUtf8());
    }
    run.keepErrors();
    QVERIFY(run.start());
    QVERIFY2(run.logged(" - Remote Bid Changed - " + kFirst.toLatin1(), 180000), run.log().right(600).constData());
    run.signal(SIGTERM);

    QVERIFY2(run.endedByItself(), run.errors().right(400).constData());
    const QByteArray logged = run.log();
    const qsizetype ended = logged.lastIndexOf(" - Program Ended\r\n");
    QVERIFY2(ended > 0, logged.right(600).constData());
    const qsizetype notSent = logged.indexOf(" - " + TakenWork::notSentLine(kRequester).toLatin1() + "\r\n");
    if (serverAnswers) {
        QCOMPARE(run.program().exitCode(), 0);
        QVERIFY2(notSent < 0, logged.right(600).constData());
        QVERIFY(peers.smtp.waitForMails(1));
        const QStringList mails = peers.smtp.mails();
        QCOMPARE(mails.size(), 1);
        QVERIFY2(mails.first().contains(QStringLiteral("Subject: QLII Remote Reply")), qPrintable(mails.first()));
        QVERIFY2(mails.first().contains(QStringLiteral("Item ") + kFirst + QStringLiteral(" Bid Changed")),
                 qPrintable(mails.first()));
    } else {
        QCOMPARE(run.program().exitCode(), ExitCheck::DroppedWorkExitStatus);
        QVERIFY2(notSent > 0 && notSent < ended, logged.right(600).constData());
    }
}

QTEST_GUILESS_MAIN(TestE2eSignals)
#include "tst_e2e_signals.moc"

// The clipboard watch on a real X display (Xvfb, the toolkit's X11 clipboard), with the window's
// one-second tick driven by a timer as the window drives it.
#include "support/SiteProfile.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"

#include "common/Wait.h"
#include "shell/ClipboardIntake.h"
#include "shell/ShellState.h"
#include "shell/ui/ClipboardWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb on a display of its own for the whole run, started before the application connects to it.
class Xvfb
{
public:
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Starts it and points DISPLAY at it.
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                     "640x480x24", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes the number and its newline apart, and dies if the pipe is gone before the second
        // write: read up to the newline before closing.
        char display[32] = {};
        size_t got = 0;
        while (m_pid > 0 && got < sizeof display - 1 && !std::memchr(display, '\n', got)) {
            const ssize_t n = ::read(fds[0], display + got, sizeof display - 1 - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ::close(fds[0]);
        if (!std::memchr(display, '\n', got))
            return false;
        display[std::strcspn(display, "\n")] = '\0';
        ::setenv("DISPLAY", (std::string(":") + display).c_str(), 1);
        return true;
    }

private:
    pid_t m_pid = -1;
};

// A program that takes the clipboard and never answers a request for its text; what it was asked for,
// line by line.
class HungOwner
{
public:
    ~HungOwner()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUILLON_HUNG_CLIPBOARD_OWNER_BIN), {});
        return owned(1);
    }
    // Takes the clipboard again, as a program does for a new copy.
    bool takeAgain()
    {
        m_process.write("take\n");
        return owned(2);
    }
    // The requests for the clipboard's contents it has had.
    int requests()
    {
        read();
        return int(m_lines.filter(QRegularExpression(QStringLiteral("^request "))).size());
    }

private:
    void read()
    {
        m_process.waitForReadyRead(0);
        while (m_process.canReadLine())
            m_lines << QString::fromLatin1(m_process.readLine()).trimmed();
    }
    bool owned(int times)
    {
        const auto holds = [this, times] {
            read();
            return m_lines.count(QStringLiteral("owner")) >= times;
        };
        return QCoro::waitFor(waitUntil(10000, holds));
    }

    QProcess m_process;
    QStringList m_lines;
};

// The clipboard's intake as the program builds it, with automatic adding on.
struct Fixture : WithAdder<WithItems<SiteProfile<Clock>>>
{
    ShellState shell;
    ClipboardIntake intake{state, shell, port, adder};
    ClipboardWatch watch{intake, *QGuiApplication::clipboard()};

    Fixture()
    {
        state.UserID = QStringLiteral("bob");
        shell.AutoAddOn = true;
        port.numBox = QStringLiteral("old");
    }
};

// The window's one-second tick running the watch, and a quicker timer standing for the rest of the
// main loop's work; each tick records how often the quicker one had run by then.
struct Ticks
{
    QTimer second;
    QTimer quick;
    int quickRuns = 0;
    QList<int> quickAtTick;

    explicit Ticks(ClipboardWatch &watch)
    {
        second.setInterval(1000);
        quick.setInterval(50);
        QObject::connect(&second, &QTimer::timeout, &second, [this, &watch] {
            watch.tick();
            quickAtTick << quickRuns;
        });
        QObject::connect(&quick, &QTimer::timeout, &quick, [this] { ++quickRuns; });
        second.start();
        quick.start();
    }
    bool runUntilTick(qsizetype n)
    {
        const auto reached = [this, n] { return quickAtTick.size() >= n; };
        return QCoro::waitFor(waitUntil(120000, reached));
    }
    // The fewest runs of the quicker timer between two ticks, from tick `from` on.
    int fewestBetweenTicks(qsizetype from) const
    {
        int fewest = std::numeric_limits<int>::max();
        for (qsizetype i = from + 1; i < quickAtTick.size(); ++i)
            fewest = qMin(fewest, quickAtTick[i] - quickAtTick[i - 1]);
        return fewest;
    }
};

} // namespace

class TestClipboardWatch : public QObject
{
    Q_OBJECT
private slots:
    void hungOwnerIsAskedOncePerChange();
    void numberCopiedDuringADownloadIsTakenAfterIt();
};

// A program that holds the clipboard and never hands its text over makes each read wait until the
// toolkit gives up. The watch reads once when it starts and once for each new copy, never on its
// tick: between reads the main loop turns freely.
void TestClipboardWatch::hungOwnerIsAskedOncePerChange()
{
    HungOwner owner;
    QVERIFY(owner.start());
    Fixture f;
    Ticks ticks(f.watch);

    // The first tick reads the clipboard: the owner is asked and never answers.
    QVERIFY(ticks.runUntilTick(2));
    const int oneRead = owner.requests();
    QVERIFY(oneRead > 0);

    // Five ticks more: nobody asks the owner again, and the rest of the loop runs on between them.
    QVERIFY(ticks.runUntilTick(7));
    QCOMPARE(owner.requests(), oneRead);
    QVERIFY2(ticks.fewestBetweenTicks(1) >= 5, qPrintable(QString::number(ticks.fewestBetweenTicks(1))));

    // A new copy by the same program is read once, and again not on the ticks after it.
    QVERIFY(owner.takeAgain());
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&owner, oneRead] { return owner.requests() >= 2 * oneRead; })));
    const qsizetype afterChange = ticks.quickAtTick.size();
    QVERIFY(ticks.runUntilTick(afterChange + 5));
    QCOMPARE(owner.requests(), 2 * oneRead);
    QVERIFY2(ticks.fewestBetweenTicks(afterChange) >= 5, qPrintable(QString::number(ticks.fewestBetweenTicks(afterChange))));
    // Nothing was taken from a clipboard that never gave its text.
    QCOMPARE(f.port.numBox, QStringLiteral("old"));
    QVERIFY(!f.state.AddRequested);
}

// A number copied while a download runs stays on the clipboard; the first tick after the download
// takes it, from the text already read.
void TestClipboardWatch::numberCopiedDuringADownloadIsTakenAfterIt()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    Fixture f;
    f.watch.tick();
    f.state.Downloading = true;
    QSignalSpy changed(clipboard, &QClipboard::dataChanged);
    clipboard->setText(QStringLiteral("4512345678"));
    QVERIFY(!changed.isEmpty() || changed.wait(5000));
    f.watch.tick();
    QVERIFY(!f.state.AddRequested);
    QCOMPARE(clipboard->text(), QStringLiteral("4512345678"));

    f.state.Downloading = false;
    f.watch.tick();
    QVERIFY(f.state.AddRequested);
    QCOMPARE(f.port.numBox, QStringLiteral("4512345678"));
    QCOMPARE(clipboard->text(), QString());
}

int main(int argc, char **argv)
{
    Xvfb display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // The toolkit's own X11 clipboard, not the in-process one of the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    TestClipboardWatch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboardwatch.moc"

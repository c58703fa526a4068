// The clipboard watch on a real X display (Xvfb, the toolkit's X11 clipboard and the watch's own
// reader), against another program holding the clipboard, with the window's one-second tick driven by
// a timer as the window drives it.
#include "support/ClipboardOwner.h"
#include "support/SiteProfile.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"
#include "support/Xvfb.h"

#include "common/Wait.h"
#include "shell/ClipboardIntake.h"
#include "shell/ShellState.h"
#include "shell/ui/ClipboardWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <limits>

namespace {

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

// The longest time the main loop went without turning, seen by a quick timer.
struct LongestGap
{
    QTimer timer;
    QElapsedTimer since;
    qint64 longestMs = 0;

    LongestGap()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            longestMs = qMax(longestMs, since.restart());
        });
        since.start();
        timer.start();
    }
};

} // namespace

class TestClipboardWatch : public QObject
{
    Q_OBJECT
private slots:
    void hungOwnerIsAskedOncePerChange();
    void mainLoopTurnsWhileTheOwnerStalls_data();
    void mainLoopTurnsWhileTheOwnerStalls();
    void copiedTextIsReadOncePerCopy();
    void numberCopiedDuringADownloadIsTakenAfterIt();
};

// A program that holds the clipboard and never hands its text over makes each read wait until the
// reader gives up. The watch reads once when it starts and once for each new copy, never on its
// tick, and the main loop turns freely all the while.
void TestClipboardWatch::hungOwnerIsAskedOncePerChange()
{
    ClipboardOwner owner;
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

void TestClipboardWatch::mainLoopTurnsWhileTheOwnerStalls_data()
{
    QTest::addColumn<QString>("copy");
    QTest::newRow("never answers") << "take";
    QTest::newRow("stops halfway through a transfer in pieces") << "big 400000 400000 1";
}

// An owner that stalls and takes the clipboard again every 2 s, for a while: each copy is read (the
// owner is asked), and no read holds the main loop: it turns on with no gap near the waits a read
// allows the owner.
void TestClipboardWatch::mainLoopTurnsWhileTheOwnerStalls()
{
    QFETCH(QString, copy);
    ClipboardOwner owner;
    QVERIFY(owner.start());
    QVERIFY(owner.command(copy));
    Fixture f;
    Ticks ticks(f.watch);
    QVERIFY(ticks.runUntilTick(1));
    LongestGap gap;
    const int takenBefore = owner.ownerLines();
    QVERIFY(owner.command(QStringLiteral("every 2000 5")));
    const auto fiveCopies = [&owner, takenBefore] { return owner.ownerLines() >= takenBefore + 5; };
    QVERIFY(QCoro::waitFor(waitUntil(120000, fiveCopies)));
    const qsizetype at = ticks.quickAtTick.size();
    QVERIFY(ticks.runUntilTick(at + 1));

    QVERIFY2(gap.longestMs < 2000, qPrintable(QStringLiteral("the main loop stood still %1 ms").arg(gap.longestMs)));
    QVERIFY2(owner.requests() >= 5, qPrintable(QString::number(owner.requests())));
    QCOMPARE(f.port.numBox, QStringLiteral("old"));
}

// Another program's copies, each read once and handed to the intake: a copied number is added, and the
// clipboard is asked for its text once per copy, never on a tick.
void TestClipboardWatch::copiedTextIsReadOncePerCopy()
{
    ClipboardOwner owner;
    QVERIFY(owner.start());
    QVERIFY(owner.command(QStringLiteral("text no number here")));
    Fixture f;
    Ticks ticks(f.watch);
    QVERIFY(ticks.runUntilTick(2));
    QCOMPARE(owner.requests(), 1);

    const QStringList numbers{QStringLiteral("4512345678"), QStringLiteral("4512345679")};
    for (int i = 0; i < numbers.size(); ++i) {
        f.state.AddRequested = false;
        QVERIFY(owner.command(QStringLiteral("text ") + numbers[i]));
        const auto added = [&f] { return f.state.AddRequested; };
        QVERIFY(QCoro::waitFor(waitUntil(20000, added)));
        QCOMPARE(f.port.numBox, numbers[i]);
        QVERIFY(ticks.runUntilTick(ticks.quickAtTick.size() + 3));
        QCOMPARE(owner.requests(), 2 + i);
    }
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

// The windows that keep their place, on a real X display (Xvfb) under a real window manager (openbox),
// which frames each window with a title bar and borders: the place stored is the frame's corner, and the
// window comes back with its frame's corner there, start after start.
#include "shell/ui/MainWindowFixture.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/ui/WindowHelpers.h"
#include "core/ItemList.h"
#include "shell/ui/CommentWindow.h"
#include "support/WebEngineTestMain.h"
#include "support/WindowManager.h"
#include "support/Xvfb.h"

#include <QMenu>
#include <QWindow>

#include <cstdio>

using namespace fixture;

namespace {
// With openbox's title bar above it (while it frames the window, X11 can tell of a frame without one).
bool framed(const QWidget &w)
{
    if (!w.windowHandle())
        return false;
    const QMargins m = w.windowHandle()->frameMargins();
    return m.top() > 0 && m.left() >= 0;
}

// Waits for the window manager's answer: the window framed, its frame's corner at `corner` and its own
// area inside the frame.
bool frameComesTo(const QWidget &w, const QPoint &corner)
{
    const auto there = [&] {
        if (!framed(w))
            return false;
        const QMargins m = w.windowHandle()->frameMargins();
        return w.frameGeometry().topLeft() == corner && w.geometry().topLeft() == corner + QPoint(m.left(), m.top());
    };
    return QCoro::waitFor(waitUntil(20000, there));
}

QString where(const QWidget &w)
{
    const QRect f = w.frameGeometry();
    const QRect g = w.geometry();
    const QMargins m = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
    return QStringLiteral("frame at %1,%2, own area at %3,%4, frame margins %5,%6")
        .arg(f.x())
        .arg(f.y())
        .arg(g.x())
        .arg(g.y())
        .arg(m.left())
        .arg(m.top());
}

qint64 twips(int pixels)
{
    // The test's display is counted at 96 dots per inch: 15 twips a pixel.
    return qint64(pixels) * 15;
}
} // namespace

class TestFramedWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void mainWindowKeepsItsPlace();
    void commentWindowKeepsItsPlace_data();
    void commentWindowKeepsItsPlace();
    void frameCornerPlaced_data();
    void frameCornerPlaced();

private:
    WindowFixture f;
};

// Five starts, each ended through File > Exit: the frame's corner comes back where it was stored, and
// what is stored stays the same.
void TestFramedWindows::mainWindowKeepsItsPlace()
{
    const QPoint corner(100, 166);
    using namespace Keys::Options;
    NormalLeft.set(f.settings(), twips(corner.x()));
    NormalTop.set(f.settings(), twips(corner.y()));
    NormalWidth.set(f.settings(), twips(600));
    NormalHeight.set(f.settings(), twips(400));
    for (int start = 1; start <= 5; ++start) {
        QVERIFY(f.load());
        MainWindow &w = *f.window;
        QVERIFY2(frameComesTo(w, corner), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(where(w))));
        QCOMPARE(w.size(), QSize(600, 400));
        w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
        QVERIFY(w.isUnloaded());

        IniFile stored(f.core->paths().settingsFile);
        QCOMPARE(NormalLeft.get(stored), twips(corner.x()));
        QCOMPARE(NormalTop.get(stored), twips(corner.y()));
        QCOMPARE(NormalWidth.get(stored), twips(600));
        QCOMPARE(NormalHeight.get(stored), twips(400));
        f.window.reset();
        f.core.reset();
        f.makeCore();
    }
}

void TestFramedWindows::commentWindowKeepsItsPlace_data()
{
    QTest::addColumn<bool>("sameWindow");
    // Opened again in the same run, and in a new run (a new window over the stored place).
    QTest::newRow("same window") << true;
    QTest::newRow("new window") << false;
}

// Opened and closed five times: the frame's corner comes back to the stored place each time.
void TestFramedWindows::commentWindowKeepsItsPlace()
{
    QFETCH(bool, sameWindow);
    const QPoint corner(120, 150);
    f.core->items().append(item(QStringLiteral("100000001"), QStringLiteral("General")));
    Keys::Options::CommentPosLeft.set(f.settings(), twips(corner.x()));
    Keys::Options::CommentPosTop.set(f.settings(), twips(corner.y()));
    auto comment = std::make_unique<CommentWindow>(*f.core);
    for (int opening = 1; opening <= 5; ++opening) {
        if (!sameWindow)
            comment = std::make_unique<CommentWindow>(*f.core);
        comment->Add_Comment(QStringLiteral("100000001"));
        QVERIFY2(frameComesTo(*comment, corner),
                 qPrintable(QStringLiteral("opening %1: %2").arg(opening).arg(where(*comment))));
        comment->Cmd_Click(CommentWindow::ExitButton);
        QVERIFY(!comment->isVisible());
        QCOMPARE(Keys::Options::CommentPosLeft.get(f.settings()), twips(corner.x()));
        QCOMPARE(Keys::Options::CommentPosTop.get(f.settings()), twips(corner.y()));
    }
}

void TestFramedWindows::frameCornerPlaced_data()
{
    QTest::addColumn<bool>("nativeFirst"); // the native window made before the window is placed
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("framedAt");
    QTest::newRow("placed before its native window") << false << QPoint(100, 166) << QPoint(100, 166);
    QTest::newRow("native window made first") << true << QPoint(100, 166) << QPoint(100, 166);
    // The screen is 1024x768, all of it available: the frame is moved onto it.
    QTest::newRow("above the screen") << false << QPoint(100, -10) << QPoint(100, 0);
    QTest::newRow("above the screen, native window made first") << true << QPoint(100, -10) << QPoint(100, 0);
    QTest::newRow("left of the screen") << true << QPoint(-40, 100) << QPoint(0, 100);
}

// The window is placed before it is shown, as a window is at its start, and framed once shown.
void TestFramedWindows::frameCornerPlaced()
{
    QFETCH(bool, nativeFirst);
    QFETCH(QPoint, corner);
    QFETCH(QPoint, framedAt);
    QWidget w;
    if (nativeFirst)
        w.winId();
    placeOnScreen(&w, corner, QSize(300, 200));
    w.show();
    QVERIFY2(frameComesTo(w, framedAt), qPrintable(where(w)));
    QCOMPARE(w.size(), QSize(300, 200));
}

int main(int argc, char **argv)
{
    Xvfb display;
    if (!display.start("1024x768x24")) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    // Not skipped without it: these windows are only framed under a window manager.
    WindowManager wm;
    if (!wm.start()) {
        std::fprintf(stderr, "openbox did not start (scripts/bootstrap installs it)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    webenginetest::prepare();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi);
    TestFramedWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_framedwindows.moc"

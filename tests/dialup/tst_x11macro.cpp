/*
 * Starts a private Xvfb server and points DISPLAY at it. Then it records xdotool's pointer and key
 * input with the X11 macro recorder and checks the saved file, replays macros into a focused
 * window that notes what reaches it, and checks that Esc held at replay time stops playback. It
 * also checks that Wayland or a missing display keeps the recorder from starting, and that saving
 * over a longer file leaves only the new records. run waits up to 20 s for each xdotool process,
 * and ev builds a MacroEvent by hand.
 */
#include "common/Wait.h"
#include "dialup/DialingMacro.h"
#include "dialup/X11Macro.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// What one seen() call drained from the window's queue: positions are relative to the window, and
// typed holds only printable text from key presses.
struct Seen
{
    QList<QPoint> presses; // button 1 presses, in window pixels
    QList<QPoint> moves;
    QString typed;
};

// A small window at the top left of the screen that takes the keyboard focus and notes what reaches it.
class TestWindow
{
public:
    // Opens its own display connection and maps a 400x300 override-redirect window at the origin,
    // so window coordinates equal screen coordinates. It waits for MapNotify before taking the
    // focus because X refuses focus on a window that is not yet viewable. The final XSync makes
    // the focus hold before any macro runs.
    TestWindow()
        : m_dpy(XOpenDisplay(nullptr))
    {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask;
        m_win = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(m_dpy, m_win);
        XEvent ev;
        do
            XNextEvent(m_dpy, &ev);
        while (ev.type != MapNotify);
        XSetInputFocus(m_dpy, m_win, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
    }
    ~TestWindow()
    {
        XDestroyWindow(m_dpy, m_win);
        XCloseDisplay(m_dpy);
    }
    // XSync first so every event the server has already sent is queued. Then it drains the whole
    // queue, so each call returns only events that arrived since the previous call.
    Seen seen()
    {
        XSync(m_dpy, False);
        Seen s;
        while (XPending(m_dpy)) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            if (ev.type == ButtonPress && ev.xbutton.button == 1)
                s.presses << QPoint(ev.xbutton.x, ev.xbutton.y);
            else if (ev.type == MotionNotify)
                s.moves << QPoint(ev.xmotion.x, ev.xmotion.y);
            else if (ev.type == KeyPress) {
                char text[8] = {};
                KeySym sym = 0;
                const int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
                if (n > 0 && text[0] >= ' ') // the test's own Esc is no typing
                    s.typed += QString::fromLatin1(text, n);
            }
        }
        return s;
    }

private:
    Display *m_dpy;
    Window m_win = 0;
};

// Returns false if xdotool is still running after 20000 ms or exits with a nonzero code.
bool run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const auto done = [&p] { return p.state() == QProcess::NotRunning; };
    return QCoro::waitFor(waitUntil(20000, done)) && p.exitCode() == 0;
}

MacroEvent ev(qint32 message, qint32 l, qint32 h, qint32 delay)
{
    MacroEvent e;
    e.EvMessage = message;
    e.EvParamL = l;
    e.EvParamH = h;
    e.EvDelay = delay;
    return e;
}

} // namespace

class TestX11Macro : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QTemporaryDir m_dir;

private slots:
    // Clears the Wayland variables so the recorder takes its X11 path. With -displayfd 1, Xvfb
    // writes its display number as one line on stdout once it accepts clients, and DISPLAY becomes
    // ":" plus that number. -noreset keeps the server state when the last client disconnects, as
    // each TestWindow does.
    void initTestCase()
    {
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QVERIFY(m_xvfb.waitForReadyRead(20000));
        const QByteArray display = m_xvfb.readLine().trimmed();
        QVERIFY(!display.isEmpty());
        qputenv("DISPLAY", ":" + display);
    }
    void cleanupTestCase()
    {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    // Recorded while xdotool moves, clicks and types, ended by Esc (not recorded); played back into a
    // window, which gets the click where it was made and the typed keys.
    void recordedThenPlayedBack()
    {
        const QString path = m_dir.filePath(QStringLiteral("Connect.mac"));
        const QByteArray key(32, 'k');
        X11MacroRecorder recorder(path, key);
        QSignalSpy finished(&recorder, &X11MacroRecorder::finished);
        QVERIFY(recorder.StartMacroRecording());
        QVERIFY(run({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120")}));
        QVERIFY(run({QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(run({QStringLiteral("type"), QStringLiteral("ab1")}));
        QVERIFY(run({QStringLiteral("key"), QStringLiteral("Escape")}));
        const auto ended = [&finished] { return !finished.isEmpty(); };
        QVERIFY(QCoro::waitFor(waitUntil(20000, ended)));
        QVERIFY(!recorder.recording());
        // Nine events (move, button down, button up, and a down/up pair for each of the three
        // keys) with a true success flag; the closing Esc is not counted.
        QCOMPARE(finished.first().at(0).toInt(), 9);
        QVERIFY(finished.first().at(1).toBool());
        // The saved file must give no read or write access to group or others.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QVERIFY(!(QFile::permissions(path) & others));

        const ConnectMacro m = ConnectMacro::load(path, key);
        // Records are read from index 1, so the file holds one record more than the nine events.
        QCOMPARE(QFileInfo(path).size(), 10 * MacroEvent::Size);
        // The typed keys are not in the file in clear.
        const ConnectMacro sealed = ConnectMacro::load(path);
        QCOMPARE(sealed.records[1].EvParamL, 100);
        for (int k = 4; k <= 9; ++k)
            QVERIFY(sealed.records[k].EvParamL != m.records[k].EvParamL);
        // Pointer messages (0x200 and up) are compared by x and y; key messages only by the low
        // byte of ParamL, where 'a', 'b' and '1' are stored as 0x41, 0x42 and 0x31.
        QList<QList<int>> got; // message, low byte of ParamL or x, y
        for (int k = 1; k <= m.events(); ++k) {
            const MacroEvent &e = m.records[k];
            got << (e.EvMessage >= 0x200 ? QList<int>{e.EvMessage, e.EvParamL, e.EvParamH}
                                         : QList<int>{e.EvMessage, e.EvParamL & 0xFF});
        }
        QCOMPARE(got, (QList<QList<int>>{{0x200, 100, 120}, {0x201, 100, 120}, {0x202, 100, 120},
                                         {0x100, 0x41}, {0x101, 0x41}, {0x100, 0x42}, {0x101, 0x42},
                                         {0x100, 0x31}, {0x101, 0x31}}));
        QCOMPARE(m.records.last().EvDelay, 0);
        // Each delay is the time to the next event: the pauses between the xdotool runs are in them.
        QVERIFY(m.records[1].EvDelay > 0);

        // Parks the pointer at (5,5) so the move seen at (100,120) can only come from playback.
        run({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")});
        TestWindow window;
        X11MacroPlayer player;
        QCoro::waitFor(player.PlayMacro(m));
        const Seen seen = window.seen();
        QCOMPARE(seen.presses, QList<QPoint>{QPoint(100, 120)});
        QVERIFY(seen.moves.contains(QPoint(100, 120)));
        QCOMPARE(seen.typed, QStringLiteral("ab1"));
    }

    // Esc held stops a replay before its next event.
    void escapeHeldStopsThePlayback()
    {
        // Zero-delay macro: move, press and release at (30,40), then a down/up pair for 0x5A.
        ConnectMacro m;
        m.records << ev(0x200, 30, 40, 0) << ev(0x201, 30, 40, 0) << ev(0x202, 30, 40, 0) << ev(0x100, 0x5A, 1, 0)
                  << ev(0x101, 0x5A, 1, 0);
        TestWindow window;
        // A second connection holds Esc down through XTEST for the whole first replay and releases
        // it afterwards. With Esc held, not even the first click reaches the window; the second,
        // unhindered replay delivers the click and types a lowercase "z".
        Display *dpy = XOpenDisplay(nullptr);
        const KeyCode esc = XKeysymToKeycode(dpy, XK_Escape);
        XTestFakeKeyEvent(dpy, esc, True, CurrentTime);
        XSync(dpy, False);
        QCoro::waitFor(X11MacroPlayer().PlayMacro(m));
        XTestFakeKeyEvent(dpy, esc, False, CurrentTime);
        XSync(dpy, False);
        XCloseDisplay(dpy);
        const Seen seen = window.seen();
        QVERIFY(seen.presses.isEmpty());
        QVERIFY(seen.typed.isEmpty());

        QCoro::waitFor(X11MacroPlayer().PlayMacro(m));
        const Seen after = window.seen();
        QCOMPARE(after.presses, QList<QPoint>{QPoint(30, 40)});
        QCOMPARE(after.typed, QStringLiteral("z"));
    }

    // On Wayland, or without an X display, the recorder says so and does not start.
    void unsupportedDisplays_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("why");
        QTest::newRow("wayland") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-0")
                                 << QStringLiteral("Macro recording and playback are not supported on Wayland");
        QTest::newRow("wayland session") << QByteArray("XDG_SESSION_TYPE") << QByteArray("wayland")
                                         << QStringLiteral("Macro recording and playback are not supported on Wayland");
        QTest::newRow("no display") << QByteArray("DISPLAY") << QByteArray()
                                    << QStringLiteral("Macro recording and playback need an X display");
    }
    void unsupportedDisplays()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, why);
        // The variable is put back before any QVERIFY, because a failed QVERIFY returns at once.
        // Restoring it first keeps DISPLAY pointing at Xvfb for later rows and tests.
        const QByteArray before = qgetenv(variable.constData());
        const bool had = qEnvironmentVariableIsSet(variable.constData());
        qputenv(variable.constData(), value);
        const QString path = m_dir.filePath(QStringLiteral("never.mac"));
        X11MacroRecorder recorder(path, {});
        QSignalSpy unsupported(&recorder, &X11MacroRecorder::unsupported);
        const bool started = recorder.StartMacroRecording();
        if (had)
            qputenv(variable.constData(), before);
        else
            qunsetenv(variable.constData());
        QVERIFY(!started);
        QVERIFY(!recorder.recording());
        QCOMPARE(unsupported.size(), 1);
        QCOMPARE(unsupported.first().at(0).toString(), why);
        // A refused start must not create the macro file.
        QVERIFY(!QFile::exists(path));
    }

    // A new recording replaces an earlier, longer one whole.
    void savingReplacesALongerFile()
    {
        // Five events, then one, are saved to the same path. The final size of two records (the
        // leading record plus one event) shows the file was cut to the new length, not overwritten
        // in place.
        const QString path = m_dir.filePath(QStringLiteral("Longer.mac"));
        ConnectMacro longer;
        for (int i = 0; i < 5; ++i)
            longer.records << ev(0x200, i, i, 10);
        QVERIFY(longer.save(path));
        ConnectMacro shorter;
        shorter.records << ev(0x100, 0x41, 1, 0);
        QVERIFY(shorter.save(path));
        QCOMPARE(QFileInfo(path).size(), 2 * MacroEvent::Size);
        const ConnectMacro read = ConnectMacro::load(path);
        QCOMPARE(read.events(), 1);
        QCOMPARE(read.records[1].EvParamL, 0x41);
    }
};

QTEST_GUILESS_MAIN(TestX11Macro)
#include "tst_x11macro.moc"

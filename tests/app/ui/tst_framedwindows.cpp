// The windows that keep their place, on a real X display (Xvfb) under a real window manager (openbox, then
// IceWM), which frames each window with a title bar and borders: the place stored is the frame's corner,
// and the window comes back with its frame's corner there, start after start, its frame inside the area
// the screen's panels leave free; a window whose flags change (keep-on-top, the taskbar button, the Setup
// dialog's Help) stays where it stands, also when the window manager is slow to take the old window back.
// And the main window's taskbar button as "Show in Taskbar" says, as the taskbars read it from the X server,
// also for a window brought back from the notification area, after Keep On Top, and after a window manager
// stopped for longer than the program waits for it; a window closed while its change waits stays closed. Here with the Setup dialog beside the main
// window, as main() has them.
#include "shell/ui/MainWindowFixture.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/ui/WindowHelpers.h"
#include "common/ui/X11Window.h"
#include "core/ItemList.h"
#include "settings/ui/SetupDialog.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/CommentWindow.h"
#include "shell/ui/Tray.h"
#include "support/RowShard.h"
#include "support/WebEngineTestMain.h"
#include "support/WindowManager.h"
#include "support/Xvfb.h"

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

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

// Waits until the window is framed and its own check of its frame (the program's) has ended.
bool frameSettled(const QWidget &w)
{
    return QCoro::waitFor(waitUntil(20000, [&w] {
        return framed(w) && !w.findChild<QObject *>(QStringLiteral("quillon-frame-check"), Qt::FindDirectChildrenOnly);
    }));
}

// Waits for the window manager's answer: the window framed, its frame's corner at `corner` (asked again at
// each look, as it may depend on the frame's size) and its own area inside the frame.
bool frameComesTo(const QWidget &w, const std::function<QPoint()> &corner)
{
    const auto there = [&] {
        if (!framed(w))
            return false;
        const QMargins m = w.windowHandle()->frameMargins();
        const QPoint at = corner();
        return w.frameGeometry().topLeft() == at && w.geometry().topLeft() == at + QPoint(m.left(), m.top());
    };
    return QCoro::waitFor(waitUntil(20000, there));
}

bool frameComesTo(const QWidget &w, const QPoint &corner)
{
    return frameComesTo(w, [corner] { return corner; });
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

// Where the X server has the window's own area: what the screen shows.
QPoint ownAreaOnScreen(const QWidget &w)
{
    QPoint at(-1, -1);
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(x)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        // The native window's own id: the widget's can still name the one a change of flags replaced.
        const auto cookie = xcb_translate_coordinates(x, xcb_window_t(w.windowHandle()->winId()), root, 0, 0);
        if (xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(x, cookie, nullptr)) {
            at = QPoint(reply->dst_x, reply->dst_y);
            std::free(reply);
        }
    }
    xcb_disconnect(x);
    return at;
}

// The window manager's states of the window (EWMH), as the X server holds them: what taskbars read.
QStringList statesOnServer(const QWidget &w)
{
    QStringList names;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(x)) {
        const char name[] = "_NET_WM_STATE";
        xcb_intern_atom_reply_t *states = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr);
        if (states) {
            const auto cookie = xcb_get_property(x, 0, xcb_window_t(w.windowHandle()->winId()), states->atom, XCB_ATOM_ATOM, 0, 64);
            if (xcb_get_property_reply_t *reply = xcb_get_property_reply(x, cookie, nullptr)) {
                const auto *held = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
                for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)); ++i) {
                    if (xcb_get_atom_name_reply_t *n = xcb_get_atom_name_reply(x, xcb_get_atom_name(x, held[i]), nullptr)) {
                        names.append(QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n)));
                        std::free(n);
                    }
                }
                std::free(reply);
            }
            std::free(states);
        }
    }
    xcb_disconnect(x);
    return names;
}

// Waits until the X server has the window off the taskbars, or on them.
bool offTaskbarOnServer(const QWidget &w, bool off)
{
    return QCoro::waitFor(waitUntil(20000, [&] {
        return statesOnServer(w).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) == off;
    }));
}

// Where the X server has the window's frame: the corner of the window manager's window that holds it (the
// window's own one where nothing frames it).
QPoint frameOnScreen(const QWidget &w)
{
    QPoint at(-1, -1);
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(x)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        xcb_window_t outer = xcb_window_t(w.windowHandle()->winId());
        while (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(x, xcb_query_tree(x, outer), nullptr)) {
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root || parent == XCB_WINDOW_NONE)
                break;
            outer = parent;
        }
        if (xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, outer), nullptr)) {
            at = QPoint(geometry->x, geometry->y);
            std::free(geometry);
        }
    }
    xcb_disconnect(x);
    return at;
}

// Waits until the window has stood still a while, as the toolkit has it and on the screen: the window
// manager's word on a window made anew can come a moment after the window is shown and framed.
bool standsStill(const QWidget &w)
{
    QRect inside;
    QPoint onScreen;
    int still = 0;
    return QCoro::waitFor(waitUntil(20000, [&] {
        const QRect nowInside = w.geometry();
        const QPoint nowOnScreen = ownAreaOnScreen(w);
        still = nowInside == inside && nowOnScreen == onScreen ? still + 1 : 0;
        inside = nowInside;
        onScreen = nowOnScreen;
        return still >= 25;
    }));
}

// A panel along the bottom of the screen, as a desktop's task bar: a dock window on a connection of its
// own, whose strut the window manager keeps free of other windows. The screen's available area leaves it
// out once made, and is as before once it is gone.
class Panel
{
public:
    explicit Panel(int height)
        : m_height(height)
        , m_before(QGuiApplication::primaryScreen()->availableGeometry())
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        const int width = screen->width_in_pixels;
        const int top = screen->height_in_pixels - height;
        m_window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, int16_t(top), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE");
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, type, XCB_ATOM_ATOM, 32, 1, &dock);
        // Left, right, top, bottom, then the start and end of each along its edge.
        const uint32_t strut[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1)};
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                            32, 12, strut);
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut);
        xcb_map_window(m_x, m_window);
        xcb_flush(m_x);
    }
    ~Panel()
    {
        if (m_window)
            xcb_destroy_window(m_x, m_window);
        xcb_disconnect(m_x);
        QCoro::waitFor(waitUntil(20000, [&] { return QGuiApplication::primaryScreen()->availableGeometry() == m_before; }));
    }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    // Waits until the window manager keeps the panel's strip free.
    bool keptFree()
    {
        if (!m_window)
            return false;
        const QScreen *screen = QGuiApplication::primaryScreen();
        QRect free = m_before;
        free.setBottom(qMin(free.bottom(), screen->geometry().bottom() - m_height));
        return QCoro::waitFor(waitUntil(20000, [&] { return screen->availableGeometry() == free; }));
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (reply)
            a = reply->atom;
        std::free(reply);
        return a;
    }

    int m_height;
    QRect m_before;
    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_window = 0;
};

// Counts the shows of a window: the widget's own, and its native window's maps as the X server tells of
// them on the toolkit's connection (whichever native window it has at the time).
class ShowCount : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit ShowCount(QWidget &w)
        : m_window(w)
    {
        w.installEventFilter(this);
        qApp->installNativeEventFilter(this);
    }
    ~ShowCount() override { qApp->removeNativeEventFilter(this); }
    int shows = 0;
    int maps = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show)
            ++shows;
        return false;
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_MAP_NOTIFY)
            return false;
        const QWindow *native = m_window.windowHandle();
        if (native && native->handle() && reinterpret_cast<const xcb_map_notify_event_t *>(event)->window == native->winId())
            ++maps;
        return false;
    }

private:
    QWidget &m_window;
};

// Watches a window kept off the taskbars as it leaves the minimised state: the toolkit maps a hidden window
// at once then, so the window manager, which reads a window's states as it maps it, must find it off the
// taskbars on the X server already. What the server held each time it was not is kept.
class LeavesMinimisedOffTaskbar : public QObject
{
public:
    explicit LeavesMinimisedOffTaskbar(QWidget &w)
        : m_window(w)
    {
        w.installEventFilter(this);
    }
    QStringList faults;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The program's own change: one the window system tells of (the toolkit dropping the state as it reads
        // the window manager's changes) maps nothing.
        if (watched != &m_window || event->type() != QEvent::WindowStateChange || event->spontaneous()
            || !(static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized) || m_window.isMinimized())
            return false;
        // What the toolkit has sent so far, the map among it, done by the server before its states are read.
        if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        const QStringList states = statesOnServer(m_window);
        if (!states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
            faults.append(QLatin1Char('[') + states.join(QLatin1Char(' ')) + QLatin1Char(']'));
        return false;
    }

private:
    QWidget &m_window;
};

// The window manager the functions run under: IceWM holds a notification area in its task bar, openbox none.
WindowManager::Kind underWindowManager = WindowManager::Openbox;

// Runs `change` with the window manager held still, and lets it go a moment later: what the change sends
// (the old window hidden, the new one mapped) reaches it only then, all at once, as on a busy machine. The
// window manager is held only where nothing of it is under way (a frame settled), so it holds no grab.
bool withWindowManagerHeld(const std::function<void()> &change)
{
    if (!WindowManager::holdStill(true))
        return false;
    change();
    QTest::qWait(300);
    return WindowManager::holdStill(false);
}

// Presses and lets go Escape as a keyboard does: the X server sends it to the window with its focus.
bool pressEscapeOnTheServer();
// Whether the X server has the window mapped and viewable: its native window as it is now, which the window
// manager has framed and shown.
bool viewableOnServer(const QWidget &w)
{
    bool viewable = false;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(x) && w.windowHandle() && w.windowHandle()->handle()) {
        const auto cookie = xcb_get_window_attributes(x, xcb_window_t(w.windowHandle()->winId()));
        if (xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(x, cookie, nullptr)) {
            viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
        }
    }
    xcb_disconnect(x);
    return viewable;
}

// Runs `change` with the window manager stopped, and keeps it stopped until `givenUp` tells that the program
// no longer waits for it (past the bound it gives a window manager that has not let a window go) and half a
// second more: what the change sent reaches the window manager only then, all at once, as from one that a
// busy machine stopped for seconds.
bool withWindowManagerStalled(const std::function<void()> &change, const std::function<bool()> &givenUp)
{
    if (!WindowManager::holdStill(true))
        return false;
    change();
    const bool pastTheBound = QCoro::waitFor(waitUntil(20000, givenUp));
    QTest::qWait(500);
    return WindowManager::holdStill(false) && pastTheBound;
}

bool flagChangeUnderWay(const QWidget &w)
{
    return w.findChild<QObject *>(QStringLiteral("quillon-flag-change"), Qt::FindDirectChildrenOnly);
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
    void firstStartsShowTheWizardFirst();
    void flagChangeKeepsThePlace_data();
    void flagChangeKeepsThePlace();
    void setupStaysWhileHelpComes();
    void taskbarButtonAsTheBoxSays_data();
    void taskbarButtonAsTheBoxSays();
    void broughtBackOffTheTaskbar_data();
    void broughtBackOffTheTaskbar();
    void setupKeepsTheKeysAcrossATaskbarSwitch();
    void shownAgainAfterAStall_data();
    void shownAgainAfterAStall();
    void keptOnTopOffTheTaskbar();
    void closedWhileItsChangeWaits_data();
    void closedWhileItsChangeWaits();
    void hiddenInTheNormalStateComesBackInPlace_data();
    void hiddenInTheNormalStateComesBackInPlace();
    void commentWindowKeepsItsPlace_data();
    void commentWindowKeepsItsPlace();
    void frameCornerPlaced_data();
    void frameCornerPlaced();

private:
    // The main window's place as the exit stores it: its frame's corner and its own area's size.
    void storeMainWindowPlace(const QPoint &corner, const QSize &size)
    {
        using namespace Keys::Options;
        NormalLeft.set(f.settings(), twips(corner.x()));
        NormalTop.set(f.settings(), twips(corner.y()));
        NormalWidth.set(f.settings(), twips(size.width()));
        NormalHeight.set(f.settings(), twips(size.height()));
    }

    WindowFixture f;
};

// Five starts, each ended through File > Exit: the frame's corner comes back where it was stored, and
// what is stored stays the same.
void TestFramedWindows::mainWindowKeepsItsPlace()
{
    const QPoint corner(100, 166);
    storeMainWindowPlace(corner, QSize(600, 400));
    using namespace Keys::Options;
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

// Three starts that each run the first-run wizard (as one does until it has run to its Finish), each ended
// through File > Exit: the main window is neither shown nor mapped before the wizard shows, only once it is
// closed, with its frame's corner where it was stored (shown, hidden for the wizard and shown again, IceWM
// put it a title bar lower each time), and what is stored stays the same.
void TestFramedWindows::firstStartsShowTheWizardFirst()
{
    const QPoint corner(100, 166);
    storeMainWindowPlace(corner, QSize(600, 400));
    using namespace Keys::Options;
    for (int start = 1; start <= 3; ++start) {
        f.core->shell().FirstRun = true;
        f.window = std::make_unique<MainWindow>(*f.core);
        MainWindow &w = *f.window;
        ShowCount count(w);
        bool wizardShown = false;
        int showsBeforeWizard = -1, mapsBeforeWizard = -1;
        w.hooks().firstRunWizard = [&] {
            QDialog wizard;
            wizard.setWindowTitle(QStringLiteral("Quillon II New Installation Setup"));
            wizard.show();
            wizardShown = QTest::qWaitForWindowExposed(&wizard, 20000);
            showsBeforeWizard = count.shows;
            mapsBeforeWizard = count.maps;
        };
        QVERIFY(w.Form_Load());
        // The first tick comes a second after the load: what the load showed is mapped by then.
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return wizardShown; })));
        w.displayTime().stop();
        f.core->scheduler().stop();
        QVERIFY2(showsBeforeWizard == 0 && mapsBeforeWizard == 0,
                 qPrintable(QStringLiteral("start %1: shown %2 times, mapped %3 times before the wizard")
                                .arg(start)
                                .arg(showsBeforeWizard)
                                .arg(mapsBeforeWizard)));
        QVERIFY(QTest::qWaitForWindowExposed(&w, 20000));
        QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
        QVERIFY2(frameComesTo(w, corner), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(where(w))));
        QCOMPARE(w.size(), QSize(600, 400));
        w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
        QVERIFY(w.isUnloaded());

        IniFile stored(f.core->paths().settingsFile);
        QCOMPARE(NormalLeft.get(stored), twips(corner.x()));
        QCOMPARE(NormalTop.get(stored), twips(corner.y()));
        f.window.reset();
        f.core.reset();
        f.makeCore();
    }
}

void TestFramedWindows::flagChangeKeepsThePlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("held"); // the window manager held still across each change
    for (const bool held : {false, true}) {
        const char *const slow = held ? ", window manager slow" : "";
        // The main window's "Show in Taskbar" cleared and ticked again.
        QTest::addRow("taskbar button%s", slow) << QStringLiteral("taskbar") << held;
        // The main window's File > Keep On Top, and let go again before a question (as Add Category does).
        QTest::addRow("main window kept on top%s", slow) << QStringLiteral("main on top") << held;
        // A dialog shown and then kept on top (as About, the alarm and Add Link are), and let go again (as
        // Setup is for its help window).
        QTest::addRow("dialog kept on top%s", slow) << QStringLiteral("dialog on top") << held;
    }
}

// A window's flags changed while it shows, long after it was placed: the window is made anew each time,
// its frame's corner where it was and its size the same; shown again also when the window manager reads of
// the change only later (one that maps the old window again before it has let it go loses it, or its place).
void TestFramedWindows::flagChangeKeepsThePlace()
{
    QFETCH(QString, change);
    QFETCH(bool, held);
    const QPoint corner(100, 166);
    const QSize size(600, 400);
    QDialog dialog;
    QWidget *w = &dialog;
    // Each changes the flags; its check tells, once the window shows again, whether they are as wanted.
    struct Step
    {
        std::function<void()> change;
        std::function<bool()> check;
    };
    std::vector<Step> steps;
    if (change == QLatin1String("dialog on top")) {
        placeOnScreen(&dialog, corner, size);
        dialog.show();
        for (const bool onTop : {true, false})
            steps.push_back({[&dialog, onTop] { Set_Topmost(&dialog, onTop); },
                             [&dialog, onTop] { return dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop; }});
    } else {
        storeMainWindowPlace(corner, size);
        QVERIFY(f.load());
        MainWindow &window = *f.window;
        w = &window;
        if (change == QLatin1String("taskbar")) {
            for (const bool button : {false, true})
                steps.push_back({[&window, button] { Set_Taskbar_Button(&window, button); },
                                 [&window, button] { return window.windowType() == (button ? Qt::Window : Qt::Tool); }});
        } else {
            steps.push_back({[&window] { window.fileMenu()->findChild<QAction *>(QStringLiteral("MnuTitleKOT"))->trigger(); },
                             [&window] { return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }});
            steps.push_back({[&window] { window.setTopmost(false); },
                             [&window] { return !window.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }});
        }
    }
    QVERIFY2(frameSettled(*w) && frameComesTo(*w, corner), qPrintable(where(*w)));
    for (std::size_t step = 1; step <= steps.size(); ++step) {
        const Step &now = steps[step - 1];
        if (held)
            QVERIFY(withWindowManagerHeld(now.change));
        else
            now.change();
        // The window is changed and shown again once the window manager has let the old one go.
        QVERIFY2(QCoro::waitFor(waitUntil(20000, now.check)), qPrintable(QStringLiteral("change %1: flags not changed").arg(step)));
        QVERIFY2(QTest::qWaitForWindowExposed(w), qPrintable(QStringLiteral("change %1: not shown again").arg(step)));
        QVERIFY2(frameSettled(*w) && standsStill(*w), qPrintable(where(*w)));
        QVERIFY2(frameComesTo(*w, corner), qPrintable(QStringLiteral("change %1: %2").arg(step).arg(where(*w))));
        // And there on the screen, which the toolkit's own idea of the place can lag behind.
        const QMargins m = w->windowHandle()->frameMargins();
        const QPoint inside = corner + QPoint(m.left(), m.top());
        QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return ownAreaOnScreen(*w) == inside; })),
                 qPrintable(QStringLiteral("change %1: own area on the screen at %2,%3")
                                .arg(step)
                                .arg(ownAreaOnScreen(*w).x())
                                .arg(ownAreaOnScreen(*w).y())));
        QCOMPARE(w->size(), size);
    }
}

// The Setup dialog's Help takes the dialog out of keep-on-top and brings its page's window to the front,
// topmost and at once normal again, each time it is clicked: the Setup dialog stays where it stood, as the
// X server has its frame.
void TestFramedWindows::setupStaysWhileHelpComes()
{
    QVERIFY(f.load());
    const auto dialog = std::make_unique<SetupDialog>(*f.core);
    SetupDialog *setup = dialog.get();
    setup->setHelpOpener([this](const QUrl &page) { f.window->openBrowserWindow(page.toString()); });
    f.window->holdInput(MainWindow::InputHold::SetupOpen, true);
    setup->show();
    QVERIFY(QTest::qWaitForWindowExposed(setup));
    QVERIFY2(frameSettled(*setup) && standsStill(*setup), qPrintable(where(*setup)));
    const QPoint corner = frameOnScreen(*setup);
    const QPoint inside = ownAreaOnScreen(*setup);
    for (int help = 1; help <= 4; ++help) {
        setup->SetupHelp()->click();
        // Changed once the window manager has let the dialog go.
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return !setup->windowFlags().testFlag(Qt::WindowStaysOnTopHint); })));
        BrowserWindow *page = f.window->browserWindow();
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QVERIFY2(frameSettled(*page) && standsStill(*page) && frameSettled(*setup) && standsStill(*setup),
                 qPrintable(where(*setup)));
        QVERIFY2(frameOnScreen(*setup) == corner && ownAreaOnScreen(*setup) == inside,
                 qPrintable(QStringLiteral("help %1: frame on the screen at %2,%3 (was %4,%5); %6")
                                .arg(help)
                                .arg(frameOnScreen(*setup).x())
                                .arg(frameOnScreen(*setup).y())
                                .arg(corner.x())
                                .arg(corner.y())
                                .arg(where(*setup))));
        page->close();
    }
    setup->close();
}

void TestFramedWindows::taskbarButtonAsTheBoxSays_data()
{
    QTest::addColumn<bool>("ticked"); // "Show in Taskbar" as stored at the load
    QTest::addColumn<bool>("held");   // the window manager held still across each change of the box
    QTest::newRow("cleared at the load") << false << false;
    QTest::newRow("ticked at the load") << true << false;
    QTest::newRow("cleared at the load, window manager slow") << false << true;
    QTest::newRow("ticked at the load, window manager slow") << true << true;
}

// "Show in Taskbar" cleared keeps the window off the taskbars (IceWM's included, which gives a tool window a
// button of its own) from the load on, and a change of the box takes the button away or gives it back at
// once; the window shown all the while. Where the desktop has no notification area (openbox here) the window
// keeps its button whatever the box says. A window manager slow to read of the change makes no difference.
void TestFramedWindows::taskbarButtonAsTheBoxSays()
{
    QFETCH(bool, ticked);
    QFETCH(bool, held);
    Keys::Options::Taskbar.set(f.settings(), ticked);
    // IceWM's notification area comes with its task bar, a moment after IceWM has taken the screen over.
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    const bool trayHolds = w.tray()->isAdded();
    QCOMPARE(trayHolds, underWindowManager == WindowManager::IceWM);
    const auto buttonAsWanted = [&](bool button) {
        const bool off = !button && trayHolds;
        // Changed once the window manager has let the old window go, and shown again.
        const Qt::WindowType type = off ? Qt::Tool : Qt::Window;
        return QCoro::waitFor(waitUntil(20000, [&] { return w.windowType() == type; })) && QTest::qWaitForWindowExposed(&w)
               && offTaskbarOnServer(w, off);
    };
    QVERIFY2(buttonAsWanted(ticked), qPrintable(statesOnServer(w).join(QLatin1Char(' '))));
    for (const bool button : {!ticked, ticked}) {
        if (held) {
            QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
            QVERIFY(withWindowManagerHeld([&] { w.showTaskbarButton(button); }));
        } else {
            w.showTaskbarButton(button);
        }
        QVERIFY2(buttonAsWanted(button), qPrintable(QStringLiteral("button %1, states on the server: %2")
                                                        .arg(button)
                                                        .arg(statesOnServer(w).join(QLatin1Char(' ')))));
    }
}

void TestFramedWindows::broughtBackOffTheTaskbar_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("atOnce"); // minimised again as soon as it shows, not once it stands still
    QTest::newRow("tray icon clicked") << QStringLiteral("tray") << false;
    QTest::newRow("another start") << QStringLiteral("other start") << false;
    QTest::newRow("an alarm") << QStringLiteral("alarm") << false;
    QTest::newRow("tray icon clicked, minimised again at once") << QStringLiteral("tray") << true;
}

// "Show in Taskbar" cleared, with a notification area: the window minimised goes to the notification area,
// and comes back without a taskbar button, whichever way it is brought back, time after time; minimised
// again as soon as it shows, it goes again. Hidden while minimised, it leaves that state (which maps it at
// once) only with its states off the taskbars on the X server already, which the window manager reads as it
// maps it: what the window manager does with a late change of them depends on its timing. Where the desktop has no notification area (openbox here) the
// window is never hidden, and keeps its button.
void TestFramedWindows::broughtBackOffTheTaskbar()
{
    QFETCH(QString, way);
    QFETCH(bool, atOnce);
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    Keys::Options::Taskbar.set(f.settings(), false);
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    const bool trayHolds = w.tray()->isAdded();
    QCOMPARE(trayHolds, underWindowManager == WindowManager::IceWM);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(offTaskbarOnServer(w, trayHolds), qPrintable(statesOnServer(w).join(QLatin1Char(' '))));
    if (!trayHolds) {
        QCOMPARE(w.windowType(), Qt::Window);
        return;
    }
    LeavesMinimisedOffTaskbar leaving(w);
    for (int time = 1; time <= 3; ++time) {
        if (time == 1 || !atOnce)
            QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
        w.trayLeftClick(); // minimised: hidden to the notification area
        QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return !w.isVisible(); })),
                 qPrintable(QStringLiteral("time %1: not hidden").arg(time)));
        // Whether the toolkit still has the window minimised once the window manager has let it go depends on
        // when it reads the window manager's changes of the hide: at times it has, at times not. Made so each
        // time here, as the toolkit leaves it when it has: without the state the way back maps nothing early,
        // and would show nothing of how it maps a window leaving it.
        QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return !heldByWindowManager(&w); })),
                 qPrintable(QStringLiteral("time %1: not let go").arg(time)));
        w.setWindowState(w.windowState() | Qt::WindowMinimized);
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.isMinimized() && w.isHidden(); })));
        if (way == QLatin1String("tray"))
            w.trayLeftClick();
        else if (way == QLatin1String("other start"))
            w.showFromOtherStart();
        else
            w.showForAlarm();
        // Shown once the window manager has let the hidden window go.
        QVERIFY2(QTest::qWaitForWindowExposed(&w, 20000), qPrintable(QStringLiteral("time %1: not shown again").arg(time)));
        QVERIFY2(leaving.faults.isEmpty(), qPrintable(QStringLiteral("time %1: mapped on the taskbars, states on the server as it was: %2")
                                                          .arg(time)
                                                          .arg(leaving.faults.join(QStringLiteral(", ")))));
        if (atOnce)
            continue;
        QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
        QVERIFY2(offTaskbarOnServer(w, true), qPrintable(QStringLiteral("time %1, states on the server: %2")
                                                             .arg(time)
                                                             .arg(statesOnServer(w).join(QLatin1Char(' ')))));
        QCOMPARE(w.windowType(), Qt::Tool);
    }
}

// "Show in Taskbar" applied while Setup is open makes the main window anew, and the window manager gives
// the new window the focus as it maps it (IceWM does), though Setup holds it as a modal dialog: Setup takes
// the keys back, and Escape, as the X server sends it, closes it with no click first.
void TestFramedWindows::setupKeepsTheKeysAcrossATaskbarSwitch()
{
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    Keys::Options::Taskbar.set(f.settings(), true);
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    const bool trayHolds = w.tray()->isAdded();
    QCOMPARE(trayHolds, underWindowManager == WindowManager::IceWM);
    QPointer<SetupDialog> setup;
    const auto closeSetup = qScopeGuard([&] { delete setup.data(); });
    // As main() opens it.
    w.hooks().setupDialog = [&]() -> QWidget * {
        auto *dialog = new SetupDialog(*f.core);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        w.holdInput(MainWindow::InputHold::SetupOpen, true);
        QObject::connect(dialog, &QDialog::finished, &w, [&w] { w.holdInput(MainWindow::InputHold::SetupOpen, false); });
        dialog->show();
        setup = dialog;
        return dialog;
    };
    QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
    w.Toolbar1_ButtonClick(QStringLiteral("Setup"));
    QVERIFY(setup);
    QVERIFY(QTest::qWaitForWindowActive(setup));
    QVERIFY2(frameSettled(*setup) && standsStill(*setup), qPrintable(where(*setup)));

    // What Setup's OK does with the box cleared. Where the desktop has no notification area (openbox
    // here) the window keeps its button, and its flags.
    w.showTaskbarButton(false);
    const Qt::WindowType type = trayHolds ? Qt::Tool : Qt::Window;
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.windowType() == type; })));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
    QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return setup && QGuiApplication::focusWindow() == setup->windowHandle(); })),
             qPrintable(QStringLiteral("the focus is on %1")
                            .arg(QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title() : QStringLiteral("no window"))));
    QVERIFY(pressEscapeOnTheServer());
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return !setup; })));
    QVERIFY(w.centralWidget()->isEnabled());
}

void TestFramedWindows::shownAgainAfterAStall_data()
{
    // "taskbar": "Show in Taskbar" switched; "bring back": brought back from hidden (as another start does);
    // "tray": minimised to the notification area and back by two clicks on its icon (none under openbox)
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("onTopFirst"); // File > Keep On Top before (the window's native window made anew)
    QTest::addColumn<bool>("button");     // the taskbar button wanted after the change
    QTest::addColumn<bool>("pastBound");  // stopped past the bound the program waits (else only a moment)
    struct Row
    {
        const char *name;
        const char *way;
        bool onTopFirst;
        bool button;
        bool pastBound;
    };
    const Row rows[] = {
        {"taskbar cleared, stopped past the bound", "taskbar", false, false, true},
        {"taskbar ticked, stopped past the bound", "taskbar", false, true, true},
        {"kept on top, then taskbar cleared, slow", "taskbar", true, false, false},
        {"kept on top, then taskbar ticked, slow", "taskbar", true, true, false},
        {"kept on top, then taskbar cleared, stopped past the bound", "taskbar", true, false, true},
        {"brought back, stopped past the bound", "bring back", false, false, true},
        {"brought back from the notification area, stopped past the bound", "tray", false, false, true},
        {"kept on top, then brought back, slow", "bring back", true, false, false},
    };
    RowShard shard;
    for (const Row &r : rows)
        if (shard.takes())
            QTest::newRow(r.name) << QString::fromLatin1(r.way) << r.onTopFirst << r.button << r.pastBound;
}

// A window manager stopped across a change that hides the main window and shows it again (a switch of
// "Show in Taskbar", a bring-back from hidden), for a moment or for longer than the program waits for it:
// once it runs again the window is on the screen, mapped and framed, with the taskbar button as wanted, as
// the X server has them for the window's native window as it is now (also after Keep On Top made it anew).
void TestFramedWindows::shownAgainAfterAStall()
{
    QFETCH(QString, way);
    QFETCH(bool, onTopFirst);
    QFETCH(bool, button);
    QFETCH(bool, pastBound);
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    const bool buttonBefore = way == QLatin1String("taskbar") ? !button : button;
    Keys::Options::Taskbar.set(f.settings(), buttonBefore);
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    // The button as the row starts from, also where no notification area is.
    Set_Taskbar_Button(&w, buttonBefore);
    const auto settled = [&] {
        return QCoro::waitFor(waitUntil(20000, [&] { return !flagChangeUnderWay(w); })) && QTest::qWaitForWindowExposed(&w)
               && frameSettled(w) && standsStill(w);
    };
    QVERIFY2(settled(), qPrintable(where(w)));
    if (onTopFirst) {
        w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuTitleKOT"))->trigger();
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint); })));
        QVERIFY2(settled(), qPrintable(where(w)));
    }
    std::function<void()> change;
    std::function<bool()> givenUp;
    if (way == QLatin1String("taskbar")) {
        change = [&] { Set_Taskbar_Button(&w, button); };
        givenUp = [&] { return !flagChangeUnderWay(w); };
    } else if (way == QLatin1String("bring back")) {
        // Hidden (as to the notification area), and brought back before the window manager has read of it.
        change = [&] {
            w.hide();
            w.showFromOtherStart();
        };
        givenUp = [&] { return w.isVisible(); };
    } else {
        change = [&] {
            w.trayLeftClick();
            if (w.tray()->isAdded())
                QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return !w.isVisible(); })));
            w.trayLeftClick();
        };
        givenUp = [&] { return w.isVisible() && !w.isMinimized(); };
    }
    if (pastBound)
        QVERIFY(withWindowManagerStalled(change, givenUp));
    else
        QVERIFY(withWindowManagerHeld(change));
    const Qt::WindowType type = button ? Qt::Window : Qt::Tool;
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.windowType() == type; })));
    QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return w.isVisible() && viewableOnServer(w); })),
             "not on the screen again");
    QVERIFY2(QTest::qWaitForWindowExposed(&w, 20000) && frameSettled(w) && standsStill(w), qPrintable(where(w)));
    QVERIFY2(viewableOnServer(w), "let go again");
    QVERIFY2(offTaskbarOnServer(w, !button), qPrintable(statesOnServer(w).join(QLatin1Char(' '))));
}

// "Show in Taskbar" cleared (the window kept off the taskbars, also where no notification area is), File >
// Keep On Top gives the window a native window anew, and the one that Categories > Add lets go again before
// its question another: each has no taskbar button, as the X server has it, and neither has the window
// hidden and brought back after them.
void TestFramedWindows::keptOnTopOffTheTaskbar()
{
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    Keys::Options::Taskbar.set(f.settings(), false);
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    Set_Taskbar_Button(&w, false);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
    QVERIFY(offTaskbarOnServer(w, true));
    for (const bool onTop : {true, false}) {
        if (onTop)
            w.fileMenu()->findChild<QAction *>(QStringLiteral("MnuTitleKOT"))->trigger();
        else
            w.setTopmost(false);
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop; })));
        QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return !flagChangeUnderWay(w) && viewableOnServer(w); })),
                 qPrintable(QStringLiteral("kept on top %1: not shown again").arg(onTop)));
        QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
        QVERIFY2(offTaskbarOnServer(w, true), qPrintable(QStringLiteral("kept on top %1, states on the server: %2")
                                                             .arg(onTop)
                                                             .arg(statesOnServer(w).join(QLatin1Char(' ')))));
    }
    w.hide();
    w.showFromOtherStart();
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return w.isVisible() && viewableOnServer(w); })));
    QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
    QVERIFY2(offTaskbarOnServer(w, true), qPrintable(statesOnServer(w).join(QLatin1Char(' '))));
}

void TestFramedWindows::closedWhileItsChangeWaits_data()
{
    QTest::addColumn<QString>("window");
    // The main window ended (File > Exit) while its taskbar button's change waits.
    QTest::newRow("main window ended") << QStringLiteral("main");
    // A dialog kept on top, closed meanwhile: rejected, as its close would have done to it shown.
    QTest::newRow("dialog closed") << QStringLiteral("dialog");
    // A plain window kept on top, closed meanwhile.
    QTest::newRow("window closed") << QStringLiteral("window");
}

// A window whose change of flags waits for a slow window manager, closed meanwhile, stays closed when the
// change is done: not shown again, and not on the screen.
void TestFramedWindows::closedWhileItsChangeWaits()
{
    QFETCH(QString, window);
    QDialog dialog;
    QWidget plain;
    QWidget *w = window == QLatin1String("dialog") ? static_cast<QWidget *>(&dialog) : &plain;
    std::function<void()> changeAndClose;
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (window == QLatin1String("main")) {
        QVERIFY(f.load());
        MainWindow &main = *f.window;
        w = &main;
        changeAndClose = [&main] {
            Set_Taskbar_Button(&main, main.windowType() != Qt::Window);
            main.fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
        };
    } else {
        placeOnScreen(w, QPoint(100, 166), QSize(300, 200));
        if (window == QLatin1String("dialog"))
            dialog.open();
        else
            plain.show();
        changeAndClose = [w] {
            Set_Topmost(w, true);
            w->close();
        };
    }
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY2(frameSettled(*w) && standsStill(*w), qPrintable(where(*w)));
    QVERIFY(withWindowManagerHeld(changeAndClose));
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return !flagChangeUnderWay(*w); })));
    QVERIFY(!w->isVisible());
    if (window == QLatin1String("main"))
        QVERIFY(f.window->isUnloaded());
    if (window == QLatin1String("dialog")) {
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // Nothing mapped meanwhile: the change's show would have been asked at once.
    QVERIFY(!viewableOnServer(*w));
}

void TestFramedWindows::hiddenInTheNormalStateComesBackInPlace_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("atOnce"); // shown again at once, not once the window manager has let it go
    QTest::newRow("hidden for a dial-up macro") << QStringLiteral("macro") << false;
    QTest::newRow("hidden for a short dial-up macro") << QStringLiteral("macro") << true;
    // Without a notification area (openbox here) nothing hides the window but a macro.
    if (underWindowManager != WindowManager::IceWM)
        return;
    QTest::newRow("another start") << QStringLiteral("other start") << false;
    QTest::newRow("an alarm") << QStringLiteral("alarm") << false;
}

// The main window hidden in the normal state (for a dial-up macro, or by a "/MINIMIZED" start to the
// notification area) and shown again stands where it stood, time after time: shown plainly, IceWM put it a
// title bar lower from the second time on.
void TestFramedWindows::hiddenInTheNormalStateComesBackInPlace()
{
    QFETCH(QString, way);
    QFETCH(bool, atOnce);
    const QPoint corner(100, 166);
    storeMainWindowPlace(corner, QSize(600, 400));
    if (underWindowManager == WindowManager::IceWM)
        QVERIFY(QCoro::waitFor(waitUntil(20000, [] { return Tray::available(); })));
    QVERIFY(f.load());
    MainWindow &w = *f.window;
    if (way != QLatin1String("macro"))
        QVERIFY(w.tray()->isAdded());
    for (int time = 1; time <= 3; ++time) {
        QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
        QVERIFY2(frameComesTo(w, corner), qPrintable(QStringLiteral("time %1: %2").arg(time).arg(where(w))));
        if (way == QLatin1String("macro"))
            w.setMainWindowVisible(false);
        else
            w.hide(); // as a "/MINIMIZED" start hides it to the notification area
        QVERIFY(!w.isVisible());
        if (!atOnce)
            QVERIFY2(QCoro::waitFor(waitUntil(20000, [&] { return !heldByWindowManager(&w); })),
                     qPrintable(QStringLiteral("time %1: not let go").arg(time)));
        if (way == QLatin1String("macro"))
            w.setMainWindowVisible(true);
        else if (way == QLatin1String("other start"))
            w.showFromOtherStart();
        else
            w.showForAlarm();
        QVERIFY2(QTest::qWaitForWindowExposed(&w, 20000), qPrintable(QStringLiteral("time %1: not shown again").arg(time)));
    }
    QVERIFY2(frameSettled(w) && standsStill(w), qPrintable(where(w)));
    QVERIFY2(frameComesTo(w, corner), qPrintable(where(w)));
}

void TestFramedWindows::commentWindowKeepsItsPlace_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<int>("panel"); // the height of a panel along the bottom (0: none)
    // Opened again in the same run, and in a new run (a new window over the stored place).
    QTest::newRow("same window") << true << QPoint(120, 150) << 0;
    QTest::newRow("new window") << false << QPoint(120, 150) << 0;
    // A place no longer on the screen (stored on a larger one): the window opens in the screen's corner,
    // its frame and buttons whole, and then keeps the place it stores itself.
    QTest::newRow("beyond the bottom right") << true << QPoint(3000, 2000) << 0;
    QTest::newRow("beyond the bottom right, new window") << false << QPoint(3000, 2000) << 0;
    QTest::newRow("beyond the right edge") << false << QPoint(1020, 150) << 0;
    QTest::newRow("beyond the bottom, above a panel") << true << QPoint(120, 760) << 40;
    QTest::newRow("beyond the bottom right, above a panel, new window") << false << QPoint(3000, 2000) << 40;
}

// Opened and closed five times: the frame's corner comes back to the stored place each time, the frame
// wholly inside the screen's area that panels leave free.
void TestFramedWindows::commentWindowKeepsItsPlace()
{
    QFETCH(bool, sameWindow);
    QFETCH(QPoint, stored);
    QFETCH(int, panel);
    std::optional<Panel> bar;
    if (panel > 0) {
        bar.emplace(panel);
        QVERIFY(bar->keptFree());
    }
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    f.core->items().append(item(QStringLiteral("100000001"), QStringLiteral("General")));
    Keys::Options::CommentPosLeft.set(f.settings(), twips(stored.x()));
    Keys::Options::CommentPosTop.set(f.settings(), twips(stored.y()));
    auto comment = std::make_unique<CommentWindow>(*f.core);
    // A stored place the window fits in is kept; one it doesn't is pulled back to the free area's edge.
    // The frame as the window manager tells it (the widget's own idea of its frame can lag behind).
    const auto frame = [&] {
        return comment->geometry().marginsAdded(comment->windowHandle() ? comment->windowHandle()->frameMargins() : QMargins());
    };
    const auto expected = [&] {
        const QSize frameSize = frame().size();
        return QPoint(qMin(stored.x(), free.right() + 1 - frameSize.width()),
                      qMin(stored.y(), free.bottom() + 1 - frameSize.height()));
    };
    for (int opening = 1; opening <= 5; ++opening) {
        if (!sameWindow)
            comment = std::make_unique<CommentWindow>(*f.core);
        comment->Add_Comment(QStringLiteral("100000001"));
        // While the window manager frames the window, X11 can tell of a frame with some of its borders
        // missing: the place is judged once the window's own check of its frame has ended.
        QVERIFY2(frameSettled(*comment), qPrintable(QStringLiteral("opening %1: %2").arg(opening).arg(where(*comment))));
        QVERIFY2(frameComesTo(*comment, expected),
                 qPrintable(QStringLiteral("opening %1: %2").arg(opening).arg(where(*comment))));
        QVERIFY2(free.contains(frame()), qPrintable(where(*comment)));
        const QPoint corner = expected();
        comment->Cmd_Click(CommentWindow::ExitButton);
        QVERIFY(!comment->isVisible());
        QCOMPARE(Keys::Options::CommentPosLeft.get(f.settings()), twips(corner.x()));
        QCOMPARE(Keys::Options::CommentPosTop.get(f.settings()), twips(corner.y()));
        stored = corner;
    }
}

void TestFramedWindows::frameCornerPlaced_data()
{
    QTest::addColumn<bool>("nativeFirst"); // the native window made before the window is placed
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("framedAt");
    QTest::newRow("placed before its native window") << false << QPoint(100, 166) << QPoint(100, 166);
    QTest::newRow("native window made first") << true << QPoint(100, 166) << QPoint(100, 166);
    // The screen is 1024x768, its top and left edges free of panels: the frame is moved onto it.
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
    if (!wm.start(WindowManager::Openbox)) {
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
    int failed = QTest::qExec(&test, argc, argv);
    // Once more under IceWM, which leaves a window where the program puts it (openbox pulls a dialog
    // that would reach off the screen back onto it) and has a task bar of its own.
    wm.stop();
    if (!wm.start(WindowManager::IceWM)) {
        std::fprintf(stderr, "icewm did not start (scripts/bootstrap installs it)\n");
        return 1;
    }
    underWindowManager = WindowManager::IceWM;
    failed += QTest::qExec(&test, argc, argv);
    return failed;
}

#include "tst_framedwindows.moc"

// The X headers' macros (None, Bool, KeyPress ...) reach nothing after them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
bool pressEscapeOnTheServer()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    const bool sent = escape != 0 && XTestFakeKeyEvent(display, escape, True, CurrentTime)
                      && XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}
} // namespace

// The main window on a real X display (Xvfb) whose desktop has a notification area: a small program
// (Tk) owns the notification area's selection, as a panel does. The window hides there when minimised,
// an item's alarm brings it back, and the tray menu's entries are the icon's alone; the window has a
// taskbar button from its load on only when one is wanted; the program's icon is on every window and in
// the notification area.
#include "shell/ui/MainWindowFixture.h"

#include "common/Wait.h"
#include "core/ItemList.h"
#include "itemlist/ItemAlarms.h"
#include "shell/ui/BrowserWindow.h"
#include "shell/ui/Tray.h"
#include "support/WebEngineTestMain.h"
#include "support/Xvfb.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>

using namespace fixture;

namespace {
// Holds the notification area's selection of screen 0 until it ends.
const char *const kTrayOwner = R"(
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.selection_own(selection='_NET_SYSTEM_TRAY_S0')
root.update()
print('owner', flush=True)
root.mainloop()
)";
} // namespace

class TestTrayWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useUtcAndEnglish();
        m_owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_owner.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kTrayOwner)});
        QVERIFY(m_owner.waitForReadyRead(20000));
        QCOMPARE(m_owner.readLine().trimmed(), QByteArray("owner"));
        QVERIFY(QCoro::waitFor(waitUntil(10000, [] { return Tray::available(); })));
    }
    void cleanupTestCase()
    {
        m_owner.kill();
        m_owner.waitForFinished(5000);
    }
    void init() { QVERIFY(f.init()); }
    void cleanup() { f.cleanup(); }

    void trayMenuOnlyInTheTray();
    void windowsCarryTheProgramsIcon();
    void taskbarButtonHoldsOverARestart_data();
    void taskbarButtonHoldsOverARestart();
    void alarmBringsTheWindowBack_data();
    void alarmBringsTheWindowBack();

private:
    WindowFixture f;
    QProcess m_owner;
};

// With a notification area the icon is there and its menu is not in the menu bar.
void TestTrayWindow::trayMenuOnlyInTheTray()
{
    QVERIFY(f.load());
    QVERIFY(f.window->tray()->isAdded());
    for (QAction *a : f.window->menuBar()->actions())
        QVERIFY2(a->menu() != f.window->tray()->menu(), qPrintable(a->text()));
}

// The program's icon (a blue disc, where the style's computer icon is not blue) on the main window, in the
// notification area, and on the windows the program opens: a message box, the browser window.
void TestTrayWindow::windowsCarryTheProgramsIcon()
{
    const auto programs = [](const QIcon &icon) {
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        // Inside the disc, above its ring.
        return !image.isNull() && image.pixelColor(32, 5) == QColor(0x1f, 0x5f, 0xa8);
    };
    QVERIFY(f.load());
    QVERIFY(programs(f.window->windowIcon()));
    QVERIFY(f.window->tray()->isAdded());
    QVERIFY(programs(f.window->tray()->icon()));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillon II"), QStringLiteral("text"), QMessageBox::Ok,
                    f.window.get());
    QVERIFY(programs(box.windowIcon()));
    QVERIFY(f.window->openBrowserWindow(QStringLiteral("about:blank")));
    QVERIFY(f.window->browserWindow());
    QVERIFY(programs(f.window->browserWindow()->windowIcon()));
}

void TestTrayWindow::taskbarButtonHoldsOverARestart_data()
{
    QTest::addColumn<QString>("stored"); // Options\Taskbar as "Show in Taskbar" stored it; null: never
    QTest::addColumn<bool>("button");
    QTest::newRow("ticked") << QStringLiteral("1") << true;
    QTest::newRow("cleared") << QStringLiteral("0") << false;
    QTest::newRow("never set") << QString() << false;
}

// The window starts with a taskbar button only when "Show in Taskbar" is ticked (without one it is a tool
// window to the window manager), shown all the same, and so again after an exit and a new start.
void TestTrayWindow::taskbarButtonHoldsOverARestart()
{
    QFETCH(QString, stored);
    QFETCH(bool, button);
    if (!stored.isNull())
        f.settings().setValue(QStringLiteral("Options"), QStringLiteral("Taskbar"), stored);
    for (int start = 1; start <= 2; ++start) {
        QVERIFY(f.load());
        QVERIFY(f.window->tray()->isAdded());
        QVERIFY(f.window->isVisible());
        QVERIFY2(f.window->windowType() == (button ? Qt::Window : Qt::Tool), qPrintable(QString::number(start)));
        f.window->fileMenu()->findChild<QAction *>(QStringLiteral("MnuExit"))->trigger();
        QVERIFY(f.window->isUnloaded());
        f.window.reset();
        f.core.reset();
        f.makeCore();
    }
}

void TestTrayWindow::alarmBringsTheWindowBack_data()
{
    QTest::addColumn<bool>("taskbar");    // Options\Taskbar: minimised, the window keeps a taskbar button
    QTest::addColumn<bool>("hideDone");   // the minimise's hide has run before the alarm fires
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("hidden in the tray") << false << true << true;
    QTest::newRow("hide still queued") << false << false << true;
    QTest::newRow("minimised on the taskbar") << true << true << false;
}

// With an alarm due, the window hidden in the notification area (or on its way there) comes back normal
// and stays shown several turns later; a minimised window with a taskbar button is left minimised.
void TestTrayWindow::alarmBringsTheWindowBack()
{
    QFETCH(bool, taskbar);
    QFETCH(bool, hideDone);
    QFETCH(bool, comesBack);
    f.settings().setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
    f.settings().setValue(QStringLiteral("Options"), QStringLiteral("Taskbar"), taskbar ? QStringLiteral("1") : QStringLiteral("0"));
    AuctionItem r = item(QStringLiteral("110000000001"), QStringLiteral("General"));
    r.EndTime = endText(3600);
    r.AlarmWord = QString::number(120 * 256 + 4); // 2 hours before its end, armed; it ends in 1
    f.core->items().append(r);
    QVERIFY(f.core->items().Save_Auction_Items(false));
    QVERIFY(f.load());
    QVERIFY(f.window->tray()->isAdded());

    f.window->showMinimized();
    if (hideDone) {
        QCoro::waitFor(pauseMs(100));
        QCOMPARE(f.window->isVisible(), taskbar);
        QVERIFY(f.window->isMinimized());
    }
    QCOMPARE(f.core->alarms().scan(), 1);
    QCoro::waitFor(pauseMs(300));
    if (comesBack) {
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
    } else {
        QVERIFY(f.window->isVisible());
        QVERIFY(f.window->isMinimized());
    }
    // Fired once.
    QCOMPARE(f.core->alarms().scan(), 0);
}

int main(int argc, char **argv)
{
    Xvfb display;
    if (!display.start("1024x768x24")) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    webenginetest::prepare();
    QApplication app(argc, argv);
    TestTrayWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traywindow.moc"

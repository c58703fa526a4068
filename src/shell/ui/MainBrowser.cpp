// The main window's side of the program's own browser windows and of the group add that reads them.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/SettingKeys.h"
#include "common/WindowPlacement.h"
#include "common/ui/WindowHelpers.h"
#include "shell/GroupAdd.h"
#include "shell/ui/BrowserWindow.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

BrowserWindow *MainWindow::browserWindow() const
{
    // The last one opened, as long as it is open: an older window does not stand in for it.
    return m_browsers.isEmpty() ? nullptr : m_browsers.constLast().data();
}

bool MainWindow::openBrowserWindow(const QString &url)
{
    // Every page gets a window of its own; the one before stays as the user left it. The newest is
    // the one the group add reads.
    auto *browser = new BrowserWindow(*this);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browsers.removeAll(nullptr);
    m_browsers.append(browser);
    // Centred on the main window's screen, its title bar on the screen even where the screen is
    // smaller than the window's own size.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect workArea = screen->availableGeometry();
        const QRect centred =
            WindowPlacement::centredFrame(browser->size().boundedTo(workArea.size() * 9 / 10), workArea);
        placeOnScreen(browser, centred.topLeft(), centred.size().shrunkBy(frameMargins(browser)));
    }
    SetIESize();
    browser->openUrl(url);
    return true;
}

bool MainWindow::openDesktopBrowser(const QString &url)
{
    // The desktop's opener (xdg-open) is started and left to run: nothing here waits for it.
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void MainWindow::SetIESize()
{
    BrowserWindow *browser = browserWindow();
    if (!browser)
        return;
    browser->show();
    // Topmost and at once normal again: in front of the main window, without staying on top.
    Set_Topmost(browser, true);
    Set_Topmost(browser, false);
    if (Keys::Options::IEFull.get(m_profile.settings)) {
        // The window with its frame covers the work area (the screen without the task bar and panels);
        // sized last, as changing the window's flags gives it a new native window.
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect workArea = screen->availableGeometry();
            placeOnScreen(browser, workArea.topLeft(), workArea.size().shrunkBy(frameMargins(browser)));
        }
    }
}

void MainWindow::MnuGrpAdd_Click()
{
    // One choice, one run, started after the menu has closed.
    QTimer::singleShot(50, this, [this] { groupAddRun(); });
}

QCoro::Task<> MainWindow::groupAddRun()
{
    // The window comes to the front for the run's progress.
    show();
    Set_Topmost(this, true);
    Set_Topmost(this, false);
    const QPointer<MainWindow> self(this);
    QStringList values;
    if (BrowserWindow *browser = browserWindow())
        values = co_await browser->checkedItemBoxes();
    if (!self)
        co_return;
    co_await m_list.groupAdd.AddItemGroup(values);
}

// The main window's side of the program's own browser window and of the group add that reads it.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/ui/WindowHelpers.h"
#include "shell/GroupAdd.h"
#include "shell/ui/BrowserWindow.h"

#include <QPointer>
#include <QTimer>

BrowserWindow *MainWindow::browserWindow() const
{
    return m_browser.data();
}

void MainWindow::showInBrowserWindow(const QString &url)
{
    if (!m_browser) {
        m_browser = new BrowserWindow;
        m_browser->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_browser->openUrl(url);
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
    if (m_browser)
        values = co_await m_browser->checkedItemBoxes();
    if (!self)
        co_return;
    co_await m_core.groupAdd().AddItemGroup(values);
}

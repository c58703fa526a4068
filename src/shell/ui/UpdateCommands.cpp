#include "shell/ui/UpdateCommands.h"

#include "mail/RemoteActions.h"
#include "mail/RemoteControl.h"
#include "shell/AppCore.h"
#include "shell/ShellState.h"
#include "shell/SystemShutdown.h"
#include "shell/ui/DownLoaderWindow.h"
#include "shell/ui/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// The Help menu, made when the window has none yet.
QMenu *helpMenuOf(MainWindow &window)
{
    for (QAction *a : window.menuBar()->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')).compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0)
            return a->menu();
    return window.menuBar()->addMenu(QStringLiteral("&Help"));
}

} // namespace

UpdateCommands::UpdateCommands(MainWindow &window, UpdateDownload::Program program)
    : QObject(&window)
    , m_window(window)
    , m_program(std::move(program))
    , m_server(window.core().state())
    , m_check(window.core().state(), m_server, window, window, m_program)
{
    m_checkForUpdates = helpMenuOf(window)->addAction(QStringLiteral("Check for Updates"));
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        // Ctrl held asks for the revised version. A key held while the menu has the keyboard never
        // reaches the window, so the keyboard is asked now; the mark is used once.
        ShellState &shell = m_window.core().shell();
        if (QGuiApplication::queryKeyboardModifiers() == Qt::ControlModifier)
            shell.KeyShift = 2;
        m_check.MnuTitleUpdateFile_Click(); // reads the mark before its first wait
        shell.KeyShift = 0;
    });
    connect(&m_check, &UpdateCheck::downloaderRequested, this, &UpdateCommands::openDownloader);

    // The remote command SHUTDOWN takes the same count-down as the results mail's shutdown.
    connect(&window.core().remoteControl().actions(), &RemoteActions::shutdownRequested, this,
            &UpdateCommands::shutdownCountdown);
}

QCoro::Task<bool> UpdateCommands::startupCheck()
{
    return m_check.startupCheck();
}

void UpdateCommands::serviceUpdate(bool direct)
{
    m_check.UpdateSource = direct ? UpdateCheck::DirectMode : UpdateCheck::InformationMode;
    m_check.MnuTitleUpdateFile_Click();
}

void UpdateCommands::shutdownCountdown()
{
    AppCore &core = m_window.core();
    Shutdown_Countdown(core.state(), core.shell(), m_window);
}

UpdateDownload::Program UpdateCommands::thisProgram()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/quillon-updater"), QCoreApplication::applicationFilePath(), dir,
            QCoreApplication::arguments().mid(1)};
}

void UpdateCommands::openDownloader()
{
    if (m_download)
        return;
    AppCore &core = m_window.core();
    auto *download = new UpdateDownload(core.state(), core.shell(), m_server, m_program, this);
    m_download = download;
    auto *dialog = new DownLoaderWindow(*download, &m_window);
    // A window closed while files come in stops the download with it.
    connect(dialog, &QObject::destroyed, download, [download] {
        download->CancelDL_Click();
        download->deleteLater();
    });
    connect(download, &UpdateDownload::endOfRunRequested, &m_window, &MainWindow::MnuExit_Click, Qt::QueuedConnection);
    dialog->show();
}

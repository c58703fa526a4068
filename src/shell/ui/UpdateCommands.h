#pragma once
#include "shell/UpdateCheck.h"
#include "shell/UpdateDownload.h"
#include "shell/UpdateServer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class MainWindow;
class QAction;

// The main window's update and shutdown commands: "Check for Updates" (in the Help menu), the start-up
// version check, the download window it opens, and the shutdown count-down after the result mails.
// main() hands the window its start-up check, service update and count-down as hooks.
class UpdateCommands : public QObject
{
    Q_OBJECT
public:
    UpdateCommands(MainWindow &window, UpdateDownload::Program program);

    UpdateServer &server() { return m_server; }
    UpdateCheck &check() { return m_check; }
    QAction *checkForUpdates() const { return m_checkForUpdates; }

    // The start-up version check; true when an update now ends the run.
    QCoro::Task<bool> startupCheck();
    // The About box's service codes: an update straight from the files, or the update information.
    void serviceUpdate(bool direct);
    // The shutdown count-down after the result mails (also the remote command SHUTDOWN).
    void shutdownCountdown();

    // The program as it was started: the updater beside it, its own folder, its arguments.
    static UpdateDownload::Program thisProgram();

private:
    void openDownloader();

    MainWindow &m_window;
    UpdateDownload::Program m_program;
    UpdateServer m_server;
    UpdateCheck m_check;
    QAction *m_checkForUpdates = nullptr;
    QPointer<UpdateDownload> m_download;
};

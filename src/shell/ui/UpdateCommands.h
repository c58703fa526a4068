#pragma once
#include "shell/UpdateCheck.h"
#include "shell/UpdateDownload.h"
#include "shell/UpdateServer.h"

#include <QObject>
#include <QPointer>

class MainWindow;
class QAction;

// The main window's update and shutdown commands: "Check for Updates" (in the Help menu), the start-up
// version check, the download window it opens, and the shutdown count-down after the result mails.
// Sets the window's versionCheck and shutdownCountdown hooks.
class UpdateCommands : public QObject
{
    Q_OBJECT
public:
    UpdateCommands(MainWindow &window, UpdateDownload::Program program);

    UpdateServer &server() { return m_server; }
    UpdateCheck &check() { return m_check; }
    QAction *checkForUpdates() const { return m_checkForUpdates; }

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

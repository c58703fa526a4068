#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Windows and steps that other parts of the program provide to the main window, all filled where the
// program is put together (main()). An unset hook leaves its step out (and its toolbar button or menu
// entry disabled); tests fill the ones they drive.
struct WindowHooks
{
    std::function<bool()> loginDialog;    // the login dialog, modal; false: Exit, the run ends
    std::function<void()> firstRunWizard; // the first-run wizard, modal; the tick and the scheduler wait for it
    std::function<QWidget *()> setupDialog; // opens the Setup dialog, modeless; the dialog it opened
    std::function<QCoro::Task<bool>()> connected; // the computer is online (unset: assumed online)
    std::function<QCoro::Task<bool>()> versionCheck; // the start-up version check; true when an update now ends the run
    std::function<void()> clipboardIntake; // the clipboard watch's tick (it reads on changes, not here)
    std::function<void()> alarms;          // item alarms and the row flash
    std::function<void()> shutdownCountdown; // the shutdown count-down after the result mails
    std::function<void()> alarmWindow;       // the alarm window of the selected item, modal
    std::function<void(const QString &)> comment; // the comment window of an item
    std::function<void()> removeBrowserRegistrations; // the uninstall: the browser extension's entries go
    std::function<void(bool direct)> serviceUpdate;   // "Check for Updates" from the service prompt
};

#include "common/AppState.h"
#include "common/Paths.h"
#include "common/ui/WindowHelpers.h"
#include "engine/Scheduler.h"
#include "itemlist/ItemAlarms.h"
#include "itemlist/ui/AlarmDialog.h"
#include "settings/ui/FirstRunWizard.h"
#include "settings/ui/LoginDialog.h"
#include "settings/ui/SetupDialog.h"
#include "shell/AppCore.h"
#include "shell/Installation.h"
#include "shell/ClipboardIntake.h"
#include "shell/MenuExt.h"
#include "shell/SingleInstance.h"
#include "shell/Sounds.h"
#include "shell/ui/ClipboardWatch.h"
#include "shell/ui/MainMenus.h"
#include "shell/ui/CommentWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Toolbar.h"
#include "shell/ui/UpdateCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>

namespace {

// What the settings windows change shows in the main window.
void showSettingsEffects(SetupEffects &effects, MainWindow &window)
{
    QObject::connect(&effects, &SetupEffects::captionChanged, &window, &QWidget::setWindowTitle);
    QObject::connect(&effects, &SetupEffects::soundIconChanged, &window,
                     [&window](bool on) { window.statusLine()->showSound(on); });
    QObject::connect(&effects, &SetupEffects::taskbarButtonChanged, &window,
                     [&window](bool shown) { Set_Taskbar_Button(&window, shown); });
    QObject::connect(&effects, &SetupEffects::gridColoursChanged, &window, [&window] {
        window.applyGridColours();
        window.reloadGrid();
    });
    QObject::connect(&effects, &SetupEffects::refreshTipChanged, &window,
                     [&window](const QString &tip) { window.toolbar()->setTooltip(4, tip); });
    QObject::connect(&effects, &SetupEffects::clockTipChanged, &window,
                     [&window](const QString &tip) { window.toolbar()->setTooltip(13, tip); });
    QObject::connect(&effects, &SetupEffects::autoAddChanged, &window,
                     [&window](bool on) { window.menus()->autoAddEntry()->setChecked(on); });
    QObject::connect(&effects, &SetupEffects::remoteIconChanged, &window, [&window](bool shown, bool on) {
        window.statusLine()->EmailIcon()->setVisible(shown);
        window.statusLine()->showRemote(on);
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The program's browser window (Qt WebEngine) shares the window system's drawing contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // The window may hide in the notification area and boxes come and go: only the unload ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList args = QApplication::arguments();
    const Paths paths = Paths::fromEnvironment(args);

    // A second start shows the running program's window and ends, touching nothing.
    SingleInstance instance(SingleInstance::runtimeDir(), SingleInstance::instanceName(paths));
    if (!instance.acquire()) {
        instance.askFirstToShow();
        return 0;
    }

    paths.ensure();
    AppCore core(paths);
    core.shell().CmdLine = args.mid(1).join(QLatin1Char(' '));
    core.shell().FirstRun = core.isFirstRun();
    recordInstallation(core.settings(), core.state().now());

    MainWindow window(core);
    MainWindow::Hooks &hooks = window.hooks();
    hooks.loginDialog = [&core] { return LoginDialog(core).exec() == QDialog::Accepted; };
    hooks.firstRunWizard = [&core, &window] {
        {
            FirstRunWizard wizard(core);
            // Finish registers the browser's hand-over entry (the host manifests) once.
            wizard.setMenuRegistration([] { MenuExt::Register_Menu_Ext(); });
            wizard.exec();
        }
        window.statusLine()->showSound(core.sounds().soundOn());
        // Exit restarts the tick and the scheduler; so does closing the wizard, or the program would stand.
        window.setDisplayTimeEnabled(true);
        core.scheduler().start();
    };
    QPointer<SetupDialog> setup;
    hooks.setupDialog = [&core, &window, &setup] {
        auto *dialog = new SetupDialog(core);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        showSettingsEffects(dialog->effects(), window);
        // The dialog is modeless, while the main window takes no input until it is closed.
        window.setMainEnabled(false);
        QObject::connect(dialog, &QDialog::finished, &window, [&window] { window.setMainEnabled(true); });
        setup = dialog;
        dialog->show();
    };
    hooks.setupVisible = [&setup] { return setup && setup->isVisible(); };
    // Whether the computer is on line, for the start-up duties and the problem report.
    hooks.connected = [&core] { return core.connectionStatus(); };
    hooks.removeBrowserRegistrations = [] { MenuExt::removeMenuExt(); };
    new UpdateCommands(window, UpdateCommands::thisProgram());

    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::showFromOtherStart);
    // Hand-overs come from the clipboard and over the single-instance socket alike.
    auto *comment = new CommentWindow(core, &window);
    hooks.comment = [comment](const QString &itemNumber) { comment->Add_Comment(itemNumber); };
    // The comment window turns the clipboard's adding back on as it closes: the tray's tick follows.
    QObject::connect(comment, &CommentWindow::autoAddRestored, &window,
                     [&window] { window.menus()->autoAddEntry()->setChecked(true); });
    ClipboardWatch clipboard(core.intake(), *QApplication::clipboard(), comment);
    hooks.clipboardIntake = [&clipboard] { clipboard.tick(); };
    QObject::connect(&instance, &SingleInstance::handOverReceived, &core.intake(),
                     [&core](const QString &text, const QString &address) { core.intake().take(text, address); });
    QObject::connect(&core.intake(), &ClipboardIntake::minimiseRequested, &window, &QWidget::showMinimized);
    hooks.alarmWindow = [&core, &window] {
        AlarmDialog dialog(core.settings(), &window);
        dialog.exec();
    };
    hooks.alarms = [&core] {
        core.alarms().scan();
        core.alarms().flash();
    };
    // An alarm brings a window hidden in the notification area back to the front (a minimised one stays).
    QObject::connect(&core.alarms(), &ItemAlarms::alarmFired, &window, [&window] {
        if (!window.isVisible())
            window.showFromOtherStart();
    });
    QObject::connect(&window, &MainWindow::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The end of the desktop session ends the run as the window's own exit would.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
        if (!window.isUnloaded())
            window.Form_Unload();
    });
    if (!window.Form_Load())
        return 0;
    return app.exec();
}

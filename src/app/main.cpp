#include "common/AppState.h"
#include "common/Paths.h"
#include "common/Version.h"
#include "common/ui/ProgramIcon.h"
#include "engine/Scheduler.h"
#include "itemlist/ItemAlarms.h"
#include "itemlist/ui/AlarmDialog.h"
#include "settings/FirstRunSetup.h"
#include "settings/ui/FirstRunWizard.h"
#include "settings/ui/LoginDialog.h"
#include "settings/ui/SetupDialog.h"
#include "shell/AppCore.h"
#include "shell/Installation.h"
#include "shell/ClipboardIntake.h"
#include "shell/EndSignals.h"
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
#include <QCommandLineParser>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <cstdio>

// Last: Xlib's macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// What the settings windows change shows in the main window.
void showSettingsEffects(SetupEffects &effects, MainWindow &window)
{
    QObject::connect(&effects, &SetupEffects::captionChanged, &window, &QWidget::setWindowTitle);
    QObject::connect(&effects, &SetupEffects::soundIconChanged, &window,
                     [&window](bool on) { window.statusLine()->showSound(on); });
    QObject::connect(&effects, &SetupEffects::taskbarButtonChanged, &window, &MainWindow::showTaskbarButton);
    QObject::connect(&effects, &SetupEffects::gridColoursChanged, &window, [&window] {
        window.applyGridColours();
        window.reloadGrid();
    });
    QObject::connect(&effects, &SetupEffects::refreshTipChanged, &window,
                     [&window](const QString &tip) { window.toolbar()->setTooltip(4, tip); });
    QObject::connect(&effects, &SetupEffects::clockTipChanged, &window,
                     [&window](const QString &tip) { window.toolbar()->setTooltip(13, tip); });
    QObject::connect(&effects, &SetupEffects::siteChanged, &window, &MainWindow::applySiteTips);
    QObject::connect(&effects, &SetupEffects::autoAddChanged, &window,
                     [&window](bool on) { window.menus()->autoAddEntry()->setChecked(on); });
}

// Says what stops or hampers this start: on the error output, and in a box when there is a screen.
void tell(const QString &text)
{
    std::fprintf(stderr, "quillon: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::warning(nullptr, Product::Name, text);
}

// Whether a window can be shown at all. Without it Qt ends the process with an abort, before anything
// could say why.
bool haveDisplay(const QStringList &args)
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (args.contains(QStringLiteral("-platform"))
        || (!platform.isEmpty() && !platform.contains(QLatin1String("xcb")) && !platform.contains(QLatin1String("wayland"))))
        return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !platform.startsWith(QLatin1String("xcb")))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    ::Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

enum class Asked { Run, Done, Wrong };

// The command line, read before anything else is made: --help and --version print and end without a
// window or a profile. Options of Qt's own (-platform, -style ...) are left to Qt.
Asked readCommandLine(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    QCoreApplication::setApplicationVersion(Product::Version);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("%1: places your bids on eBay auctions in their last seconds.\n"
                       "The profile (settings, item list, logs) is the default one in your home folder, the one "
                       "in --home DIR, or the one in $QUILLON_HOME. A second start on a profile shows the "
                       "running program's window and ends.")
            .arg(Product::Name));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(QStringLiteral("home"),
                                        QStringLiteral("Runs on the profile in the folder DIR (created when missing)."),
                                        QStringLiteral("DIR")));
    parser.addPositionalArgument(QStringLiteral("/Normal"),
                                 QStringLiteral("Starts with the main window shown; /Minimized starts hidden in "
                                                "the notification area (in any letter case). The Auto Run entry "
                                                "passes one of them."),
                                 QStringLiteral("[/Normal | /Minimized]"));
    const bool parsed = parser.parse(args);
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Read before any application object exists, the text can't know the program's name by itself.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("quillon"));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return Asked::Done;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("quillon %s\n", Product::Version.toLocal8Bit().constData());
        return Asked::Done;
    }
    if (!parsed && parser.unknownOptionNames().isEmpty()) {
        std::fprintf(stderr, "quillon: %s\nquillon --help lists the options.\n", parser.errorText().toLocal8Bit().constData());
        return Asked::Wrong;
    }
    if (!haveDisplay(args)) {
        std::fprintf(stderr, "quillon: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are unset, or "
                             "the display can't be reached). Start Quillon in a desktop session, or under "
                             "xvfb-run.\n");
        return Asked::Wrong;
    }
    return Asked::Run;
}

// The run, from the single-instance check to the end of the main loop; every part of it is gone when
// it returns the status the run ends with.
int run(QApplication &app)
{
    const QStringList args = QApplication::arguments();
    const Paths paths = Paths::fromEnvironment(args);

    // A second start shows the running program's window and ends, touching nothing.
    SingleInstance instance(SingleInstance::lockFile(paths), SingleInstance::runtimeDir(),
                            SingleInstance::instanceName(paths));
    switch (instance.acquire()) {
    case SingleInstance::Start::Second:
        // This start has no window, list or bid of its own: it asks and ends.
        if (QCoro::waitFor(instance.askFirstToShow()))
            return 0;
        // Started in another session (another runtime folder), or not answering: this start must not run
        // a second program on the profile all the same.
        tell(QStringLiteral("Quillon is already running on the profile in %1 (process %2), but it can't be "
                            "reached to show its window: it was probably started in another session.")
                 .arg(paths.dataDir)
                 .arg(instance.holder()));
        return 1;
    case SingleInstance::Start::Refused:
        tell(instance.problem());
        return 1;
    case SingleInstance::Start::First: break;
    }
    if (!instance.problem().isEmpty())
        tell(instance.problem());

    paths.ensure();
    // The profile holds every maximum bid, the logs and the saved pages: one made under a looser umask or
    // by an older version is made the user's alone before anything is read from it.
    const QStringList loose = paths.tighten();
    // From here a logout's SIGTERM (and SIGHUP, SIGINT) ends the run as File > Exit does, once the main
    // thread turns: the item file saved, the window's place stored, "Program Ended" logged.
    EndSignals endSignals(paths.data(QStringLiteral("OperationLog.txt")));
    AppCore core(paths);
    EndSignals::followClock(core.clock());
    if (!instance.problem().isEmpty())
        core.state().log(instance.problem());
    for (const QString &path : loose)
        core.state().log(QStringLiteral("Could Not Make Private - ") + path);
    core.shell().CmdLine = args.mid(1).join(QLatin1Char(' '));
    core.shell().FirstRun = core.isFirstRun();
    // The first-start mode of scripts/run: the simulated site's hosts for the wizard, handed over in
    // $QUILLON_HOSTS, taken at every start until the wizard has run to its Finish.
    if (core.shell().FirstRun)
        FirstRunSetup::takeHosts(core.settings(), qEnvironmentVariable("QUILLON_HOSTS"));
    recordInstallation(core.settings(), core.state().now());

    MainWindow window(core);
    MainWindow::Hooks &hooks = window.hooks();
    hooks.loginDialog = [&core] { return LoginDialog(core).exec() == QDialog::Accepted; };
    hooks.firstRunWizard = [&core, &window] {
        {
            FirstRunWizard wizard(core);
            wizard.exec();
        }
        if (window.isUnloaded())
            return;
        window.statusLine()->showSound(core.sounds().soundOn());
        // Finish chose the site of the user's locale.
        window.applySiteTips();
    };
    hooks.setupDialog = [&core, &window]() -> QWidget * {
        auto *dialog = new SetupDialog(core);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        showSettingsEffects(dialog->effects(), window);
        // Help opens the tab's section in the program's own browser window, which keeps the anchor.
        dialog->setHelpOpener([&window](const QUrl &page) { window.openBrowserWindow(page.toString()); });
        // The dialog is modeless, while the main window takes no input until it is closed.
        window.holdInput(MainWindow::InputHold::SetupOpen, true);
        QObject::connect(dialog, &QDialog::finished, &window,
                         [&window] { window.holdInput(MainWindow::InputHold::SetupOpen, false); });
        dialog->show();
        return dialog;
    };
    // Whether the computer is on line, for the start-up duties and the problem report.
    hooks.connected = [&core] { return core.connectionStatus(); };
    hooks.removeBrowserRegistrations = [] { MenuExt::removeMenuExt(); };
    auto *updates = new UpdateCommands(window, UpdateCommands::thisProgram());
    hooks.versionCheck = [updates] { return updates->startupCheck(); };
    hooks.serviceUpdate = [updates](bool direct) { updates->serviceUpdate(direct); };
    hooks.shutdownCountdown = [updates] { updates->shutdownCountdown(); };

    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::showFromOtherStart);
    // Hand-overs come from the clipboard and over the single-instance socket alike.
    auto *comment = new CommentWindow(core, &window);
    hooks.comment = [comment](const QString &itemNumber) { comment->Add_Comment(itemNumber); };
    // The comment window turns the clipboard's adding back on as it closes: the tray's tick follows.
    QObject::connect(comment, &CommentWindow::autoAddRestored, &window,
                     [&window] { window.menus()->autoAddEntry()->setChecked(true); });
    ClipboardWatch clipboard(core.intake(), *QApplication::clipboard(), comment);
    hooks.clipboardIntake = [&clipboard] { clipboard.tick(); };
    // The socket answers the sender whether the intake took the text (it takes only the browser's
    // hand-overs, and a copied number only while adding from the clipboard is on).
    // The socket outlives the intake: a hand-over that comes as the program closes is not taken.
    instance.setHandOverTaker([intake = QPointer<ClipboardIntake>(&core.intake())](const QString &text,
                                                                                    const QString &address) {
        return intake && intake->take(text, address) == ClipboardIntake::Outcome::Taken;
    });
    QObject::connect(&core.intake(), &ClipboardIntake::minimiseRequested, &window, &QWidget::showMinimized);
    hooks.alarmWindow = [&core, &window] {
        AlarmDialog dialog(core.settings(), &window);
        dialog.exec();
    };
    hooks.alarms = [&core] {
        core.alarms().scan();
        core.alarms().flash();
    };
    QObject::connect(&window, &MainWindow::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&endSignals, &EndSignals::endRequested, &window, &MainWindow::endWithoutQuestion);
    // A main loop that ends without the window's exit (a quit of the desktop session's own) ends the run
    // as the window's exit would, with nothing left to wait in.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, &MainWindow::endAsTheLoopEnds);
    if (!window.Form_Load())
        return 0;
    const int status = app.exec();
    return status != 0 ? status : window.exitStatus();
}

} // namespace

int main(int argc, char **argv)
{
    switch (readCommandLine(argc, argv)) {
    case Asked::Done: return 0;
    case Asked::Wrong: return 1;
    case Asked::Run: break;
    }
    // The program's browser window (Qt WebEngine) shares the window system's drawing contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // Every window and the notification area's icon carry the program's icon.
    useProgramIcon();
    // The window may hide in the notification area and boxes come and go: only the unload ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    return EndSignals::endProcess(run(app));
}

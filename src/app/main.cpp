#include "common/Paths.h"
#include "shell/AppCore.h"
#include "shell/SingleInstance.h"
#include "shell/ui/MainWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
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

    MainWindow window(core);
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::showFromOtherStart);
    QObject::connect(&window, &MainWindow::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // The end of the desktop session ends the run as the window's own exit would.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] {
        if (!window.isUnloaded())
            window.Form_Unload();
    });
    window.Form_Load();
    return app.exec();
}

// quillon-updater: started by the program once an update has been downloaded, after which the program
// ends. Installs the update (updater/Updater.h), writes the outcome to the operation log and starts the
// program again, whether or not the update could be installed.
#include "common/OpLog.h"
#include "common/Version.h"
#include "updater/Updater.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

// Exits with 2 when a required option is missing, 1 when the install failed or the program could
// not be started again, and 0 only when both succeeded.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-updater"));
    QCoreApplication::setApplicationVersion(Product::Version);

    QCommandLineParser parser;
    parser.addVersionOption();
    const QCommandLineOption updateFolder(QStringLiteral("update-folder"), QStringLiteral("Downloaded update"),
                                          QStringLiteral("dir"));
    const QCommandLineOption installFolder(QStringLiteral("install-folder"), QStringLiteral("Program folder"),
                                           QStringLiteral("dir"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Settings store"),
                                      QStringLiteral("file"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder"), QStringLiteral("dir"));
    const QCommandLineOption program(QStringLiteral("program"), QStringLiteral("Program to start again"),
                                     QStringLiteral("file"));
    const QCommandLineOption waitPid(QStringLiteral("wait-pid"), QStringLiteral("Program process to outlive"),
                                     QStringLiteral("pid"));
    const QCommandLineOption programVersion(QStringLiteral("program-version"),
                                            QStringLiteral("Version of the program that runs"), QStringLiteral("version"));
    const QCommandLineOption programRevision(QStringLiteral("program-revision"),
                                             QStringLiteral("Revision of the program that runs"), QStringLiteral("revision"));
    parser.addOptions({updateFolder, installFolder, settings, data, program, waitPid, programVersion, programRevision});
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("Arguments of the program"));
    // Handles --version here, printing the version and ending the process before any option is
    // checked.
    parser.process(app);
    // Only these five are required. Without --program-version, the install compares the update
    // against this updater's own version.
    for (const auto &o : {updateFolder, installFolder, settings, data, program})
        if (!parser.isSet(o)) {
            std::fprintf(stderr, "quillon-updater: --%s is missing\n", qPrintable(o.names().constFirst()));
            return 2;
        }

    // The program ends right after starting the updater: its files are replaced once it is gone.
    if (parser.isSet(waitPid)) {
        // Relies on /proc/<pid> existing while that process lives. It polls at most 300 times, 100
        // ms apart, so it waits about 30 seconds at most, then installs anyway.
        const QString proc = QStringLiteral("/proc/") + parser.value(waitPid);
        for (int i = 0; i < 300 && QFile::exists(proc); ++i)
            QThread::msleep(100);
    }

    // Leaves replace at its default, Run::renameOver, so files are put in place with rename(2).
    Updater::Run run{parser.value(updateFolder), parser.value(installFolder), parser.value(settings), parser.value(data)};
    run.programVersion = parser.value(programVersion);
    run.programRevision = parser.value(programRevision);
    // An empty result means installed and recorded. Otherwise it gives the reason, and the
    // program's folder was left as it was.
    const QString failure = Updater::install(run, QDateTime::currentDateTime());
    OpLog log;
    log.open(run.dataFolder + QStringLiteral("/OperationLog.txt"));
    // Gives a logged line such as "Update Failed - the file "x" can't be read".
    log.Write_OpLog(failure.isEmpty() ? QStringLiteral("Program Updated") : QStringLiteral("Update Failed - ") + failure);
    log.close();

    // Passes the positional arguments after the options through to the program unchanged. It
    // starts whether or not the install succeeded, and only after the log has been written.
    const bool started = QProcess::startDetached(parser.value(program), parser.positionalArguments());
    if (!failure.isEmpty())
        std::fprintf(stderr, "quillon-updater: %s\n", qPrintable(failure));
    return failure.isEmpty() && started ? 0 : 1;
}

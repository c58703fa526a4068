#include "shell/DocumentOpener.h"

#include "common/SignalWait.h"

#include <QCoreApplication>
#include <QProcess>

namespace DocumentOpener {

QCoro::Task<bool> open(QString path, std::chrono::milliseconds settle)
{
    // Owned by the application, not by this call: an opener still running when the wait ends runs on,
    // and goes when it ends. (Not before the waits are over: they resume through it.)
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Woken by whichever comes first: the start, a failure to start, or the time running out. Waiting
    // for the start alone would sit out the whole settle time when there is no opener to start.
    SignalWait start;
    start.on(process, &QProcess::started).on(process, &QProcess::errorOccurred);
    process->start();
    co_await start.until(settle);
    const bool failed = process->error() == QProcess::FailedToStart;
    if (failed || process->state() == QProcess::Starting) {
        process->deleteLater();
        co_return false;
    }
    SignalWait finish;
    finish.on(process, &QProcess::finished);
    bool ended = process->state() == QProcess::NotRunning;
    if (!ended) {
        co_await finish.until(settle);
        ended = process->state() == QProcess::NotRunning;
    }
    if (!ended) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    co_return opened;
}

} // namespace DocumentOpener

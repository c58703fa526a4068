#include "shell/DocumentOpener.h"

#include <QCoreApplication>
#include <QProcess>

#include <QCoro/QCoroProcess>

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
    process->start();
    const bool started = co_await qCoro(process).waitForStarted(settle);
    if (!started) {
        process->deleteLater();
        co_return false;
    }
    bool ended = process->state() == QProcess::NotRunning;
    if (!ended) {
        const bool finished = co_await qCoro(process).waitForFinished(settle);
        ended = finished;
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

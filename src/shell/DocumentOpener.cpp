#include "shell/DocumentOpener.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>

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
    bool failed = false;
    QTimer waker;
    waker.setSingleShot(true);
    QObject::connect(process, &QProcess::started, &waker, [&waker] { waker.start(0); });
    QObject::connect(process, &QProcess::errorOccurred, &waker, [&waker, &failed](QProcess::ProcessError error) {
        failed = failed || error == QProcess::FailedToStart;
        waker.start(0);
    });
    waker.start(settle);
    process->start();
    co_await waker;
    QObject::disconnect(process, nullptr, &waker, nullptr);
    if (failed || process->state() == QProcess::Starting) {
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

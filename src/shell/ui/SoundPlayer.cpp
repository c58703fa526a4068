/*
 * Looks once, at construction, for the first installed player program in a fixed order of
 * preference. Each sound then plays as a separate process with its output discarded, and done is
 * called at most once when that process ends or fails to start.
 */
#include "shell/ui/SoundPlayer.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <utility>

SoundPlayer::SoundPlayer(QObject *parent) : QObject(parent)
{
    const struct
    {
        const char *program;
        QStringList options;
    } players[] = {{"paplay", {}}, {"pw-play", {}}, {"aplay", {QStringLiteral("-q")}}};
    for (const auto &p : players) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(p.program));
        if (!found.isEmpty()) {
            m_program = found;
            m_options = p.options;
            break;
        }
    }
}

const QString SoundPlayer::MissingPlayerText =
    QStringLiteral("No Sound Player Found (paplay, pw-play or aplay) - Sounds Not Played");

void SoundPlayer::play(const QString &path, std::function<void()> done)
{
    // std::exchange empties the notice, so it runs only at the first sound without a player. After
    // that, each sound just beeps and calls done at once.
    if (m_program.isEmpty()) {
        if (m_missingNotice)
            std::exchange(m_missingNotice, nullptr)();
        beep();
        done();
        return;
    }
    auto *process = new QProcess(this);
    // done is shared by both handlers, and it is emptied before it is called, so it cannot run
    // twice.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [process, once] {
        if (*once) {
            auto call = std::move(*once);
            *once = nullptr;
            call();
        }
        process->deleteLater();
    };
    connect(process, &QProcess::finished, this, finish);
    // Only a failed start is handled here, because a process that never started sends no finished.
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(m_program, m_options + QStringList{path});
}

void SoundPlayer::beep()
{
    QApplication::beep();
}

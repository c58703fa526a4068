#pragma once
#include "shell/Sounds.h"

#include <QObject>
#include <QString>

// Plays wave files through the desktop's sound player program (PulseAudio's paplay, PipeWire's
// pw-play or ALSA's aplay, whichever is installed), started as its own process so the program never
// waits for a sound. Without any of them only the system's beep sounds.
class SoundPlayer : public QObject, public SoundOutput
{
    Q_OBJECT
public:
    explicit SoundPlayer(QObject *parent = nullptr);

    void play(const QString &path, std::function<void()> done) override;
    void beep() override;

    // The player program found ("" when none is installed).
    const QString &program() const { return m_program; }
    // Called once, at the first sound asked for without a player program.
    void setMissingPlayerNotice(std::function<void()> notice) { m_missingNotice = std::move(notice); }
    static const QString MissingPlayerText;

private:
    QString m_program;
    QStringList m_options;
    std::function<void()> m_missingNotice;
};

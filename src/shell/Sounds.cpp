/*
 * Plays sounds by queueing repeats of a wave file and draining the queue one file at a time
 * through the SoundOutput, each next file started from a fresh event-loop turn after the previous
 * one reports done. m_busy marks a sound in progress, so a SoundEffects call made meanwhile only
 * appends to the queue. m_playing goes false once the last repeat has started or stopRepeats
 * cleared it, and next() then ends the chain. The settings decide whether event sounds play and
 * which file each event names.
 */
#include "shell/Sounds.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

const QStringList &Sounds::names()
{
    return Keys::Sounds::events();
}

Sounds::Sounds(AppState &state, QObject *parent) : QObject(parent), m_state(state) {}

QString Sounds::soundFile(const QString &SndFn) const
{
    const QString dir = m_state.paths.share(QStringLiteral("Sounds"));
    return dir + QLatin1Char('/') + SndFn + QStringLiteral(".wav");
}

bool Sounds::soundOn() const
{
    return Keys::Options::Sound.get(m_state.settings);
}

QString Sounds::soundName(const QString &key) const
{
    return Keys::Sounds::of(key).get(m_state.settings);
}

void Sounds::playEvent(const QString &key)
{
    if (soundOn())
        SoundEffects(soundName(key), 1);
}

void Sounds::SoundEffects(const QString &SndFn, int LoopCnt)
{
    // A count below 1 leaves the queue and both flags untouched, so nothing starts and
    // SoundPlaying keeps its value.
    if (LoopCnt < 1)
        return;
    m_playing = true;
    const QString file = soundFile(SndFn);
    for (int i = 0; i < LoopCnt; ++i)
        m_queue.push_back(file);
    // While a sound plays, its done callback reaches next() and picks up these entries; calling
    // next() here too would start a second sound at once.
    if (!m_busy)
        next();
}

void Sounds::stopRepeats()
{
    m_playing = false;
    m_queue.clear();
}

void Sounds::next()
{
    // stopRepeats clears m_playing, but the done callback of the sound already playing still lands
    // here; this branch ends the chain and frees m_busy.
    if (m_queue.empty() || !m_playing) {
        m_queue.clear();
        m_busy = false;
        m_playing = false;
        return;
    }
    const QString file = m_queue.front();
    m_queue.pop_front();
    m_busy = true;
    // If the object is destroyed before the output calls done, the QPointer is null and nothing
    // runs.
    QPointer<Sounds> self(this);
    auto done = [self] {
        // Always from a fresh turn of the event loop, so a long sequence never deepens the stack.
        if (self)
            QTimer::singleShot(0, self, [self] { self->next(); });
    };
    // Without an output, done is still called, so the queue drains silently and the flags reset.
    if (!m_output) {
        done();
    } else if (!QFileInfo(file).isFile()) {
        m_output->beep();
        done();
    } else {
        m_output->play(file, done);
    }
    // Example: LoopCnt 3; after the third pop the queue is empty, so SoundPlaying turns false
    // while the third repeat is still playing.
    if (m_queue.empty())
        m_playing = false;
}

bool Sounds::Toggle_Sound()
{
    IniFile &s = m_state.settings;
    if (soundOn()) {
        Keys::Options::Sound.set(s, false);
        m_state.status(QStringLiteral("Sound is Off...."));
        return false;
    }
    Keys::Options::Sound.set(s, true);
    m_state.status(QStringLiteral("Sound is On...."));
    SoundEffects(soundName(QStringLiteral("General")), 1);
    return true;
}

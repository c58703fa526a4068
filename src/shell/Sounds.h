#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

struct AppState;

// Where sounds go: the window's player. Neither call waits for the sound.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // Starts playing a wave file and calls done once it has ended or could not be played.
    virtual void play(const QString &path, std::function<void()> done) = 0;
    // The system's default sound (played for a wave file that is missing).
    virtual void beep() = 0;
};

// The program's sounds: the wave file "Sounds/<name>.wav" among the shipped files, the sound names
// kept in the settings section Sounds, the on/off switch Options\Sound, and a player that never
// holds up the caller. A sequence of repeats plays one after the other in the background; clearing
// SoundPlaying (a key press, a click on the grid) drops the repeats still to come.
class Sounds : public QObject
{
    Q_OBJECT
public:
    // The sound events, each a key of the section Sounds whose default value is the key itself.
    static const QStringList &names();

    explicit Sounds(AppState &state, QObject *parent = nullptr);
    void setOutput(SoundOutput *output) { m_output = output; }

    // Plays the wave file SndFn LoopCnt times, one after the other.
    void SoundEffects(const QString &SndFn, int LoopCnt);
    // True from a SoundEffects call until its last repeat has started (or the repeats were dropped).
    bool SoundPlaying() const { return m_playing; }
    // Drops the repeats still to come.
    void stopRepeats();

    // The wave file of a sound name.
    QString soundFile(const QString &SndFn) const;
    // Options\Sound is true (a missing value counts as off).
    bool soundOn() const;
    // The file name set for an event (section Sounds, the key itself by default).
    QString soundName(const QString &key) const;
    // Plays an event's sound once when sounds are on.
    void playEvent(const QString &key);

    // Switches sounds on or off: stores "1" or "0", shows "Sound is On...." or "Sound is Off...." and
    // plays the General sound when switching on. Returns the new state.
    bool Toggle_Sound();

private:
    void next();

    AppState &m_state;
    SoundOutput *m_output = nullptr;
    std::deque<QString> m_queue;
    bool m_playing = false;
    bool m_busy = false;
};

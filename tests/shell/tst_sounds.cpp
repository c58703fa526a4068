/*
 * Drives `Sounds` against `FakeOutput`, which plays nothing, records each file name and beep, and
 * keeps a sound's end callback until the test calls `end()`. Repeats chain through that callback,
 * so each test advances playback by ending sounds and waiting for the next `play`. The tests cover
 * `stopRepeats`, the beep for a missing file, and the sound switch under "Options"/"Sound" read by
 * `Toggle_Sound` and `playEvent`, with "Sounds" mapping an event to a file name. `init` builds a
 * fresh `Profile` before each test, so settings never carry over between tests.
 */
#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "shell/Sounds.h"
#include "support/Profile.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
// Plays nothing; records what was asked and ends each sound when the test says so.
struct FakeOutput : SoundOutput
{
    // Only file names are kept, so the tests compare against "Alert.wav" whatever folder the sound
    // came from.
    QStringList played;
    int beeps = 0;
    // Only the latest play's end callback is held, since one sound plays at a time.
    std::function<void()> finish;
    void play(const QString &path, std::function<void()> done) override
    {
        played.append(QFileInfo(path).fileName());
        finish = std::move(done);
    }
    void beep() override { ++beeps; }
    void end()
    {
        // The callback is moved out and cleared before it runs, so a play started from inside it
        // can store its own callback without it being wiped.
        auto f = std::move(finish);
        finish = nullptr;
        if (f)
            f();
    }
};
} // namespace

class TestSounds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void repeatsPlayOneAfterAnother();
    void clearingStopsTheRepeatsToCome();
    void missingFileSoundsTheBeep();
    void toggleSwitchesAndPlaysGeneral();
    void eventSoundsFollowTheSwitchAndNames();

private:
    std::unique_ptr<Profile<>> m_home;
    IniFile *m_settings = nullptr;
    AppState *m_state = nullptr;
};

// Qt runs `init` before every test slot; the two pointers refer into the new profile.
void TestSounds::init()
{
    m_home = std::make_unique<Profile<>>();
    m_settings = &m_home->settings;
    m_state = &m_home->state;
}

void TestSounds::repeatsPlayOneAfterAnother()
{
    Sounds sounds(*m_state);
    FakeOutput out;
    sounds.setOutput(&out);
    sounds.SoundEffects(QStringLiteral("Alert"), 3);
    // The call returns at once with the first play started; the next waits for its end.
    QCOMPARE(out.played, QStringList{QStringLiteral("Alert.wav")});
    QVERIFY(sounds.SoundPlaying());
    out.end();
    // The next repeat starts later, from the event loop, rather than inside `end()`, hence the
    // wait.
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return out.played.size() == 2; })));
    out.end();
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return out.played.size() == 3; })));
    out.end();
    // The short wait shows that no fourth play follows the third: 3 repeats means three plays.
    QTest::qWait(20);
    QCOMPARE(out.played.size(), 3);
    QVERIFY(!sounds.SoundPlaying());
}

void TestSounds::clearingStopsTheRepeatsToCome()
{
    Sounds sounds(*m_state);
    FakeOutput out;
    sounds.setOutput(&out);
    sounds.SoundEffects(QStringLiteral("ClockAlarm"), 5);
    // Playing counts as over at once, even though the first sound's end has not come.
    sounds.stopRepeats();
    QVERIFY(!sounds.SoundPlaying());
    out.end();
    QTest::qWait(20);
    QCOMPARE(out.played.size(), 1);
    // A later sound plays as usual.
    sounds.SoundEffects(QStringLiteral("Win"), 1);
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return out.played.size() == 2; })));
    QCOMPARE(out.played.last(), QStringLiteral("Win.wav"));
}

void TestSounds::missingFileSoundsTheBeep()
{
    Sounds sounds(*m_state);
    FakeOutput out;
    sounds.setOutput(&out);
    // A sound with no file beeps once for each of its 2 repeats.
    sounds.SoundEffects(QStringLiteral("NoSuchSound"), 2);
    QVERIFY(QCoro::waitFor(waitUntil(1000, [&] { return out.beeps == 2; })));
    QVERIFY(out.played.isEmpty());
}

void TestSounds::toggleSwitchesAndPlaysGeneral()
{
    Sounds sounds(*m_state);
    FakeOutput out;
    sounds.setOutput(&out);
    // A missing switch counts as off: the first toggle switches on.
    QVERIFY(sounds.Toggle_Sound());
    QCOMPARE(m_settings->value(QStringLiteral("Options"), QStringLiteral("Sound")), QStringLiteral("1"));
    QCOMPARE(m_home->port.status(), QStringLiteral("Sound is On...."));
    QCOMPARE(out.played, QStringList{QStringLiteral("General.wav")});
    out.end();

    // Switching off returns false, writes "0" and plays nothing.
    QVERIFY(!sounds.Toggle_Sound());
    QCOMPARE(m_settings->value(QStringLiteral("Options"), QStringLiteral("Sound")), QStringLiteral("0"));
    QCOMPARE(m_home->port.status(), QStringLiteral("Sound is Off...."));
    QTest::qWait(20);
    QCOMPARE(out.played.size(), 1);
}

void TestSounds::eventSoundsFollowTheSwitchAndNames()
{
    Sounds sounds(*m_state);
    FakeOutput out;
    sounds.setOutput(&out);
    // With the switch not yet stored, no event sound plays.
    sounds.playEvent(QStringLiteral("Win"));
    QVERIFY(out.played.isEmpty());
    m_settings->setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("1"));
    // "Sounds"/"Win" set to "Lose" makes the Win event play Lose.wav.
    m_settings->setValue(QStringLiteral("Sounds"), QStringLiteral("Win"), QStringLiteral("Lose"));
    sounds.playEvent(QStringLiteral("Win"));
    QCOMPARE(out.played, QStringList{QStringLiteral("Lose.wav")});
}

QTEST_GUILESS_MAIN(TestSounds)
#include "tst_sounds.moc"

/*
 * Passes AppState's log, status, time and sound calls on to the services it was built with, so
 * each part reads the program clock and writes through its opLog and notices.
 */
#include "common/AppState.h"

#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"

void AppState::log(const QString &text) const
{
    opLog.Write_OpLog(text);
}

void AppState::logAt(const QString &text, qint64 atMs) const
{
    opLog.Write_OpLog(text, QDateTime::fromMSecsSinceEpoch(atMs));
}

void AppState::status(const QString &text) const
{
    notices.setStatus(text);
}

QDateTime AppState::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 AppState::nowMs() const
{
    return clock.nowMs();
}

void AppState::playEventSound(const QString &event, int loops) const
{
    // Nothing plays unless Options\Sound is set; the event's Sounds entry gives what is played.
    if (Keys::Options::Sound.get(settings))
        notices.playSound(Keys::Sounds::of(event).get(settings), loops);
}

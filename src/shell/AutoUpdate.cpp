/*
 * Runs the refresh count-down on the shared ShellState. The menu toggle or customTime sets
 * AutoUpdateMins and UpdateCountdown. tick counts the count-down down once a second and, at zero,
 * raises AppState's UpdateRequested. restart reloads it from the interval after a refresh run.
 */
#include "shell/AutoUpdate.h"

#include "common/AppState.h"
#include "common/SettingKeys.h"
#include "shell/ShellState.h"

namespace {
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

AutoUpdate::AutoUpdate(AppState &state, ShellState &shell) : m_state(state), m_shell(shell) {}

QString AutoUpdate::countdownText(int seconds, bool blinkOff)
{
    // Example: 3725 seconds give 1 hour, 2 minutes and 5 seconds, and the label "01:02"; from an
    // hour up the seconds are not shown.
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 - hours * 60;
    const int secs = seconds - hours * 3600 - minutes * 60;
    if (hours < 1)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
    return twoDigits(hours) + (blinkOff ? QLatin1Char(' ') : QLatin1Char(':')) + twoDigits(minutes);
}

void AutoUpdate::customTime(int keyShift)
{
    m_state.status(QStringLiteral("Custom Auto Update Time...."));
    // Any keyShift other than 1, 2 or 3 adds nothing.
    const int step = keyShift == 1 ? 1 : keyShift == 2 ? 5 : keyShift == 3 ? 10 : 0;
    m_shell.AutoUpdateMins += step;
    m_state.status(QStringLiteral("Custom Auto Update Time....") + QString::number(m_shell.AutoUpdateMins)
                   + QStringLiteral(" Minutes"));
    if (m_shell.AutoUpdateMins > MaxMinutes)
        m_shell.AutoUpdateMins = MaxMinutes;
    else
        m_shell.UpdateCountdown = m_shell.AutoUpdateMins * 60;
}

std::optional<QString> AutoUpdate::MnuSubToggleUpdate_Click(int keyShift, bool *beep)
{
    if (beep)
        *beep = false;
    if (keyShift >= 1) {
        customTime(keyShift);
        return std::nullopt;
    }
    // Fewer than one minute means off, so this branch switches on; a missing Options\Refresh
    // counts as zero and is refused.
    if (m_shell.AutoUpdateMins < 1) {
        const auto mins = Keys::Options::Refresh.read(m_state.settings);
        m_shell.AutoUpdateMins = mins ? int(qBound<qint64>(0, *mins, qint64(MaxMinutes))) : 0;
        if (m_shell.AutoUpdateMins != 0) {
            m_shell.UpdateCountdown = m_shell.AutoUpdateMins * 60;
            m_state.status(QStringLiteral("Auto Update is On..."));
        } else {
            m_state.status(QStringLiteral("Error! Preset Update Time Is Set To Zero!"));
            if (beep)
                *beep = true;
        }
        return std::nullopt;
    }
    m_shell.AutoUpdateMins = 0;
    m_shell.UpdateCountdown = 0;
    m_state.status(QStringLiteral("Auto Update is Off..."));
    return QStringLiteral("00:00");
}

std::optional<QString> AutoUpdate::tick()
{
    // While a bid is imminent, items are updating or a request is pending, the count-down stands
    // still.
    if (m_shell.AutoUpdateMins <= 0 || m_state.BidImminent || m_state.UpdatingItems || m_state.UpdateRequested)
        return std::nullopt;
    // The count-down is lowered first, so the label shows the value after this second; the blink
    // flips only while an hour or more remains, and the label uses its state from before the flip.
    if (m_shell.UpdateCountdown > 0) {
        --m_shell.UpdateCountdown;
        const bool blinkOff = m_shell.CountdownBlink;
        if (m_shell.UpdateCountdown >= 3600)
            m_shell.CountdownBlink = !m_shell.CountdownBlink;
        return countdownText(m_shell.UpdateCountdown, blinkOff);
    }
    // UpdateRequested stays set until something else clears it, and until then tick returns
    // nothing.
    m_state.UpdateRequested = true;
    return std::nullopt;
}

void AutoUpdate::restart()
{
    m_shell.UpdateCountdown = m_shell.AutoUpdateMins * 60;
}

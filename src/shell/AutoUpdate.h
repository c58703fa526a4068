#pragma once
#include <QString>

#include <optional>

struct AppState;
struct ShellState;

// The automatic refresh: its interval (AutoUpdateMins, 0 off), the count-down of the one-second tick
// and the switch behind the count-down label and F6.
class AutoUpdate
{
public:
    static constexpr int MaxMinutes = 1440;

    AutoUpdate(AppState &state, ShellState &shell);

    // Switches the automatic refresh on (interval Options\Refresh) or off; with a modifier held
    // (keyShift 1 Shift, 2 Ctrl, 3 both) stretches the interval instead (customTime). Returns the
    // count-down label's new text when it changes. Sets *beep when the speaker should beep.
    std::optional<QString> MnuSubToggleUpdate_Click(int keyShift, bool *beep = nullptr);
    // Stretches the interval by 1, 5 or 10 minutes for keyShift 1, 2 or 3 and restarts the count-down
    // (up to 1440 minutes; at the cap the running count-down is left alone).
    void customTime(int keyShift);

    // One second of the count-down (the tick's step): returns the label's new text, nothing when the
    // count-down stands still. At 0 it asks the scheduler for a refresh.
    std::optional<QString> tick();

    // The label for a count-down value: "mm:ss" under an hour, else "hh:mm" whose colon is a blank
    // when blinkOff.
    static QString countdownText(int seconds, bool blinkOff);

    // The refresh run ended: the count-down starts again.
    void restart();

private:
    AppState &m_state;
    ShellState &m_shell;
};

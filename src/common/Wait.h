#pragma once
#include <functional>

// Waits while the event loop keeps running (timers fire, windows repaint), on a monotonic clock.
// Returns true when the condition became true, false when the time ran out first.
// A negative timeout waits for the condition alone.
bool waitFor(int timeoutMs, const std::function<bool()> &condition);

// Waits a number of seconds with the event loop live.
void Pause_Secs(int secs);

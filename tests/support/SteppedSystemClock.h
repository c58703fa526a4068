#pragma once
// The real program clock over a system time the test can step, as NTP or the user steps the system
// clock.
#include "common/Clock.h"

struct SteppedSystemClock : Clock
{
    qint64 stepNs = 0;
    qint64 systemNs() const override { return Clock::systemNs() + stepNs; }
    void stepMs(qint64 ms) { stepNs += ms * 1'000'000; }
};

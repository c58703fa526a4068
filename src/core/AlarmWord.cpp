/*
 * Turns an item's alarm word into its minutes and alert flags and back, tests whether the end
 * alarm is due, and reads the minutes typed in the settings window.
 */
#include "core/AlarmWord.h"

#include "core/ItemFlags.h"

#include <cmath>

AlarmDecode Decode_Alarm(const QString &word)
{
    AlarmDecode d;
    const int w = flagWord(word);
    // A word whose low byte is 0 returns the default decode: no alarm, 0 minutes, every alert off.
    if ((w & 0xFF) == 0)
        return d;
    d.isAlarm = true;
    // The minutes are the high byte of the 16-bit word (a negative word's high byte counts as is).
    d.AlarmMinutes = (w & ~0xFF) / 256;
    d.AlarmBidCnt = w & AlarmBits::BidCount;
    d.AlarmHighBidAmt = w & AlarmBits::HighBid;
    d.AlarmOn = w & AlarmBits::EndAlarm;
    return d;
}

int encodeAlarm(int minutes, bool bidCount, bool highBid, bool endAlarm)
{
    return minutes * 256 + (bidCount ? AlarmBits::BidCount : 0) + (highBid ? AlarmBits::HighBid : 0)
           + (endAlarm ? AlarmBits::EndAlarm : 0);
}

bool alarmDue(int minutes, qint64 remainingSecs)
{
    // With minutes 5, 299 seconds left gives 4 + 1 = 5, so the alarm is due; 300 seconds gives 6,
    // so it is not.
    return remainingSecs > 0 && remainingSecs / 60 + 1 <= minutes;
}

std::optional<int> alarmMinutesFrom(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // NaN and infinities are refused as well as values outside 5 to 60.
    if (!ok || !std::isfinite(v) || v < 5 || v > 60)
        return std::nullopt;
    return int(std::nearbyint(v));
}

#pragma once
#include <QString>

// The flag words an item keeps as decimal text (NotifyFlags, ChangeFlags, AlarmWord), read as 16-bit
// numbers: a text that is no whole number in that range has no bits set.
inline int flagWord(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= -32768 && v <= 32767 ? v : 0;
}

namespace NotifyBits {
inline constexpr int MailResult = 1;      // mail the result and the outbid notices
inline constexpr int ShutdownAfter = 2;   // shut the PC down after the result mail
} // namespace NotifyBits

namespace ChangeBits {
inline constexpr int EndTime = 1;
inline constexpr int BidCount = 2;
inline constexpr int HighBid = 4;
// The four low bits of the word: clearing one mark keeps the other three (bit 8 is not used).
inline constexpr int LowBits = 0xF;
} // namespace ChangeBits

namespace AlarmBits {
inline constexpr int BidCount = 1; // alert when the bid count changes
inline constexpr int HighBid = 2;  // alert when the high bid changes
inline constexpr int EndAlarm = 4; // the end-of-auction alarm is armed
} // namespace AlarmBits

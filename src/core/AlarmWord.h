#pragma once
#include <QString>

#include <optional>

// An item's alarm word, kept as decimal text (the item's AlarmWord, the default Options\AlarmValues):
// a 16-bit number of minutes before the end * 256, plus the alert bits of AlarmBits (1 bid count
// changed, 2 high bid changed, 4 end-of-auction alarm armed). A word whose low 8 bits are all 0 is no
// alarm; a text that is no number in range counts as flags 0.
struct AlarmDecode
{
    bool isAlarm = false;
    int AlarmMinutes = 0; // 0 when the word is no alarm
    bool AlarmBidCnt = false;
    bool AlarmHighBidAmt = false;
    bool AlarmOn = false;
};

AlarmDecode Decode_Alarm(const QString &word);

// The word for minutes and the three alerts.
int encodeAlarm(int minutes, bool bidCount, bool highBid, bool endAlarm);

// The end-of-auction alarm of an item with this many seconds left is due: the item still runs and
// fewer than minutes * 60 seconds remain (whole minutes left plus 1 at most the alarm's minutes).
bool alarmDue(int minutes, qint64 remainingSecs);

// The minutes the alarm settings window takes: a number from 5 to 60, a fraction rounded to the
// nearest whole number (a half to the even one); nullopt for anything else.
std::optional<int> alarmMinutesFrom(const QString &text);

#pragma once
#include <QDateTime>
#include <QString>

// The site's time page states the US Pacific time in words, for example
//   "The official eBay Time is: Tuesday, March 15, 2005 14:23:05 PST".
// The reader finds the zone word "PDT" or "PST" that follows a time within a few characters, then the
// date before the time: ", YYYY" right before it, the day before that comma, the month name between
// the comma before and the time.
struct TimePageTime
{
    bool ok = false;
    bool daylight = false; // the page said "PDT"
    QDate date;            // the page's date and time of day, US Pacific
    QTime time;
    QDateTime utc;         // the same instant in UTC: PDT is UTC-7, PST UTC-8
};

class TimePageReader
{
public:
    // text: the page as plain text.
    static TimePageTime read(const QString &text);
};

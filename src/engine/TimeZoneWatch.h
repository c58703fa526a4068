#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QTimeZone>

#include <optional>

struct AppState;
class ItemRefresh;
class Questions;
class RemainingTime;

// Notices the PC's switch between standard and daylight time (or to another zone state) by comparing
// the zone state now with the one remembered in Locale\LastTZI, and then refreshes all items so their
// end times are read again under the new state.
//
// The new state is remembered only once that refresh has gone through every item: a run that was
// cancelled (a bid became pending) or stopped (no connection) is tried again at the next check. A check
// that finds a refresh or a download running, or a bid imminent, leaves the re-timing for later too.
class TimeZoneWatch
{
public:
    static inline const QString ToStandardText = QStringLiteral(
        "Warning! A time zone change from Daylight Savings to Standard Time has occurred. Quillon is updating "
        "all auction items to reflect this change.");
    static inline const QString ToDaylightText = QStringLiteral(
        "Warning! A time zone change from Standard Time to Daylight Savings has occurred. Quillon is updating "
        "all auction items to reflect this change.");

    // questions: the box that says the items are being re-timed (a topmost box with the text only,
    // bold 10 point), shown while the refresh runs.
    TimeZoneWatch(AppState &state, ItemRefresh &refresh, RemainingTime &remaining, Questions &questions);
    // The zone to watch (default: the system's zone as it is at each check).
    void setZone(const QTimeZone &zone) { m_zone = zone; }

    // The check of the one-second tick (at start-up and about once an hour).
    QCoro::Task<> Check_TZI();

    // A change was seen but the items are not re-timed yet; the tick may check again early.
    bool retimePending() const { return m_pending; }

private:
    AppState &m_state;
    ItemRefresh &m_refresh;
    RemainingTime &m_remaining;
    Questions &m_questions;
    std::optional<QTimeZone> m_zone;
    bool m_pending = false;
};

/*
 * Re-times all items when the PC's zone state differs from the one kept in the settings. Check_TZI
 * reads the kept state, lets Get_Time_Zone set TZState for the watched zone and compares the two
 * as text; the very first check only stores the state. A difference is acted on only when no
 * refresh, download or imminent bid is under way; otherwise m_pending is set and a later check
 * tries again. The kept state is replaced only after a refresh that completed.
 */
#include "engine/TimeZoneWatch.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/TimeZoneValues.h"
#include "common/WindowPort.h"
#include "core/RemainingTime.h"
#include "engine/ItemRefresh.h"

TimeZoneWatch::TimeZoneWatch(AppState &state, ItemRefresh &refresh, RemainingTime &remaining,
                             Questions &questions)
    : m_state(state)
    , m_refresh(refresh)
    , m_remaining(remaining)
    , m_questions(questions)
{
}

QCoro::Task<> TimeZoneWatch::Check_TZI()
{
    IniFile &settings = m_state.settings;
    const QString last = Keys::Locale::LastTZI.get(settings);
    Get_Time_Zone(m_state, m_zone ? *m_zone : QTimeZone::systemTimeZone());
    const QString now = QString::number(m_state.TZState);
    if (last.isEmpty()) {
        Keys::Locale::LastTZI.set(settings, now);
        co_return;
    }
    if (now == last) {
        m_pending = false;
        co_return;
    }
    // The re-timing needs the refresh to itself; a bid about to go comes first.
    if (m_refresh.running() || m_state.UpdatingItems || m_state.UpdatingSelected || m_state.Downloading
        || m_state.BidImminent) {
        m_pending = true;
        co_return;
    }

    // The text depends only on whether the kept state is "2". The notice is held in notice until
    // the refresh ends and is released by the reset below.
    std::unique_ptr<TimedMessage> notice =
        m_questions.DisplayMsg(last == QLatin1String("2") ? ToStandardText : ToDaylightText, false, 0, 10, true);
    m_state.log(QStringLiteral("Time Zone Change Detected - Updating All Items."));
    ItemRefresh::Outcome outcome = ItemRefresh::Outcome::NotRun;
    {
        // The braces limit the flag to the refresh alone.
        const BusyFlag retiming(m_state.TZRetiming);
        // All items, whatever scope the automatic refreshes have.
        outcome = co_await m_refresh.UpdateItems(0);
    }
    notice.reset();
    // End times read before the change are read afresh.
    m_remaining.clear();
    m_pending = outcome != ItemRefresh::Outcome::Completed;
    if (!m_pending)
        Keys::Locale::LastTZI.set(settings, now);
}

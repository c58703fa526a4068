/*
 * Finds the items whose armed end alarm is due and fires each one. Firing clears the alarm bit and
 * saves the item file before signalling, then selects the item in the grid and turns the row flash
 * on. flash() moves that flash one step and plays the alarm sound on its alarm-colour steps.
 */
#include "itemlist/ItemAlarms.h"

#include "common/AppState.h"
#include "core/AlarmWord.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"

ItemAlarms::ItemAlarms(AppState &state, ItemList &items, RemainingTime &times, GridInteraction &interaction,
                       ItemGridData &grid, QObject *parent)
    : QObject(parent), m_state(state), m_items(items), m_times(times), m_interaction(interaction), m_grid(grid)
{
}

int ItemAlarms::scan()
{
    // Alarms skipped here are not cleared, so they stay armed for a later scan.
    if (m_state.BidImminent || m_state.Downloading || m_state.UpdatingItems)
        return 0;
    int fired = 0;
    for (int i = 1; i <= m_items.ItemCount(); ++i) {
        const QString &word = m_items[i].AlarmWord;
        if (word.isEmpty())
            continue;
        const AlarmDecode alarm = Decode_Alarm(word);
        if (!alarm.AlarmOn)
            continue;
        // An end time that can't be read never fires an alarm.
        const auto secs = m_times.Get_Remaining_Secs(i);
        if (!secs || !alarmDue(alarm.AlarmMinutes, *secs))
            continue;
        // Only the end-alarm bit is cleared and the rest of the word is kept, so the next scan
        // finds this alarm off and it fires once.
        m_items[i].AlarmWord = QString::number(flagWord(word) & ~AlarmBits::EndAlarm);
        m_items.Save_Auction_Items(false);
        ++fired;
        emit alarmFired();
        // Several firing in one tick: the last one's row flashes.
        if (m_interaction.SelectItem(m_items[i].Category, i))
            m_grid.FlashOn = true;
    }
    return fired;
}

void ItemAlarms::flash()
{
    if (m_grid.flashStep())
        m_state.playEventSound(QStringLiteral("ClockAlarm"));
}

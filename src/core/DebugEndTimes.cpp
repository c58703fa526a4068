/*
 * Rewrites, in place, the end times of the items on the first grid rows to staggered times counted
 * from now.
 */
#include "core/DebugEndTimes.h"

#include "common/Clock.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"

void Set_Debug_End_Times(ItemList &items, const QVector<int> &rowMap, const Clock &clock,
                         const QString &ShortDateFmt, int RowCount, int FirstSecs, int StepSecs)
{
    const QDateTime now = clock.now().toLocalTime();
    for (qint64 row = 1; row <= RowCount && row < rowMap.size(); ++row) {
        const int index = rowMap[row];
        if (index < 1 || index > items.ItemCount())
            continue;
        // With FirstSecs 60 and StepSecs 30, row 3 ends 60 + 2 * 30 = 120 seconds from now.
        const QDateTime end = now.addSecs(qint64(FirstSecs) + (row - 1) * qint64(StepSecs));
        // Hour format 0 writes the 24-hour time.
        items[index].EndTime = formatEndTimeText(end, ShortDateFmt, 0);
    }
}

#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>

class Clock;
class ItemList;

// Debug aid: gives the items on the first RowCount grid rows end times FirstSecs, FirstSecs + StepSecs,
// ... seconds from now, so their auctions end shortly one after the other. rowMap is the grid's row
// map: element r holds the item index shown on row r (element 0, the header row, holds nothing);
// rows beyond it or showing no item are skipped. The end time is the date in the picture ShortDateFmt,
// two blanks and the 24-hour "hh:mm:ss". Nothing is saved; the caller redraws the grid.
void Set_Debug_End_Times(ItemList &items, const QVector<int> &rowMap, const Clock &clock,
                         const QString &ShortDateFmt, int RowCount, int FirstSecs, int StepSecs);


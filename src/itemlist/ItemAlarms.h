#pragma once
#include <QObject>

class GridInteraction;
class ItemGridData;
class ItemList;
class RemainingTime;
struct AppState;

// The firing side of the items' end-of-auction alarms, two steps of the main window's one-second tick:
// the scan finds the armed alarms that are due, disarms each at once (saved before anything else, so
// an alarm fires once), selects the item in the grid and starts the row flash; the flash then
// alternates the alarm colour with the row's own colour for 20 ticks, the ClockAlarm sound with each
// alarm-colour tick (played in the background, as every sound). The scan stands still while a bid,
// a download or a refresh runs.
class ItemAlarms : public QObject
{
    Q_OBJECT
public:
    ItemAlarms(AppState &state, ItemList &items, RemainingTime &times, GridInteraction &interaction,
               ItemGridData &grid, QObject *parent = nullptr);

    // The alarm scan; the number of alarms that fired.
    int scan();
    // The row flash: one step while a flash runs.
    void flash();

signals:
    // An alarm fired: the window comes out of the notification area to the front.
    void alarmFired();

private:
    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_times;
    GridInteraction &m_interaction;
    ItemGridData &m_grid;
};

#pragma once
#include <QString>
#include <QVector>

struct AppState;
class ItemList;

// An item as it can be found again after a wait (a question box, a menu, a page fetch): by its number
// and its member, never by its place in the list.
struct ItemKey
{
    QString number;
    QString member;

    bool operator==(const ItemKey &) const = default;
};

// The key of item index (1..ItemCount), an empty key for anything else.
ItemKey itemKeyAt(const ItemList &items, int index);
// The index of the first item with this key that is not in skip (indexes already taken), 0 when none.
int findItem(const ItemList &items, const ItemKey &key, const QVector<int> &skip = {});
// The items of the keys as they stand now, in key order: each key takes the first item with that key
// that an earlier key has not taken; a key whose item is gone is left out.
QVector<int> findItems(const ItemList &items, const QVector<ItemKey> &keys);

// True while a bid is being validated or placed: such an exchange finds its item again by number
// after every wait, but a list that shrinks or is rebuilt under it must not be offered meanwhile.
bool bidExchangeRunning(const ItemList &items);

// The busy text of every command that is refused.
inline const QString BusyMessage = QStringLiteral("Busy, Download In Progress....");

// For commands that remove or replace items: while a bid exchange runs, shows the busy text and
// returns true (the command must then change nothing).
bool refuseDuringBidExchange(const AppState &state, const ItemList &items);
// For commands that start network work or change the list: refused while a download or an item
// refresh runs, with the busy text.
bool refuseWhileBusy(const AppState &state);

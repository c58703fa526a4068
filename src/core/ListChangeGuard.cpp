/*
 * Finds items again by number and member rather than by position, and answers whether a
 * list-changing command must be refused. The refusals report the busy text through the state's
 * status before returning true.
 */
#include "core/ListChangeGuard.h"

#include "common/AppState.h"
#include "core/ItemList.h"

#include <QHash>

ItemKey itemKeyAt(const ItemList &items, int index)
{
    // Index 0 is the header, so it gives an empty key just like an out-of-range index.
    if (index < 1 || index > items.ItemCount())
        return {};
    return {items[index].ItemNumber, items[index].ItemUserID};
}

int findItem(const ItemList &items, const ItemKey &key, const QVector<int> &skip)
{
    for (int i = 1; i <= items.ItemCount(); ++i) {
        const AuctionItem &r = items[i];
        // Both number and member must match. Passing earlier hits in skip lets a caller step
        // through items that share a key.
        if (r.ItemNumber == key.number && r.ItemUserID == key.member && !skip.contains(i))
            return i;
    }
    return 0;
}

QVector<int> findItems(const ItemList &items, const QVector<ItemKey> &keys)
{
    // Every index per key, in list order; each key then takes the next one not yet taken.
    QHash<QString, QVector<int>> byKey;
    // The separator keeps "ab" plus "c" apart from "a" plus "bc" unless a part itself contains
    // that character.
    auto join = [](const QString &number, const QString &member) { return number + QChar(0x1F) + member; };
    for (int i = 1; i <= items.ItemCount(); ++i)
        byKey[join(items[i].ItemNumber, items[i].ItemUserID)].append(i);
    QHash<QString, int> used;
    QVector<int> out;
    out.reserve(keys.size());
    for (const ItemKey &key : keys) {
        const QString k = join(key.number, key.member);
        const auto found = byKey.constFind(k);
        if (found == byKey.constEnd())
            continue;
        // used counts the indexes each key has already taken. For example, if items 2 and 5 share
        // key K, keys K, K, K give 2 and 5, and the third K is dropped.
        int &n = used[k];
        if (n < found->size())
            out.append(found->at(n++));
    }
    return out;
}

bool bidExchangeRunning(const ItemList &items)
{
    for (int i = 1; i <= items.ItemCount(); ++i) {
        const QString &s = items[i].BidStatus;
        if (s == SnipeStatus::ValidatingBid || s == SnipeStatus::PlacingBid)
            return true;
    }
    return false;
}

bool refuseDuringBidExchange(const AppState &state, const ItemList &items)
{
    if (!bidExchangeRunning(items))
        return false;
    state.status(BusyMessage);
    return true;
}

bool refuseWhileBusy(const AppState &state)
{
    // A refusal needs either a download or an item refresh to be running; with neither, the
    // command goes ahead.
    if (!state.Downloading && !state.UpdatingItems)
        return false;
    state.status(BusyMessage);
    return true;
}

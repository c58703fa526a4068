/*
 * Keeps the item list in end-time order and finds items by number. The sort asks RemainingTime for
 * each item's end in seconds, orders (end, index) pairs, and then rebuilds the list's records with
 * the header record still at index 0.
 */
#include "core/ItemOrder.h"

#include "common/AppState.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"

#include <algorithm>
#include <limits>
#include <vector>

ItemOrder::ItemOrder(AppState &state, ItemList &items, RemainingTime &remaining)
    : m_state(state)
    , m_items(items)
    , m_remaining(remaining)
{
}

void ItemOrder::Sort_Auction_Items()
{
    const int count = m_items.ItemCount();
    if (count < 2)
        return;
    struct Entry
    {
        qint64 end;
        int index;
    };
    std::vector<Entry> order;
    order.reserve(size_t(count));
    bool sorted = true;
    // Items are 1-based, with 0 the header. While collecting, a single descent (a later end below
    // an earlier one) marks the list as unsorted, so an ordered list is left untouched.
    for (int i = 1; i <= count; ++i) {
        // An end that can't be read sorts last; it is logged where it is read.
        const qint64 end = m_remaining.endSecs(i).value_or(std::numeric_limits<qint64>::max());
        if (!order.empty() && order.back().end > end)
            sorted = false;
        order.push_back({end, i});
    }
    if (sorted)
        return;
    // Example: ends 50, 10, 10 at indexes 1, 2, 3 sort stably to 2, 3, 1, and the new records are
    // header, item 2, item 3, item 1.
    std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) { return a.end < b.end; });
    QVector<AuctionItem> records;
    records.reserve(count + 1);
    records.append(m_items[0]);
    for (const Entry &e : order)
        records.append(std::move(m_items[e.index]));
    m_items.records() = std::move(records);
}

int ItemOrder::FindItemIndex(const QString &INum) const
{
    return m_items.indexOf(INum);
}

#pragma once
#include <QString>

struct AppState;
class ItemList;
class RemainingTime;

// Finding and ordering items: the list is kept in end-time order (soonest first, all categories
// together) and items are found by number.
class ItemOrder
{
public:
    ItemOrder(AppState &state, ItemList &items, RemainingTime &remaining);

    // Orders the items by end, soonest first; items with the same end keep their order, ended items
    // come first, items whose end time cannot be read come last. The header record is left alone.
    void Sort_Auction_Items();

    // The index of the first item whose number is exactly INum, 0 when none.
    int FindItemIndex(const QString &INum) const;


private:
    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
};

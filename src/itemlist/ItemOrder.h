#pragma once
#include <QString>

struct AppState;
class Categories;
class GridHost;
class ItemGridData;
class ItemList;
class RemainingTime;

// Finding and ordering items: the list is kept in end-time order (soonest first, all categories
// together), items are found by number, and an alarmed item is brought into view.
class ItemOrder
{
public:
    ItemOrder(AppState &state, ItemList &items, RemainingTime &remaining);

    // Orders the items by end, soonest first; items with the same end keep their order, ended items
    // come first, items whose end time cannot be read come last. The header record is left alone.
    void Sort_Auction_Items();

    // The index of the first item whose number is exactly INum, 0 when none.
    int FindItemIndex(const QString &INum) const;

    // Brings item Item of category CatName into view for its alarm: switches to the category, makes
    // the item's title cell current, shows its number and high bidder and prepares the row flash (the
    // caller's tick then sets FlashOn). False when refused (busy) or the item has no row.
    bool SelectItem(Categories &categories, ItemGridData &grid, GridHost *host, const QString &CatName, int Item);

private:
    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
};

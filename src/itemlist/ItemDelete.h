#pragma once
#include "core/ListChangeGuard.h"
#include "core/SavedItemPage.h"

#include <QVector>

struct AppState;
class GridHost;
class ItemGridData;
class ItemList;

// Deleting watched items after asking the user: the items leave the list and the item file, their
// saved pages ("Saved Items/<item>.html" and "<item>BR.html") are deleted, and each gets a " - Deleted - "
// line in the item history. Items are taken by number before the question and found again after it,
// since the list can change while the question is open. Refused while a bid exchange runs.
class ItemDelete
{
public:
    enum class Outcome {
        Nothing,  // no item chosen
        Refused,  // a bid exchange runs
        Declined, // the answer was No
        Deleted,
    };

    static inline const QString Done = QStringLiteral("Item(s) Deleted....");

    ItemDelete(AppState &state, ItemList &items);

    // Asks, then deletes the items; the question names the item when there is only one. Saves the item
    // file (without its backup).
    Outcome deleteItems(const QVector<ItemKey> &keys, GridHost &host);

    // The grid's delete: the items of the selected rows, when the selection lies in the title column.
    // Redraws the grid afterwards; with no row left to show, the item-number box and the details are
    // emptied. Shows "Item(s) Deleted....".
    Outcome Delete_Item(ItemGridData &grid, GridHost &host);

private:
    void removeSavedPages(const QString &itemNumber) const;

    AppState &m_state;
    ItemList &m_items;
};

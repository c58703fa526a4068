#pragma once
// A profile (Profile or SiteProfile) with an item list: the starting state "profile with N items".
// The list's announcements of a change are counted (reloads), as the window would redraw its grid, and
// the numbers of the items announced as changed in place are kept in order (changedItems).

#include "ItemBuilder.h"
#include "StoredItem.h"

#include "core/ItemList.h"

#include <QObject>
#include <QStringList>

#include <memory>

template<class P>
struct WithItems : P
{
    using P::paths;
    using P::state;

    ItemList items{&state};
    int reloads = 0;
    QStringList changedItems;

    template<class... Args>
    explicit WithItems(Args &&...args)
        : P(std::forward<Args>(args)...)
    {
        QObject::connect(&items, &ItemList::changed, &items, [this] { ++reloads; });
        QObject::connect(&items, &ItemList::itemChanged, &items,
                         [this](const QString &number, const QString &) { changedItems.append(number); });
    }

    // Appends n items numbered from first, each "Item <number>" of the current member in "General",
    // and saves the list. The list is not loaded from the item file before: a fixture that starts from
    // the file loads it.
    void addItems(int n, qint64 first = 4500000001)
    {
        for (int k = 0; k < n; ++k) {
            const QString number = QString::number(first + k);
            items.append(ItemBuilder(number)
                             .title(QStringLiteral("Item ") + number)
                             .category(QStringLiteral("General"))
                             .itemUserID(state.UserID));
        }
        items.Save_Auction_Items(false);
    }

    AuctionItem &item(const QString &n) { return items[items.indexOf(n)]; }
    // The item as the item file holds it once the saves asked for are written.
    AuctionItem stored(const QString &n)
    {
        items.flushSaves();
        return storedItem(paths, n);
    }
    // The item file as the next start would load it.
    std::unique_ptr<ItemList> reloaded()
    {
        items.flushSaves();
        auto fresh = std::make_unique<ItemList>(&state);
        fresh->Load_Auction_Items();
        return fresh;
    }
};

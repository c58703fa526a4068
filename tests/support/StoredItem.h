#pragma once
// The item file as a later start would read it, for tests that check what was saved.

#include "common/AppState.h"
#include "common/Paths.h"
#include "core/ItemList.h"
#include "support/BareServices.h"

// The item as the item file holds it now (an empty record when the file has none of that number).
inline AuctionItem storedItem(const Paths &paths, const QString &n)
{
    BareServices plainBare;
    AppState plain(paths, plainBare.settings, plainBare.clock, plainBare.opLog);
    ItemList reread(&plain);
    reread.Load_Auction_Items();
    const int i = reread.indexOf(n);
    return i ? reread[i] : AuctionItem{};
}

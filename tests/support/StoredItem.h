#pragma once
// The item file as a later start would read it, for tests that check what was saved.

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"

#include <QTemporaryDir>

// The item as the item file holds it now (an empty record when the file has none of that number).
// Read with settings and a log of its own, so the reading leaves the profile as it was.
inline AuctionItem storedItem(const Paths &paths, const QString &n)
{
    QTemporaryDir aside;
    IniFile settings(Paths::forHome(aside.path()).settingsFile);
    Clock clock;
    OpLog opLog(&clock);
    Notices noWindow;
    AppState plain(paths, settings, clock, opLog, noWindow);
    ItemList reread(&plain);
    reread.Load_Auction_Items();
    const int i = reread.indexOf(n);
    return i ? reread[i] : AuctionItem{};
}

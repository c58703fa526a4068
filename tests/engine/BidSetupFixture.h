#pragma once
// A program home in a temporary folder with a settings store, an operation log, window hooks that
// count grid redraws, and an item list of three items of member "bob", as the bid set-up sees them.
#include "support/ItemBuilder.h"
#include "support/SandboxProfile.h"
#include "support/StoredItem.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"

#include <QFile>
#include <QTemporaryDir>

namespace bidsetup {

inline const QString kBob = QStringLiteral("bob");
inline const QString kFirst = QStringLiteral("4511111111");
inline const QString kSecond = QStringLiteral("4522222222");
inline const QString kThird = QStringLiteral("4533333333");

struct Hooks : WindowPort
{
    int reloads = 0;
    QStringList statuses;
    void reloadGrid() override { ++reloads; }
    void setStatus(const QString &text) override
    {
        WindowPort::setStatus(text);
        statuses.append(text);
    }
};

struct Home : ProfileHome<ManualClock>
{
    Hooks hooks;
    ItemList items{&state};

    Home()
        : ProfileHome(&hooks, QDateTime(QDate(2005, 3, 12), QTime(18, 30, 15), Qt::UTC).toMSecsSinceEpoch())
    {
        state.UserID = kBob;
        items.Load_Auction_Items();
        for (const QString &n : {kFirst, kSecond, kThird})
            items.append(plainItem(n));
        items.Save_Auction_Items(false);
    }

    AuctionItem stored(const QString &n) const { return storedItem(paths, n); }

    static AuctionItem plainItem(const QString &n)
    {
        return ItemBuilder(n)
            .title(QStringLiteral("Item ") + n.right(1))
            .endTime(QStringLiteral("Mar-13-05  18:00:00"))
            .curBid(QStringLiteral("US 12.50"))
            .numBids(QStringLiteral("3"))
            .minBid(QStringLiteral("US $13.00"))
            .highBidder(QStringLiteral("carol"))
            .category(QStringLiteral("General"))
            .itemUserID(kBob);
    }

    AuctionItem &item(const QString &n) { return items[items.indexOf(n)]; }
};

} // namespace bidsetup

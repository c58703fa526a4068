#pragma once
// A profile with an item list of three items of member "bob", as the bid set-up sees them; the grid
// redraws the list asks for are counted.
#include "support/ItemBuilder.h"
#include "support/Profile.h"
#include "support/WithItems.h"

#include "core/ItemList.h"

namespace bidsetup {

inline const QString kBob = QStringLiteral("bob");
inline const QString kFirst = QStringLiteral("4511111111");
inline const QString kSecond = QStringLiteral("4522222222");
inline const QString kThird = QStringLiteral("4533333333");

struct Home : WithItems<Profile<ManualClock>>
{
    RecordingPort<> &hooks = port;

    Home()
        : WithItems(QDateTime(QDate(2005, 3, 12), QTime(18, 30, 15), Qt::UTC).toMSecsSinceEpoch())
    {
        state.UserID = kBob;
        items.Load_Auction_Items();
        for (const QString &n : {kFirst, kSecond, kThird})
            items.append(plainItem(n));
        items.Save_Auction_Items(false);
    }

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
};

} // namespace bidsetup

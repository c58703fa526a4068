#pragma once
// The program over the in-process simulated site, as the tests that run whole snipes, refreshes and
// remote requests meet it: a profile on the site with the item list and the engine (WithEngine), member
// "bob" current and known to the site, the site's item and sign-in pages (with bidding: its bid pages
// and proxy bidding too) started, and site exchanges that give up after five seconds.
// ClockType: the real Clock for tests in real time, ManualClock (given its start) for ones that step it.
#include "SiteProfile.h"
#include "WithEngine.h"

#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/ItemPages.h"
#include "sandbox/ProxyBidding.h"
#include "sandbox/SignInPages.h"

#include <QJsonArray>
#include <QJsonObject>

enum class SitePages { Items, ItemsAndBidding };

template<class ClockType = Clock>
struct SiteProgram : WithEngine<WithItems<SiteProfile<ClockType, RecordingGridHost>>>
{
    using Base = WithEngine<WithItems<SiteProfile<ClockType, RecordingGridHost>>>;
    using Base::exchange;
    using Base::site;
    using Base::state;

    sandbox::Auctions &auctions = sandbox::Auctions::of(site);

    template<class... ClockArgs>
    explicit SiteProgram(SitePages pages, ClockArgs &&...clockArgs)
        : Base(std::forward<ClockArgs>(clockArgs)...)
    {
        state.UserID = QStringLiteral("bob");
        sandbox::ItemPages::install(site);
        sandbox::SignInPages::install(site);
        if (pages == SitePages::ItemsAndBidding) {
            sandbox::BidPages::install(site);
            sandbox::ProxyBidding::install(site);
        }
        this->start();
        exchange.setTimeoutMs(5000);
    }

    // An auction of the site titled "Item <n>", ending at endMs, at price with no bids.
    sandbox::Auction &auction(const QString &n, qint64 endMs, sandbox::Cents price)
    {
        sandbox::Auction a;
        a.item = n;
        a.title = QStringLiteral("Item ") + n;
        a.endMs = endMs;
        a.startPrice = a.price = price;
        auctions.set(a);
        return *auctions.find(n);
    }

    // The placements the site took for an item, in arrival order: {arrivalUs, endMs, maxBid, result, ...}.
    QList<QJsonObject> placements(const QString &n)
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : sandbox::BidPages::placements(site))
            if (v.toObject().value(QLatin1String("item")).toString() == n)
                out.append(v.toObject());
        return out;
    }
};

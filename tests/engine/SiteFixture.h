#pragma once
// A program home in a temporary folder whose item host is an in-process simulated site, with the item
// list, the engine's results read, refresh and bid standing wired as the main window wires them, and a
// grid without widgets. Member "bob" is current; the program clock stands at 2026-07-01 12:00 UTC and
// the tests run in New York time.
#include "support/ItemBuilder.h"
#include "support/NewYorkAndEnglish.h"
#include "support/SiteProgram.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/ItemPage.h"
#include "core/PageReaders.h"
#include "core/RemainingTime.h"
#include "engine/BidStanding.h"
#include "engine/FinalResults.h"
#include "engine/ItemRefresh.h"
#include "engine/MailQueues.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"
#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <memory>

namespace fixture {

// Ended auctions end in 2024, running ones in 2030; the program clock is between them.
inline const qint64 NowMs = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
inline const qint64 RunningEndMs = QDateTime(QDate(2030, 1, 16), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch();
inline const qint64 EndedEndMs = QDateTime(QDate(2024, 7, 4), QTime(17, 0), Qt::UTC).toMSecsSinceEpoch();

// What the refresh tells the main window besides the port: the countdown restarts and the bid set-up
// dialog's labels.
struct Fixture : SiteProgram<ManualClock>
{
    RecordingGridHost &ui = port;
    BidStandingUpdate &standing = engine.standing();
    FinalResults &results = engine.results();
    ItemRefresh &refresh = engine.refresh();
    bool connected = true; // what the connection test after a failed fetch finds
    int countdownResets = 0;
    QStringList bidFormLabels;

    Fixture()
        : SiteProgram(SitePages::Items, NowMs)
    {
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        state.HourFormat = 2;
        settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
        exchange.setRetryDelayMs(50);
        refresh.setConnectionTest([this]() -> QCoro::Task<bool> { co_return connected; });
        QObject::connect(&refresh, &ItemRefresh::runEnded, &refresh, [this] { ++countdownResets; });
        QObject::connect(&refresh, &ItemRefresh::bidFormLabels, &refresh,
                         [this](const QString &minBid, const QString &highBid) { bidFormLabels << minBid << highBid; });
    }

    using SiteProgram::auction;
    // An auction of the site; fields as the control command takes them (end: running unless given).
    sandbox::Auction &auction(const QString &item, QJsonObject fields = {})
    {
        sandbox::Auction a;
        a.item = item;
        a.endMs = RunningEndMs;
        auctions.applyJson(a, fields);
        auctions.set(a);
        return *auctions.find(item);
    }

    // The record an add of the auction's page would make now, for member and category.
    AuctionItem record(const QString &item, const QString &member = QStringLiteral("bob"),
                       const QString &category = QStringLiteral("General"))
    {
        AuctionItem r = ItemBuilder(item).category(category).itemUserID(member);
        if (const sandbox::Auction *a = auctions.find(item)) {
            const QString html = QString::fromLatin1(sandbox::ItemPages::page(*a, auctions.nowMs()));
            const QString text = PageText::ParseHTML(html).text;
            const ReaderValues values = ReaderValues::fromState(state);
            ParseResults p;
            GetItemDateTitle(html, text, values, p);
            GetItemStats(text, html, values, p);
            r.Title = p.ItemTitle;
            r.EndTime = p.ItemEndTime;
            r.CurBid = p.ItemCurBid;
            r.NumBids = p.ItemNumBids;
            r.MinBid = p.ItemMinBid;
            r.HighBidder = p.ItemHighBidder;
            r.Seller = p.ItemSeller;
            r.ShipCost = p.ItemShipCost;
            r.ReserveFlag = p.ItemReserveNotMet;
        }
        return r;
    }

    int add(const AuctionItem &r)
    {
        items.append(r);
        return items.ItemCount();
    }

    AuctionItem *find(const QString &number)
    {
        const int i = items.indexOf(number);
        return i ? &items[i] : nullptr;
    }

    // Item numbers whose pages the site was asked for, in order.
    QStringList pageRequests() const
    {
        QStringList out;
        for (const sandbox::Request &r : site.requests(QStringLiteral("item"), sandbox::ItemPages::Path))
            out.append(QString::fromLatin1(r.param("item")));
        return out;
    }

    bool savedPageExists(const QString &item) const
    {
        return QFile::exists(paths.data(QStringLiteral("Saved Items/")) + item + QStringLiteral(".html"));
    }
};

inline QJsonObject json(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}

} // namespace fixture

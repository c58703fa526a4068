#pragma once
// A whole item-list window without widgets: settings, clock, item list, grid, categories and a host
// that records what the window was asked to do. Time zone UTC, the program clock at a fixed instant.
#include "support/ItemBuilder.h"
#include "support/Profile.h"
#include "support/RecordingGridHost.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "itemlist/Categories.h"
#include "itemlist/GridHost.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <time.h>

namespace fixture {

// 2024-03-05 12:00:00 UTC.
inline constexpr qint64 kNowMs = 1709640000000LL;

inline void useUtcAndEnglish()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The end-time text of an end s seconds after the fixture's now (picture "mmm-dd-yy").
inline QString endText(qint64 s)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(kNowMs + s * 1000, QTimeZone::utc());
    return QLocale::c().toString(t, QStringLiteral("MMM-dd-yy  hh:mm:ss"));
}

inline AuctionItem item(const QString &number, const QString &category, qint64 endsIn, const QString &title = {})
{
    return ItemBuilder(number)
        .title(title.isEmpty() ? QStringLiteral("Title ") + number : title)
        .endTime(endText(endsIn))
        .curBid(QStringLiteral("US 10.00"))
        .numBids(QStringLiteral("1"))
        .highBidder(QStringLiteral("someone"))
        .seller(QStringLiteral("seller (10)"))
        .shipCost(QStringLiteral("5.00"))
        .category(category)
        .itemUserID(QStringLiteral("member"));
}

using Cats = QList<QPair<QString, QString>>;

// The profile's recording port is both the window the list reports to (ui) and the grid's host (host).
struct Window : Profile<ManualClock, RecordingGridHost>
{
    RecordingGridHost &ui = port;
    RecordingGridHost &host = port;
    std::unique_ptr<ItemList> items;
    std::unique_ptr<RemainingTime> remaining;
    std::unique_ptr<RemainingTimeText> times;
    std::unique_ptr<ItemGridData> grid;
    std::unique_ptr<Categories> categories;
    std::unique_ptr<GridInteraction> interaction;

    // categories: name -> "1"/"0" in the settings before the window loads.
    explicit Window(const QList<QPair<QString, QString>> &cats = {{QStringLiteral("General"), QStringLiteral("1")}},
                    const QList<AuctionItem> &list = {})
        : Profile(kNowMs)
    {
        QDir(paths.dataDir).mkpath(QStringLiteral("Saved Items"));
        for (const auto &c : cats)
            settings.setValue(QStringLiteral("Categories"), c.first, c.second);
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        state.DayWord = QStringLiteral("Days");
        state.UserID = QStringLiteral("member");
        items = std::make_unique<ItemList>(&state);
        for (const AuctionItem &r : list)
            items->append(r);
        remaining = std::make_unique<RemainingTime>(state, *items);
        times = std::make_unique<RemainingTimeText>(state, *items, *remaining);
        grid = std::make_unique<ItemGridData>(state, *items, *times);
        categories = std::make_unique<Categories>(state, *items, *grid, port);
        interaction = std::make_unique<GridInteraction>(state, *items, *grid, *categories, *times, port);
        // As the window does: a change of the list redraws the grid.
        QObject::connect(items.get(), &ItemList::changed, items.get(), [this] { interaction->Load_ItemGrid(); });
        categories->Load_Categories_Menu();
        interaction->Load_ItemGrid();
    }

    QStringList numbers() const
    {
        QStringList out;
        for (int i = 1; i <= items->ItemCount(); ++i)
            out << (*items)[i].ItemNumber;
        return out;
    }
    QStringList shownNumbers() const
    {
        QStringList out;
        for (int r = 1; r <= grid->GridRowCount(); ++r)
            out << grid->cell(r, ItemGridData::ItemNumberColumn).text;
        return out;
    }
    // The list as the item file holds it.
    QStringList savedNumbers() const
    {
        items->flushSaves();
        ItemList reread(const_cast<AppState *>(&state));
        reread.Load_Auction_Items();
        QStringList out;
        for (int i = 1; i <= reread.ItemCount(); ++i)
            out << reread[i].ItemNumber;
        return out;
    }
    QString savedPage(const QString &name) const { return paths.data(QStringLiteral("Saved Items/")) + name; }
    void touch(const QString &path) const
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    QByteArray history() const
    {
        QFile f(paths.data(QStringLiteral("ItemHistory.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace fixture

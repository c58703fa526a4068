// The item grid at the list's limit of 32767 items, all in one category: the time to fill the grid
// and show it, and one pass of the time column as the one-second tick runs it.
#include "../tests/support/Profile.h"
#include "../tests/support/RecordingGridHost.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "itemlist/Categories.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/RemainingTimeText.h"
#include "itemlist/ui/ItemGridView.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr qint64 kNowMs = 1709640000000LL; // 2024-03-05 12:00:00 UTC
constexpr int kItems = 32767;

// Items ending every 13 s from a minute on: a few hundred show seconds, most minutes or days.
AuctionItem benchItem(int n, const QString &shortDate)
{
    AuctionItem r;
    r.ItemNumber = QString::number(3200000000LL + n * 7919LL);
    r.Title = QStringLiteral("Vintage Omega Seamaster Automatic Men's Watch cal. 565, serviced #%1").arg(n);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(kNowMs + (60 + qint64(n) * 13) * 1000, QTimeZone::utc());
    r.EndTime = QLocale::c().toString(end, shortDate);
    r.CurBid = QStringLiteral("US %1.%2").arg(100 + n % 900).arg(n % 100, 2, 10, QLatin1Char('0'));
    r.NumBids = QString::number(n % 37);
    r.HighBidder = QStringLiteral("b***%1").arg(n % 1000);
    r.Seller = QStringLiteral("watchdealer%1 (%2)").arg(n % 300).arg(1000 + n % 5000);
    r.ShipCost = n % 3 ? QStringLiteral("US 12.50") : QStringLiteral("See Listing");
    r.Category = QStringLiteral("Watches");
    r.ItemUserID = QStringLiteral("sniper");
    r.ChangeFlags = QString::number(n % 8);
    r.MyBid = n % 4 ? QStringLiteral("1,250.00") : QString();
    r.BidQty = QStringLiteral("1");
    r.IntelliBidFlag = n % 2;
    r.AlarmWord = n % 10 ? QString() : QStringLiteral("1287");
    r.NotifyFlags = QString::number(n % 4);
    r.ReserveFlag = n % 7 == 0;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    Profile<ManualClock, RecordingGridHost> home(kNowMs);
    home.settings.setValue(QStringLiteral("Categories"), QStringLiteral("Watches"), QStringLiteral("1"));
    AppState &state = home.state;
    ManualClock &clock = home.clock;
    state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    state.DayWord = QStringLiteral("Days");

    ItemList items(&state);
    for (int n = 1; n <= kItems; ++n)
        items.append(benchItem(n, QStringLiteral("MMM-dd-yy  hh:mm:ss")));
    RemainingTime remaining(state, items);
    RemainingTimeText times(state, items, remaining);
    ItemGridData grid(state, items, times);
    Categories categories(state, items, grid, home.port);
    categories.Load_Categories_Menu();
    GridInteraction interaction(state, items, grid, categories, times, home.port);
    ItemGridView view(grid, interaction);
    view.resize(1000, 600);
    view.show();
    app.processEvents();

    // Load: the rebuild with its click on the first row, and the view taking the new rows.
    std::vector<double> loads;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        interaction.Load_ItemGrid();
        app.processEvents();
        loads.push_back(t.nsecsElapsed() / 1e6);
    }
    if (grid.GridRowCount() != kItems) {
        std::fprintf(stderr, "grid shows %d rows, expected %d\n", grid.GridRowCount(), kItems);
        return 1;
    }

    // Tick: one second later, one pass over the time column, then the view repaints.
    std::vector<double> ticks;
    int written = 0;
    for (int run = 0; run < 15; ++run) {
        clock.advanceMs(1000);
        QElapsedTimer t;
        t.start();
        written = view.tickRemainingTimes();
        app.processEvents();
        ticks.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("grid: cells written per tick=%d (load median of %zu, tick median of %zu)\n", written, loads.size(),
                ticks.size());
    std::printf("grid: items=%d load_ms=%.0f tick_ms=%.1f\n", kItems, median(loads), median(ticks));
    return 0;
}

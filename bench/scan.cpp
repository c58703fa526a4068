// One scheduler scan over a full item list (32767 items, every one with a lead time).
// Prints the first scan (which reads every end time once) and the median of the scans after it.
#include "../tests/support/Profile.h"
#include "common/AppState.h"
#include "common/Clock.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "engine/AutoDial.h"
#include "engine/Scheduler.h"
#include "engine/SnipeActions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Stands in for SnipeActions with every action doing nothing: coroutines return at once,
// InternetAutodial reports false and ConnectMacroEvents returns 0. This way the scan is timed
// without any bid, sound or network work.
class NoActions : public SnipeActions
{
public:
    QCoro::Task<> Validate_Bid(QString, QString) override { co_return; }
    QCoro::Task<> Place_Bid(QString, QString) override { co_return; }
    QCoro::Task<> SetSysClock() override { co_return; }
    void SoundEffects(const QString &, int) override {}
    void Save_Auction_Items(bool) override {}
    QCoro::Task<> Add_Auction_Item() override { co_return; }
    QCoro::Task<> UpdateBid(QString, QString) override { co_return; }
    QCoro::Task<> UpdateItems() override { co_return; }
    QCoro::Task<bool> InternetAutodial() override { co_return false; }
    void showPhone(AutoDial::Phone) override {}
    void startSyncAutoDial() override {}
    void startHangupTimer() override {}
    void openHomePage(const QString &) override {}
    int ConnectMacroEvents() override { return 0; }
    void PlayMacro() override {}
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With ends 79 s apart from 3600 s on, the last item (i = 32767) ends 3600 + 32767 * 79 =
    // 2,592,193 s after start, about 30 days.
    const int count = 32767;
    // An odd count makes us[size / 2] the exact middle (index 150), and p99 falls at index 301 *
    // 99 / 100 = 297.
    const int scans = 301;

    const QDateTime start = QDateTime::currentDateTime();
    // The ManualClock begins at the real current time and moves only through advanceMs, so the
    // scans see time advance only by what the loop adds.
    Profile<ManualClock> home(start.toMSecsSinceEpoch());
    ManualClock &clock = home.clock;
    AppState &state = home.state;
    state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    ItemList items(&state);
    for (int i = 1; i <= count; ++i) {
        AuctionItem a;
        a.ItemNumber = QString::number(1000000000LL + i);
        a.ItemUserID = QStringLiteral("member");
        // Ends spread over the next 30 days, one every 79 seconds, starting an hour from now.
        const QDateTime end = start.addSecs(3600 + qint64(i) * 79);
        // The C locale keeps the month abbreviations independent of the machine's locale.
        a.EndTime = QLocale::c().toString(end.date(), QStringLiteral("MMM-dd-yy")) + QStringLiteral("  ")
                    + end.time().toString(QStringLiteral("HH:mm:ss"));
        // Lead times cycle from 5 to 24 s, and every eighth item (i = 8, 16, …) is flagged for
        // auto-dial.
        a.BidSecs = 5 + i % 20;
        a.BidQty = QStringLiteral("1");
        a.MyBid = QStringLiteral("12.50");
        a.AutoDialFlag = qint16(i % 8 == 0);
        items.append(a);
    }
    RemainingTime remaining(state, items);
    NoActions actions;
    AutoDial dial(state, items, remaining, home.port, home.port);
    Scheduler scheduler(state, items, remaining, dial, actions);

    QElapsedTimer t;
    t.start();
    // Timed apart from the rest because it is the scan that reads every end time.
    scheduler.ScanItems_Timer();
    const qint64 firstUs = t.nsecsElapsed() / 1000;

    std::vector<qint64> us;
    us.reserve(scans);
    for (int i = 0; i < scans; ++i) {
        // Each later scan runs 250 ms of clock time after the one before it.
        clock.advanceMs(250);
        t.restart();
        scheduler.ScanItems_Timer();
        us.push_back(t.nsecsElapsed() / 1000);
    }
    // Sorting lets the median and p99 be read by index, and the maximum from the back.
    std::sort(us.begin(), us.end());
    const qint64 median = us[us.size() / 2];
    const qint64 p99 = us[us.size() * 99 / 100];
    std::printf("first scan (reads every end time): %lld us\n", static_cast<long long>(firstUs));
    std::printf("later scans: p99_us=%lld max_us=%lld\n", static_cast<long long>(p99),
                static_cast<long long>(us.back()));
    std::printf("scan: items=%d median_us=%lld\n", count, static_cast<long long>(median));
    return 0;
}

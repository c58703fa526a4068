// Bids armed after the clock was set keep their moments when the system clock steps (NTP, the user):
// the program's engine with its running scheduler over a system time the test steps, against the
// simulated site, whose own clock does not step. Each step has a program and a site of its own, side by
// side.
#include "support/NewYorkAndEnglish.h"
#include "support/SiteProgram.h"
#include "support/SteppedSystemClock.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"

#include <QJsonObject>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kBob = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Step1");

struct Program : SiteProgram<SteppedSystemClock>
{
    qint64 stepMs = 0;
    QString item;
    qint64 dueMs = 0;

    explicit Program(qint64 step, const QString &n)
        : SiteProgram(SitePages::ItemsAndBidding)
        , stepMs(step)
        , item(n)
    {
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        addMember(kBob, kPassword);
        exchange.setRetryDelayMs(100);
        items.Load_Auction_Items();
        // The clock has been set, as a sync before the stretch of bids sets it.
        clock.setOffsetMs(0);
    }

    // The auction ends at endMs (a whole second); the snipe bids lead seconds before.
    void snipe(qint64 endMs, int lead)
    {
        auction(item, endMs, 100);
        AuctionItem r = ItemBuilder(item).title(QStringLiteral("Item ") + item).category(QStringLiteral("General"))
                            .itemUserID(kBob).myBid(QStringLiteral("25.00")).bidSecs(lead);
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat);
        items.append(r);
        dueMs = endMs - lead * 1000;
    }
    bool armed() { return engine.placement().placementArmed(item, kBob); }
    bool placed() { return !placements(item).isEmpty() && items[items.indexOf(item)].BidStatus == SnipeStatus::BidPlaced; }
};

} // namespace

class TestE2eClockStep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useNewYorkAndEnglish(); }
    void armedBidsKeepTheirMoment();
};

void TestE2eClockStep::armedBidsKeepTheirMoment()
{
    // Ahead a few seconds (the due moment would pass at once), back a few seconds, ahead an hour (the
    // auction would seem long over).
    const qint64 steps[] = {4000, -4000, 3600 * 1000};
    std::vector<std::unique_ptr<Program>> programs;
    const qint64 endMs = (QDateTime::currentMSecsSinceEpoch() / 1000 + 11) * 1000;
    qint64 n = 4520000001;
    for (const qint64 step : steps) {
        programs.push_back(std::make_unique<Program>(step, QString::number(n++)));
        programs.back()->snipe(endMs, 2);
        programs.back()->engine.scheduler().start();
    }
    const auto all = [&](auto test) {
        for (const auto &p : programs)
            if (!test(*p))
                return false;
        return true;
    };
    const qint64 dueMs = endMs - 2000;

    // Validated and armed well before the due moment; then the system clock steps.
    const bool armed = QCoro::waitFor(waitUntil(int(dueMs - 3000 - QDateTime::currentMSecsSinceEpoch()),
                                                [&] { return all([](Program &p) { return p.armed(); }); }));
    QVERIFY2(armed, "the bids were not armed in time");
    for (const auto &p : programs)
        p->clock.stepMs(p->stepMs);

    QCoro::waitFor(waitUntil(int(endMs + 8000 - QDateTime::currentMSecsSinceEpoch()),
                             [&] { return all([](Program &p) { return p.placed(); }); }));
    for (const auto &p : programs)
        p->engine.scheduler().stop();

    // Each bid reached the site once, in its due second by the site's clock, which did not step.
    for (const auto &p : programs) {
        const QString step = QStringLiteral("step %1 ms: ").arg(p->stepMs);
        const QList<QJsonObject> seen = p->placements(p->item);
        QVERIFY2(seen.size() == 1, qPrintable(step + QString::number(seen.size()) + QStringLiteral(" placements")));
        const qint64 arrivalMs = qint64(seen.first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
        QVERIFY2(arrivalMs >= dueMs && arrivalMs < dueMs + 1000,
                 qPrintable(step + QStringLiteral("arrived %1 ms after the due moment").arg(arrivalMs - dueMs)));
        QVERIFY2(p->placed(), qPrintable(step + p->items[p->items.indexOf(p->item)].BidStatus));
    }
}

QTEST_GUILESS_MAIN(TestE2eClockStep)
#include "tst_e2e_clockstep.moc"

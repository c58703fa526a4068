// A snipe that needs a dial-up connection, on the simulated site and NetworkManager on a private bus:
// the program's clock is stepped by hand second by second from six and a half minutes before the end to
// after the timed hang-up, each step running the scan (and the dialler's and the hang-up's ticks) and
// waiting for the steps it started.
#include "support/NetworkManagerMock.h"
#include "support/NewYorkAndEnglish.h"
#include "support/SiteProgram.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "dialup/NetworkManagerDial.h"
#include "engine/AutoDial.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/HttpExchange.h"
#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/Site.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <ctime>
#include <limits>

namespace {

const QString kBob = QStringLiteral("bob");
const QString kItem = QStringLiteral("4500000077");

struct Program : SiteProgram<ManualClock>
{
    NetworkManagerMock nm;
    std::unique_ptr<NetworkManagerDial> dialUp;

    Program()
        : SiteProgram(SitePages::ItemsAndBidding, QDateTime::currentMSecsSinceEpoch() / 1000 * 1000)
    {
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        Keys::Options::AutoDialType.set(settings, 1);
        settings.setValue(QStringLiteral("DUN"), QStringLiteral("ConName"), QStringLiteral("MyISP"));
        items.Load_Auction_Items();
        engine.autoDial().setTickMs(3600 * 1000); // ticked by the test, once per second of the clock
        engine.autoDial().setHangupSettleMs(0);
    }
    bool startManager()
    {
        if (!nm.startManager())
            return false;
        nm.addConnection(NetworkManagerMock::modem(QStringLiteral("MyISP"), QStringLiteral("*99#"), QStringLiteral("joe")));
        dialUp = std::make_unique<NetworkManagerDial>(*nm.bus);
        engine.autoDial().setBackend(dialUp.get());
        return true;
    }
    AuctionItem &item() { return items[items.indexOf(kItem)]; }
};

} // namespace

class TestE2eAutoDial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useNewYorkAndEnglish(); }

    void snipeWithAutoDial()
    {
        Program p;
        QVERIFY(p.startManager());
        const qint64 start = p.clock.nowMs();
        const qint64 end = start + 390 * 1000;
        const int lead = 5;

        // The site's auction runs on until the test ends it at the program's end time.
        const sandbox::Auction &a = p.auction(kItem, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000, 100);
        AuctionItem r;
        r.ItemNumber = kItem;
        r.Title = a.title;
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(end), p.state.ShortDateFmt, p.state.HourFormat);
        r.CurBid = QStringLiteral("US $1.00");
        r.NumBids = QStringLiteral("0");
        r.Category = QStringLiteral("General");
        r.ItemUserID = kBob;
        r.ChangeFlags = QStringLiteral("0");
        r.MyBid = QStringLiteral("25.00");
        r.BidSecs = lead;
        r.BidQty = QStringLiteral("1");
        r.NotifyFlags = QStringLiteral("0");
        r.AutoDialFlag = 1;
        p.items.append(r);

        AutoDial &dial = p.engine.autoDial();
        // The seconds before the end at which each step was seen first.
        constexpr qint64 never = std::numeric_limits<qint64>::min();
        qint64 connectedAt = never, validatedAt = never, placedAt = never, completedAt = never, hungUpAt = never;
        int activeWhenValidated = -1;
        for (qint64 secsLeft = 390; secsLeft >= -150; --secsLeft) {
            p.clock.setMs(end - secsLeft * 1000);
            if (secsLeft == 0)
                p.auctions.find(kItem)->endMs = QDateTime::currentMSecsSinceEpoch();
            // The one-second timers armed in the second before tick first; then the scan.
            const bool hangupArmed = dial.hangupTimerActive();
            if (dial.syncAutoDialActive())
                QCoro::waitFor(dial.SyncAutoDial_Timer());
            if (hangupArmed)
                QCoro::waitFor(dial.HangupTimer_Timer());
            p.engine.scheduler().ScanItems_Timer();
            // A bid fired at its second is on the bid thread until its answer has been taken.
            const bool due = secsLeft <= lead;
            const auto settled = [&p, due] {
                const QString s = p.item().BidStatus;
                return s != SnipeStatus::ValidatingBid && s != SnipeStatus::PlacingBid && !p.state.UpdatingItems
                       && !(due && p.engine.placement().placementArmed(kItem, kBob));
            };
            QVERIFY(QCoro::waitFor(waitUntil(10000, settled)));
            QCoro::waitFor(pauseMs(1));
            const QString status = p.item().BidStatus;
            if (connectedAt == never && dial.AutoConnected)
                connectedAt = secsLeft;
            if (validatedAt == never && status == SnipeStatus::BidValidated) {
                validatedAt = secsLeft;
                activeWhenValidated = int(p.nm.activeConnections().size());
            }
            if (placedAt == never && !sandbox::BidPages::placements(p.site).isEmpty())
                placedAt = secsLeft;
            if (completedAt == never && status == SnipeStatus::Completed)
                completedAt = secsLeft;
            if (hungUpAt == never && connectedAt != never && !dial.AutoConnected)
                hungUpAt = secsLeft;
        }

        QCOMPARE(connectedAt, 299);            // the dialler's first tick after ConnectTime minutes before the end
        QCOMPARE(validatedAt, 60 + lead);      // a minute before the lead time, on the open line
        QCOMPARE(activeWhenValidated, 1);
        QCOMPARE(placedAt, lead);              // the bid leaves at its second
        QVERIFY2(completedAt < 0 && completedAt > -120, qPrintable(QString::number(completedAt) + p.item().BidStatus)); // the results, after the end, before the hang-up
        QCOMPARE(hungUpAt, -120);              // HangupTime minutes after the end
        QVERIFY(p.nm.activeConnections().isEmpty());
        QCOMPARE(p.item().HighBidder.toLower(), kBob);

        const QStringList lines = p.opLogLines();
        const auto at = [&lines](const QString &text) { return lines.indexOf(text); };
        QVERIFY(at(QStringLiteral("Connection Established....")) >= 0);
        QVERIFY(at(QStringLiteral("Connection Established....")) < at(QStringLiteral("Auto Disconnected")));
        QCOMPARE(lines.last(), QStringLiteral("Auto Disconnected"));
    }
};

QTEST_GUILESS_MAIN(TestE2eAutoDial)
#include "tst_e2e_autodial.moc"

// A validation that outlives its auction: begun by the scan in time, its answer comes only after the
// item's end, or after the scheduler has closed the item (as when the main thread was held for
// seconds). The snipe is over: the answer changes nothing, no failure or results read follows, and the
// item file is left with no record "Validating Bid".
#include "support/NewYorkAndEnglish.h"
#include "support/OpLogLines.h"
#include "support/SiteProgram.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "engine/Scheduler.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

const QString kBob = QStringLiteral("bob");
const QString kItem = QStringLiteral("4530000001");
// The program clock's start; the item ends 100 s later and bids 15 s before its end.
const qint64 kStartMs = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 kEndMs = kStartMs + 100 * 1000;
constexpr int kLead = 15;

struct Program : SiteProgram<ManualClock>
{
    Program()
        : SiteProgram(SitePages::ItemsAndBidding, kStartMs)
    {
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
        addMember(kBob, QStringLiteral("pw-Late1"));
        exchange.setRetryDelayMs(50);
        items.Load_Auction_Items();
    }

    AuctionItem &record() { return items[items.indexOf(kItem, kBob)]; }
    void scanAt(qint64 ms)
    {
        clock.setMs(ms);
        engine.scheduler().ScanItems_Timer();
    }
    bool validationSent() const
    {
        for (const sandbox::Request &r : site.requests(QStringLiteral("bid")))
            if (r.method == "POST")
                return true;
        return false;
    }
};

} // namespace

class TestLateValidation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useNewYorkAndEnglish(); }
    void lateAnswerChangesNothing_data();
    void lateAnswerChangesNothing();
};

void TestLateValidation::lateAnswerChangesNothing_data()
{
    // What the site answers (a key: its own clock still runs the auction; or that the auction has
    // ended), and when the program takes the answer: past the item's end, or past its close as well.
    QTest::addColumn<bool>("siteEnded");
    QTest::addColumn<bool>("closedFirst");

    QTest::newRow("key, taken after the end") << false << false;
    QTest::newRow("auction ended, taken after the end") << true << false;
    QTest::newRow("key, taken after the close") << false << true;
    QTest::newRow("auction ended, taken after the close") << true << true;
}

void TestLateValidation::lateAnswerChangesNothing()
{
    QFETCH(bool, siteEnded);
    QFETCH(bool, closedFirst);
    Program p;
    const qint64 siteNow = QDateTime::currentMSecsSinceEpoch();
    p.auction(kItem, siteEnded ? siteNow - 60 * 1000 : siteNow + 3600 * 1000, 100);
    p.items.append(ItemBuilder(kItem)
                       .title(QStringLiteral("Late item"))
                       .category(QStringLiteral("General"))
                       .itemUserID(kBob)
                       .myBid(QStringLiteral("25.00"))
                       .bidSecs(kLead)
                       .endTime(formatEndTimeText(QDateTime::fromMSecsSinceEpoch(kEndMs), p.state.ShortDateFmt,
                                                  p.state.HourFormat)));
    p.items.Save_Auction_Items(false);

    // The validation's answer takes long.
    sandbox::Knob slow;
    slow.host = QStringLiteral("bid");
    slow.method = "POST";
    slow.delayMs = 1500;
    p.site.addKnob(slow);

    // Pending, then the validation begins in time, a minute before its bid.
    p.scanAt(kEndMs - 70 * 1000);
    QCOMPARE(p.record().BidStatus, SnipeStatus::BidPending);
    p.scanAt(kEndMs - 70 * 1000 + 250);
    QCOMPARE(p.record().BidStatus, SnipeStatus::ValidatingBid);
    QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return p.validationSent(); })));

    // Before its answer comes, the item's end passes (and its close).
    p.scanAt(kEndMs + (closedFirst ? 11 : 2) * 1000);
    if (closedFirst)
        QCOMPARE(p.record().BidSecs, 0);
    QCoro::waitFor(waitUntil(6000, [&] { return p.record().BidStatus != SnipeStatus::ValidatingBid; }));

    // The scans go on past the close, long enough for a results read to be asked for and run.
    for (int k = 0; k < 4; ++k) {
        p.scanAt(kEndMs + 11 * 1000 + k * 5000);
        QTest::qWait(250);
    }
    QCOMPARE(p.state.Downloading, false);

    // Closed without a bid, with the status it had before the validation, on disk as well: the file
    // holds no record in between.
    const AuctionItem stored = p.stored(kItem);
    QFile file(p.paths.data(QStringLiteral("Auction Items.dat")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(SnipeStatus::ValidatingBid.toLatin1()));
    QCOMPARE(stored.BidStatus, SnipeStatus::BidPending);
    QCOMPARE(stored.BidSecs, 0);
    QVERIFY(stored.BidKey.isEmpty());
    QCOMPARE(p.record().BidStatus, SnipeStatus::BidPending);
    QVERIFY(p.placements(kItem).isEmpty());
    const QStringList log = opLogLines(p.opLog.path());
    QVERIFY2(log.contains(QStringLiteral("Item Closed - No Bid Placed - ") + kItem), qPrintable(log.join(QLatin1Char('\n'))));
    for (const QString &line : log) {
        QVERIFY2(!line.startsWith(QStringLiteral("Bid Validated")) && !line.startsWith(QStringLiteral("Bid Validation Failed"))
                     && !line.contains(QStringLiteral("Bid Lost")) && !line.contains(QStringLiteral("Bid Won")),
                 qPrintable(line));
    }
    // No failure sounded and no auction lost.
    for (const QString &event : {QStringLiteral("Alert"), QStringLiteral("Lose")}) {
        const QString sound = Keys::Sounds::of(event).get(p.settings);
        QVERIFY2(std::none_of(p.port.sounds.cbegin(), p.port.sounds.cend(),
                              [&](const QString &s) { return s.startsWith(sound + QLatin1Char('x')); }),
                 qPrintable(p.port.sounds.join(QLatin1Char(' '))));
    }
}

QTEST_GUILESS_MAIN(TestLateValidation)
#include "tst_latevalidation.moc"

// A snipe across a restart, and a bid that meets the site's sign-in page. The item file keeps "Bid
// Validated" and its key, but the sign-in the bid was validated under (its session cookies) ended with
// the run that made it: the next run validates the bid again while the auction runs, and does not place
// it on the earlier validation. A bid that meets the sign-in page (the session ended between the
// validation and the bid) is placed once more after a new sign-in while the auction runs. Where there
// is no time for either, the line says why.
#include "support/NewYorkAndEnglish.h"
#include "support/OpLogLines.h"
#include "support/SiteProgram.h"

#include "common/Wait.h"
#include "core/EndTimeFormat.h"
#include "engine/BidPlacement.h"
#include "engine/BidValidation.h"
#include "engine/Scheduler.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

const QString kBob = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Restart1");
const QString kItem = QStringLiteral("4540000001");
const QByteArray kBidPath = "/ws/eBayISAPI.dll";
// The program clock's start; the item ends ten minutes later and bids 10 s before its end.
const qint64 kStartMs = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 kEndMs = kStartMs + 600 * 1000;
constexpr int kLead = 10;

void usualValues(AppState &state)
{
    state.ShortDateFmt = QStringLiteral("M/d/yyyy");
    state.HourFormat = 2;
    state.UserID = kBob;
}

AuctionItem snipeRecord(const AppState &state)
{
    return ItemBuilder(kItem)
        .title(QStringLiteral("Restart item"))
        .category(QStringLiteral("General"))
        .itemUserID(kBob)
        .myBid(QStringLiteral("25.00"))
        .bidSecs(kLead)
        .endTime(formatEndTimeText(QDateTime::fromMSecsSinceEpoch(kEndMs), state.ShortDateFmt, state.HourFormat));
}

// The program over the site, on a clock the test steps: the run after the restart.
struct Program : SiteProgram<ManualClock>
{
    explicit Program(qint64 startMs = kStartMs)
        : SiteProgram(SitePages::ItemsAndBidding, startMs)
    {
        usualValues(state);
        addMember(kBob, kPassword);
        exchange.setRetryDelayMs(50);
        // The site's own clock runs in real time: its auction runs for an hour.
        auction(kItem, QDateTime::currentMSecsSinceEpoch() + 3600 * 1000, 100);
    }

    AuctionItem &record() { return items[items.indexOf(kItem, kBob)]; }
    void scanAt(qint64 ms)
    {
        clock.setMs(ms);
        engine.scheduler().ScanItems_Timer();
    }
    bool waitForStatus(const QString &status, int ms = 10000)
    {
        return QCoro::waitFor(waitUntil(ms, [&] { return record().BidStatus == status; }));
    }
    // The site's bid requests for the item: validations (no "key") or placements.
    int bidRequests(bool placements) const
    {
        int n = 0;
        for (const sandbox::Request &r : site.requests(QStringLiteral("bid"), kBidPath))
            n += r.method == "POST" && r.hasParam("key") == placements ? 1 : 0;
        return n;
    }
    int credentialRequests() const
    {
        int n = 0;
        for (const sandbox::Request &r : site.requests(QStringLiteral("signin")))
            n += r.method == "POST" ? 1 : 0;
        return n;
    }
    QStringList placementResults()
    {
        QStringList out;
        for (const QJsonObject &o : placements(kItem))
            out << o.value(QLatin1String("result")).toString();
        return out;
    }
    void delayBids(bool placements, int ms)
    {
        sandbox::Knob slow;
        slow.host = QStringLiteral("bid");
        slow.method = "POST";
        slow.delayMs = ms;
        (placements ? slow.withParam : slow.withoutParam) = "key";
        site.addKnob(slow);
    }
};

// The run before the restart: a home of its own (item file, cookie jar) on the same site, which
// validated the bid before it ended.
struct EarlierRun : WithItems<SiteProfile<ManualClock>>
{
    SignIn signIn{state, exchange, port};
    RemainingTime remaining{state, items};
    BidValidation validation{state, items, remaining, exchange, signIn};

    EarlierRun(Program &next, qint64 nowMs)
        : WithItems(nowMs)
    {
        usualValues(state);
        for (const SiteHosts::Host h : auctionHosts())
            setHost(h, next.site.url(siteHostName(h)));
        setHost(SiteHosts::Home, QStringLiteral("http://home.example"));
        storePassword(kBob, kPassword);
        exchange.setRetryDelayMs(50);
        items.Load_Auction_Items();
        AuctionItem r = snipeRecord(state);
        r.BidStatus = SnipeStatus::BidPending;
        items.append(r);
    }
};

// The earlier run validates the bid and ends; the program starts on what it left on disk: the item
// file, and with keptCookies its cookie jar as well (as the debug mode's kept jar would).
bool restartAfterValidation(Program &p, qint64 validatedAtMs, bool keptCookies)
{
    EarlierRun earlier(p, validatedAtMs);
    if (QCoro::waitFor(earlier.validation.Validate_Bid(kItem, kBob)).outcome != ValidationResult::Outcome::Validated)
        return false;
    earlier.items.flushSaves();
    const QString file = p.items.itemFilePath();
    QFile::remove(file);
    if (!QFile::copy(earlier.items.itemFilePath(), file))
        return false;
    if (keptCookies && !QFile::copy(earlier.jar.path(), p.jar.path()))
        return false;
    p.items.Load_Auction_Items();
    return p.record().BidStatus == SnipeStatus::BidValidated && !p.record().BidKey.isEmpty();
}

} // namespace

class TestRestartSnipe : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useNewYorkAndEnglish(); }
    void earlierValidationValidatedAgain_data();
    void earlierValidationValidatedAgain();
    void earlierValidationWithoutTime_data();
    void earlierValidationWithoutTime();
    void bidMeetsTheSignInPage_data();
    void bidMeetsTheSignInPage();
};

void TestRestartSnipe::earlierValidationValidatedAgain_data()
{
    // When the program starts again (seconds before the end), and whether the earlier run's cookies
    // are still in the jar while the site has ended its sessions.
    QTest::addColumn<int>("startSecs");
    QTest::addColumn<bool>("keptCookies");

    QTest::newRow("restart a minute before the bid") << kLead + 50 << false;
    QTest::newRow("restart after the lead time") << kLead - 5 << false;
    QTest::newRow("cookies kept, the site's sessions reset") << kLead + 50 << true;
}

void TestRestartSnipe::earlierValidationValidatedAgain()
{
    QFETCH(int, startSecs);
    QFETCH(bool, keptCookies);
    const qint64 startMs = kEndMs - startSecs * 1000;
    Program p(startMs);
    QVERIFY(restartAfterValidation(p, startMs - 5000, keptCookies));
    if (keptCookies)
        sandbox::Members::of(p.site).endSessions(kBob);
    const QString earlierKey = p.record().BidKey;
    p.site.clearLog();

    // Not placed on the earlier run's validation: signed in and validated again.
    p.scanAt(startMs);
    QVERIFY(p.record().BidStatus != SnipeStatus::BidValidated);
    QVERIFY(p.record().BidKey.isEmpty());
    p.scanAt(startMs + 250);
    QVERIFY(p.waitForStatus(SnipeStatus::BidValidated));
    QCOMPARE(p.bidRequests(false), 1);
    QVERIFY(p.credentialRequests() >= 1);
    QVERIFY(p.record().BidKey != earlierKey);
    QCOMPARE(p.bidRequests(true), 0);

    // Placed at its time (at once, when that has passed), once, and taken by the site.
    p.scanAt(qMax(startMs + 500, kEndMs - kLead * 1000));
    QVERIFY(p.waitForStatus(SnipeStatus::BidPlaced));
    QCOMPARE(p.placementResults(), QStringList{QStringLiteral("high bidder")});
    const QStringList log = p.opLogLines();
    QVERIFY2(log.contains(SchedulerText::validatedEarlier(kItem)), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log.contains(PlacementText::HighBidder));
    QVERIFY(!log.contains(PlacementText::signInPage(kItem)));
    QCOMPARE(p.stored(kItem).BidStatus, SnipeStatus::BidPlaced);
}

void TestRestartSnipe::earlierValidationWithoutTime_data()
{
    // When the program starts again, and how long the new validation's answer takes: past the end
    // nothing can be validated; just before it the answer comes too late.
    QTest::addColumn<int>("startSecs");
    QTest::addColumn<bool>("answerAfterTheEnd");
    QTest::addColumn<QString>("line");

    QTest::newRow("restart after the end") << -2 << false << SchedulerText::validatedEarlierNoTime(kItem);
    QTest::newRow("restart just before the end, the answer after it")
        << 3 << true << ValidationText::notInTime(kItem);
}

void TestRestartSnipe::earlierValidationWithoutTime()
{
    QFETCH(int, startSecs);
    QFETCH(bool, answerAfterTheEnd);
    QFETCH(QString, line);
    const qint64 startMs = kEndMs - startSecs * 1000;
    Program p(startMs);
    QVERIFY(restartAfterValidation(p, qMin(startMs, kEndMs) - 5000, false));
    p.site.clearLog();
    if (answerAfterTheEnd)
        p.delayBids(false, 1500);

    p.scanAt(startMs);
    p.scanAt(startMs + 250);
    if (answerAfterTheEnd) {
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return p.bidRequests(false) == 1; })));
        p.clock.setMs(kEndMs + 1000);
        QVERIFY(QCoro::waitFor(waitUntil(8000, [&] { return p.record().BidStatus != SnipeStatus::ValidatingBid; })));
    }
    for (int k = 0; k < 4; ++k) {
        p.scanAt(kEndMs + 2000 + k * 3000);
        QTest::qWait(100);
    }

    // No bid went on the earlier validation, nor on any other, and the line says why.
    QCOMPARE(p.bidRequests(true), 0);
    QVERIFY(p.placements(kItem).isEmpty());
    QCOMPARE(p.record().BidSecs, 0);
    QVERIFY(p.record().BidStatus != SnipeStatus::BidValidated);
    const QStringList log = p.opLogLines();
    QVERIFY2(log.contains(line), qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.count(line), 1);
    QVERIFY(log.contains(QStringLiteral("Item Closed - No Bid Placed - ") + kItem));
}

void TestRestartSnipe::bidMeetsTheSignInPage_data()
{
    // The session ends between the validation and the bid. What else happens: nothing (signed in and
    // placed once more), the site refuses the sign-in, or the answer comes after the auction's end.
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("line");

    QTest::newRow("signed in again in time") << "" << QStringList{"sign in", "high bidder"}
                                             << PlacementText::HighBidder;
    QTest::newRow("sign-in refused") << "refuse" << QStringList{"sign in"}
                                     << PlacementText::signInPageSignInFailed(kItem);
    QTest::newRow("answer after the end") << "late" << QStringList{"sign in"} << PlacementText::signInPageNoTime(kItem);
}

void TestRestartSnipe::bidMeetsTheSignInPage()
{
    QFETCH(QString, then);
    QFETCH(QStringList, results);
    QFETCH(QString, line);
    Program p;
    p.items.Load_Auction_Items();
    p.items.append(snipeRecord(p.state));
    p.items.Save_Auction_Items(false);

    // Validated by this run, a minute before the bid.
    p.scanAt(kEndMs - (kLead + 100) * 1000);
    p.scanAt(kEndMs - (kLead + 60) * 1000);
    QVERIFY(p.waitForStatus(SnipeStatus::BidValidated));
    const int signIns = p.credentialRequests();

    sandbox::Members::of(p.site).endSessions(kBob);
    if (then == QLatin1String("refuse"))
        sandbox::Members::of(p.site).setRefuseSignIn(true);
    if (then == QLatin1String("late"))
        p.delayBids(true, 1500);

    p.scanAt(kEndMs - kLead * 1000);
    if (then == QLatin1String("late")) {
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return p.bidRequests(true) == 1; })));
        p.clock.setMs(kEndMs + 1000);
    }
    QVERIFY(p.waitForStatus(SnipeStatus::BidPlaced));
    // Nothing more goes later.
    p.scanAt(kEndMs + 2000);
    QTest::qWait(300);

    QCOMPARE(p.placementResults(), results);
    QCOMPARE(p.record().BidSecs, 0);
    QCOMPARE(p.credentialRequests() - signIns, then == QLatin1String("late") ? 0 : 1);
    const QStringList log = p.opLogLines();
    QVERIFY2(log.contains(line), qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.constLast(), line);
    QCOMPARE(p.port.status(), line);
    QCOMPARE(log.contains(PlacementText::signingInAgain(kItem)), then != QLatin1String("late"));
    QCOMPARE(p.stored(kItem).BidStatus, SnipeStatus::BidPlaced);
}

QTEST_GUILESS_MAIN(TestRestartSnipe)
#include "tst_restartsnipe.moc"

// Whole snipes in real time: the program's engine with its running scheduler and the real clock against
// the simulated site, auctions ending a few seconds ahead. Several programs, each with a site of its
// own, run side by side so the whole test takes about as long as its longest snipe.
#include "support/NewYorkAndEnglish.h"
#include "support/SiteProgram.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "engine/FinalResults.h"
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"
#include "sandbox/Auctions.h"
#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

using sandbox::Auction;
using sandbox::Request;

namespace {

const QString kBob = QStringLiteral("bob");
const QString kPassword = QStringLiteral("Secr3t&Pa ss=%");
const QByteArray kBidPath = "/ws/eBayISAPI.dll";

// One program (home folder, settings, item list, engine) and the site it bids on.
struct Program : SiteProgram<Clock>
{
    RecordingGridHost &hooks = port;
    sandbox::Members &members = sandbox::Members::of(site);
    HttpExchange &http = exchange;

    Program()
        : SiteProgram(SitePages::ItemsAndBidding)
    {
        state.ShortDateFmt = QStringLiteral("M/d/yyyy");
        state.HourFormat = 2;
        settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
        addMember(kBob, kPassword);
        http.setRetryDelayMs(100);
        items.Load_Auction_Items();
    }

    // An auction ending at endMs (a whole second) and the user's snipe on it.
    AuctionItem &snipe(const QString &n, qint64 endMs, int lead, const QString &myBid,
                       const QString &category = QStringLiteral("General"), qint16 intelliBid = 0,
                       const QString &notify = QStringLiteral("0"))
    {
        const Auction &a = auction(n, endMs, 100);

        AuctionItem r;
        r.ItemNumber = n;
        r.Title = a.title;
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat);
        r.CurBid = QStringLiteral("US $1.00");
        r.NumBids = QStringLiteral("0");
        r.Category = category;
        r.ItemUserID = kBob;
        r.ChangeFlags = QStringLiteral("0");
        r.MyBid = myBid;
        r.BidSecs = lead;
        r.BidQty = QStringLiteral("1");
        r.IntelliBidFlag = intelliBid;
        r.NotifyFlags = notify;
        items.append(r);
        return items[items.ItemCount()];
    }

    QByteArray bidAnswerFile(const QString &n) const
    {
        QFile f(paths.data(QStringLiteral("Saved Items/")) + n + QStringLiteral("BR.html"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bid host's requests for an item: validations (no "key") or placements.
    QList<Request> bidRequests(const QString &n, bool placements) const
    {
        QList<Request> out;
        for (const Request &r : site.requests(QStringLiteral("bid"), kBidPath))
            if (QString::fromLatin1(r.param("item")) == n && r.hasParam("key") == placements)
                out.append(r);
        return out;
    }
    bool completed(const QString &n) { return item(n).BidStatus == SnipeStatus::Completed; }
};

// The wall-clock moment of a whole second a few seconds from now.
qint64 wholeSecondsAhead(qint64 base, int secs)
{
    return (base / 1000 + secs) * 1000;
}

} // namespace

class TestE2eSnipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useNewYorkAndEnglish(); }

    void snipesAgainstTheSite()
    {
        // Program 1: a won IntelliBid alternative whose sibling is cancelled, and a lost snipe against
        // another bidder's higher maximum; both mail their results.
        Program won;
        // Program 2: the validation answer holds no key.
        Program noKey;
        // Program 3: the placement reaches the site but no answer comes back.
        Program silent;

        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        const QString a = QStringLiteral("4500000001"), b = QStringLiteral("4500000002"),
                      c = QStringLiteral("4500000003"), d = QStringLiteral("4500000004"),
                      e = QStringLiteral("4500000005");
        const qint64 endA = wholeSecondsAhead(base, 10), endC = wholeSecondsAhead(base, 12),
                     endD = wholeSecondsAhead(base, 9), endE = wholeSecondsAhead(base, 11);
        won.snipe(a, endA, 4, QStringLiteral("25.00"), QStringLiteral("Cams"), 1, QStringLiteral("1"));
        won.snipe(b, wholeSecondsAhead(base, 900), 5, QStringLiteral("30.00"), QStringLiteral("Cams"), 1,
                  QStringLiteral("1"));
        won.snipe(c, endC, 3, QStringLiteral("1,234.50"), QStringLiteral("General"), 0, QStringLiteral("1"));
        const QJsonObject carol = won.site.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("bid")},
                                                               {QStringLiteral("item"), c},
                                                               {QStringLiteral("bidder"), QStringLiteral("carol")},
                                                               {QStringLiteral("maxBid"), QStringLiteral("2000.00")}});
        QCOMPARE(carol.value(QLatin1String("result")).toString(), QStringLiteral("high bidder"));

        noKey.site.command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("bidpages")},
                                       {QStringLiteral("inputs"), QStringLiteral("nokey")}});
        noKey.snipe(d, endD, 4, QStringLiteral("12.00"));

        silent.snipe(e, endE, 5, QStringLiteral("18.00"));

        for (Program *p : {&won, &noKey, &silent})
            p->engine.scheduler().start();

        bool knobSet = false;
        const bool done = QCoro::waitFor(waitUntil(50000, [&] {
            // Once the snipe is validated, the site swallows the answers of its placements.
            if (!knobSet && silent.item(e).BidStatus == SnipeStatus::BidValidated) {
                sandbox::Knob k;
                k.host = QStringLiteral("bid");
                k.method = "POST";
                k.drop = sandbox::Response::Drop::Close;
                silent.site.addKnob(k);
                knobSet = true;
            }
            return won.completed(a) && won.completed(c) && noKey.completed(d) && silent.completed(e);
        }));
        for (Program *p : {&won, &noKey, &silent})
            p->engine.scheduler().stop();
        QVERIFY2(done, "the snipes did not all reach their final results in time");

        checkWonAndLost(won, a, b, c, endA, endC);
        checkNoKey(noKey, d);
        checkNoAnswer(silent, e, endE);
    }

    // Steps of several snipes overlap while some answers are slow, stall or are cut off: each step
    // waits for its own answer only, so every snipe the site would take is placed in its second.
    void stalledStepsHoldNoOtherSnipe()
    {
        Program p;
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        const QString slowValidation = QStringLiteral("4510000001"), stalledValidation = QStringLiteral("4510000002"),
                      plain1 = QStringLiteral("4510000003"), stalledPlacement = QStringLiteral("4510000004"),
                      plain2 = QStringLiteral("4510000005"), resetPlacement = QStringLiteral("4510000006");
        struct Snipe
        {
            QString n;
            qint64 endMs;
            int lead;
        };
        const QList<Snipe> placed = {{slowValidation, wholeSecondsAhead(base, 9), 3},
                                     {plain1, wholeSecondsAhead(base, 10), 2},
                                     {stalledPlacement, wholeSecondsAhead(base, 11), 2},
                                     {plain2, wholeSecondsAhead(base, 12), 2},
                                     {resetPlacement, wholeSecondsAhead(base, 13), 2}};
        for (const Snipe &s : placed)
            p.snipe(s.n, s.endMs, s.lead, QStringLiteral("20.00"));
        p.snipe(stalledValidation, wholeSecondsAhead(base, 9), 3, QStringLiteral("20.00"));

        const auto knob = [&](const QString &n, bool placement) {
            sandbox::Knob k;
            k.host = QStringLiteral("bid");
            k.method = "POST";
            k.item = n.toLatin1();
            (placement ? k.withParam : k.withoutParam) = "key";
            return k;
        };
        sandbox::Knob slow = knob(slowValidation, false);
        slow.delayMs = 3000;
        sandbox::Knob stallValidation = knob(stalledValidation, false);
        stallValidation.stallAfter = 0;
        sandbox::Knob stallPlacement = knob(stalledPlacement, true);
        stallPlacement.stallAfter = 0;
        sandbox::Knob reset = knob(resetPlacement, true);
        reset.drop = sandbox::Response::Drop::Reset;
        for (const sandbox::Knob &k : {slow, stallValidation, stallPlacement, reset})
            p.site.addKnob(k);

        p.engine.scheduler().start();
        const bool allPlaced = QCoro::waitFor(waitUntil(30000, [&] {
            for (const Snipe &s : placed)
                if (p.placements(s.n).isEmpty() || p.item(s.n).BidStatus != SnipeStatus::BidPlaced)
                    return false;
            return true;
        }));
        p.engine.scheduler().stop();
        QVERIFY2(allPlaced, "a snipe the site would take was not placed");

        for (const Snipe &s : placed) {
            const QList<QJsonObject> seen = p.placements(s.n);
            // Sent once, also when the connection was reset under it.
            QVERIFY2(seen.size() == 1, qPrintable(s.n + QStringLiteral(" sent %1 times").arg(seen.size())));
            const qint64 arrivalMs = qint64(seen.first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
            const qint64 dueMs = s.endMs - s.lead * 1000;
            QVERIFY2(arrivalMs >= dueMs && arrivalMs < dueMs + 1000, qPrintable(s.n + QStringLiteral(" not placed in its second")));
        }
        QVERIFY(p.placements(stalledValidation).isEmpty());
    }

    // An add whose item page trickles in holds the program's exchanges until their deadline; a snipe
    // that falls due meanwhile leaves in its second all the same, while the add is still waiting.
    void tricklingPageHoldsNoSnipe()
    {
        Program p;
        p.settings.setValue(QStringLiteral("Options"), QStringLiteral("ExchangeDeadlineSecs"), QStringLiteral("2"));
        p.http.setTimeoutMs(30000);
        const QString snipe = QStringLiteral("4510000011"), slow = QStringLiteral("4510000012");
        const qint64 base = QDateTime::currentMSecsSinceEpoch();
        const qint64 endMs = wholeSecondsAhead(base, 4);
        p.snipe(snipe, endMs, 2, QStringLiteral("20.00"));
        Auction a;
        a.item = slow;
        a.title = QStringLiteral("Item ") + slow;
        a.endMs = wholeSecondsAhead(base, 900);
        a.startPrice = a.price = 100;
        p.auctions.set(a);
        sandbox::Knob trickle;
        trickle.host = QStringLiteral("item");
        trickle.item = slow.toLatin1();
        trickle.stallAfter = 200;
        p.site.addKnob(trickle);

        QCoro::Task<ItemAdder::Outcome> adding = p.adder.Add_Auction_Item(slow);
        p.engine.scheduler().start();
        const auto placed = [&] { return !p.placements(snipe).isEmpty() && p.item(snipe).BidStatus == SnipeStatus::BidPlaced; };
        const bool wasPlaced = QCoro::waitFor(waitUntil(10000, placed));
        const bool addStillWaiting = !adding.isReady();
        p.engine.scheduler().stop();
        const ItemAdder::Outcome added = QCoro::waitFor(std::move(adding));

        QVERIFY2(wasPlaced, "the snipe was not placed");
        QVERIFY(addStillWaiting);
        const QList<QJsonObject> seen = p.placements(snipe);
        QCOMPARE(seen.size(), 1);
        const qint64 arrivalMs = qint64(seen.first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
        const qint64 dueMs = endMs - 2000;
        QVERIFY2(arrivalMs >= dueMs && arrivalMs < dueMs + 1000, "not placed in its second");
        // The add ended at its limits: the direct download, then the exchange, each cut at the deadline.
        QCOMPARE(added, ItemAdder::Outcome::Failed);
        int pageRequests = 0;
        for (const Request &r : p.site.requests(QStringLiteral("item")))
            pageRequests += r.param("item") == slow.toLatin1() ? 1 : 0;
        QCOMPARE(pageRequests, 2);
    }

private:
    // Each placement reached the site at or after its lead time, and before the end.
    static void checkTiming(Program &p, const QString &n, qint64 endMs, int lead)
    {
        const QList<QJsonObject> seen = p.placements(n);
        QVERIFY(!seen.isEmpty());
        for (const QJsonObject &o : seen) {
            const qint64 arrivalMs = qint64(o.value(QLatin1String("arrivalUs")).toDouble()) / 1000;
            QVERIFY2(arrivalMs >= endMs - lead * 1000, qPrintable(n + QStringLiteral(" placed early")));
            QVERIFY2(arrivalMs < endMs, qPrintable(n + QStringLiteral(" placed after the end")));
        }
    }

    static void checkWonAndLost(Program &p, const QString &a, const QString &b, const QString &c, qint64 endA,
                                qint64 endC)
    {
        // The sign-in's session went with every bid request of the member.
        const QList<Request> signIns = p.site.requests(QStringLiteral("signin"));
        QVERIFY(!signIns.isEmpty());
        for (const QString &n : {a, c})
            for (const bool placement : {false, true}) {
                const QList<Request> rs = p.bidRequests(n, placement);
                QVERIFY(!rs.isEmpty());
                for (const Request &r : rs) {
                    QVERIFY(r.header("Cookie").contains("s="));
                    QCOMPARE(p.members.memberForCookies(r).value_or(QString()), kBob);
                }
            }

        // Validation: the form in the address and the body, values as stored.
        const Request v = p.bidRequests(c, false).first();
        const QByteArray form = "?MfcISAPICommand=MakeBid&co_partnerid=&item=" + c.toLatin1()
                                + "&fb=1&user=bob&offerToken=&maxbid=1,234.50&quant=1";
        QCOMPARE(v.method, QByteArray("POST"));
        QCOMPARE(v.target, kBidPath + form);
        QCOMPARE(v.body, form);

        // Placement: the address carries the path alone; the body the encoded form with the key and
        // uiid the validation handed out.
        const Request pl = p.bidRequests(c, true).first();
        QCOMPARE(pl.target, kBidPath);
        QVERIFY(!pl.target.contains("pass="));
        QCOMPARE(pl.rawParam("item"), c.toLatin1());
        QCOMPARE(pl.rawParam("maxbid"), QByteArray("1%2C234%2E50"));
        QCOMPARE(pl.rawParam("quant"), QByteArray("1"));
        QCOMPARE(pl.rawParam("userid"), QByteArray(""));
        QCOMPARE(pl.rawParam("javascriptenabled"), QByteArray("1"));
        QCOMPARE(pl.rawParam("mode"), QByteArray("1"));
        QCOMPARE(pl.rawParam("user"), QByteArray("bob"));
        QCOMPARE(QString::fromLatin1(pl.param("pass")), kPassword);
        QVERIFY(!pl.rawParam("pass").contains('&'));
        QVERIFY(!pl.param("key").isEmpty());
        QVERIFY(!pl.param("uiid").isEmpty());
        QVERIFY(pl.body.startsWith("?MfcISAPICommand=MakeBid&item=" + c.toLatin1() + "&maxbid="));
        QVERIFY(pl.body.endsWith("&user=bob&mode=1"));
        checkTiming(p, a, endA, 4);
        checkTiming(p, c, endC, 3);

        const QStringList log = p.opLogLines();
        QVERIFY(!log.join(QLatin1Char('\n')).contains(kPassword));
        QVERIFY(log.contains(QStringLiteral("Bid Validated for Item ") + c + QStringLiteral(" - Bid Amount 1,234.50")));
        QVERIFY(log.contains(QStringLiteral("You are the current high bidder - See Bid Results")));
        QVERIFY(log.contains(QStringLiteral("You Have Been Outbid - Current bid: US $")
                             + sandbox::Auctions::amountText(p.auctions.find(c)->price)
                             + QStringLiteral(" - See Bid Results")));

        // The won alternative: final figures, the rest of its IntelliBid group cancelled.
        const AuctionItem &ia = p.item(a);
        QCOMPARE(ia.BidStatus, SnipeStatus::Completed);
        QCOMPARE(ia.HighBidder, kBob);
        QCOMPARE(ia.BidSecs, 0);
        QCOMPARE(ia.FinalFlag, QStringLiteral("1"));
        QVERIFY(log.contains(QStringLiteral("IntelliBid Option Set - Bid Won, Cancelling Remaining IntelliBids")));
        QVERIFY(log.contains(QStringLiteral("End of Auction Update - Item ") + a + QStringLiteral(" - Bid Won")));
        const AuctionItem &ib = p.item(b);
        QCOMPARE(ib.MyBid, QString());
        QCOMPARE(ib.IntelliBidFlag, qint16(0));
        QCOMPARE(ib.BidSecs, 0);
        QCOMPARE(ib.BidStatus, QString());
        QVERIFY(p.bidRequests(b, false).isEmpty());

        // The lost snipe.
        const AuctionItem &ic = p.item(c);
        QCOMPARE(ic.BidStatus, SnipeStatus::Completed);
        QCOMPARE(ic.HighBidder, QStringLiteral("carol"));
        QVERIFY(log.contains(QStringLiteral("End of Auction Update - Item ") + c + QStringLiteral(" - Bid Lost")));

        // Both results queued for mail, in the order they were read; no outbid notice.
        QCOMPARE(p.engine.queues().BidResultsQueue(), QStringLiteral("1;bob;3;bob"));
        QVERIFY(p.engine.queues().sendBidResultsTimerActive());
        QCOMPARE(p.engine.queues().OutbidQueue(), QString());
        // One warning for the two snipes that entered their windows together.
        QCOMPARE(p.hooks.statuses.count(QStringLiteral("WARNING! A BID WILL BE PLACED IN 2 MINUTES!")), 1);
        QVERIFY(p.hooks.sounds.contains(QStringLiteral("Winx1")));
        QVERIFY(p.hooks.sounds.contains(QStringLiteral("Losex1")));
        // What the next start would find.
        QCOMPARE(p.stored(a).BidStatus, SnipeStatus::Completed);
        QCOMPARE(p.stored(b).MyBid, QString());
    }

    static void checkNoKey(Program &p, const QString &d)
    {
        QVERIFY(p.placements(d).isEmpty());
        QVERIFY(p.bidRequests(d, true).isEmpty());
        const QStringList log = p.opLogLines();
        QVERIFY(log.contains(QStringLiteral("NBK - eBay - Review and Confirm Bid - Check Bid Results")));
        QVERIFY(p.hooks.statuses.contains(QStringLiteral("Bid Validation Failed for Item ") + d));
        QVERIFY(p.hooks.sounds.contains(QStringLiteral("Alertx1")));
        const QByteArray answer = p.bidAnswerFile(d);
        QVERIFY(answer.contains("Review and confirm your bid"));
        QVERIFY(answer.endsWith("\r\n"));
        QVERIFY(!log.contains(QStringLiteral("Item Closed - No Bid Placed - ") + d));
        const AuctionItem &id = p.item(d);
        QCOMPARE(id.BidStatus, SnipeStatus::Completed);
        QCOMPARE(id.BidSecs, 0);
        QCOMPARE(id.BidKey, QString());
    }

    static void checkNoAnswer(Program &p, const QString &e, qint64 endE)
    {
        checkTiming(p, e, endE, 5);
        const QStringList log = p.opLogLines();
        QVERIFY(log.contains(QStringLiteral("Error! No Bid Results Returned! - bob - Item ") + e));
        QVERIFY(!log.contains(QStringLiteral("Bid Placed for Item ") + e));
        QCOMPARE(p.bidAnswerFile(e), QByteArray("\r\n"));
        const AuctionItem &ie = p.item(e);
        // The bid did reach the site: the results read finds it won.
        QCOMPARE(ie.BidStatus, SnipeStatus::Completed);
        QCOMPARE(ie.HighBidder, kBob);
        QCOMPARE(ie.BidSecs, 0);
    }
};

QTEST_GUILESS_MAIN(TestE2eSnipe)
#include "tst_e2e_snipe.moc"

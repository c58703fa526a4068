#include "support/SiteProfile.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Win1252.h"
#include "common/WindowPort.h"
#include "core/ItemHistory.h"
#include "core/ItemList.h"
#include "core/ItemReadings.h"
#include "core/PageReaders.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"
#include "sandbox/Members.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>

using sandbox::Auctions;
using sandbox::Knob;
using sandbox::Request;
using sandbox::Site;
using AddOutcome = ItemAdder::Outcome;

namespace {
// Ends used by the pages: 18:30:00 PST on Jan 15 2030 (running) and 10:00:00 PDT on Jul 4 2024 (ended).
const qint64 runningEnd = QDateTime(QDate(2030, 1, 16), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch();
const qint64 pastEnd = QDateTime(QDate(2024, 7, 4), QTime(17, 0), Qt::UTC).toMSecsSinceEpoch();
// The same ends in New York, the zone the tests run in.
const QString runningEndText = QStringLiteral("Jan-15-30  21:30:00");
const QString pastEndText = QStringLiteral("Jul-04-24  13:00:00");
const QString defaultSeller = QStringLiteral("sandbox_seller (1234)  Rating: 99.5% Positive");

// A program home in a temporary folder, its hosts pointing at an in-process simulated site that serves
// item pages and the sign-in; member "bob" (password "pw") is current, category "General".
struct Fixture : WithAdder<WithItems<SiteProfile<Clock>>>
{
    RecordingPort<> &ui = port;
    Auctions &auctions = Auctions::of(site);

    Fixture()
    {
        state.UserID = QStringLiteral("bob");
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        state.HourFormat = 2;
        sandbox::ItemPages::install(site);
        sandbox::SignInPages::install(site);
        start({SiteHosts::Item, SiteHosts::SignIn, SiteHosts::Member, SiteHosts::Adult});
        exchange.setTimeoutMs(5000);
        exchange.setRetryDelayMs(50);
    }

    // Creates or changes an auction through the control command, as a test or the demo would.
    void auction(const QString &item, QJsonObject fields = {})
    {
        fields.insert(QStringLiteral("cmd"), QStringLiteral("auction"));
        fields.insert(QStringLiteral("item"), item);
        if (!fields.contains(QStringLiteral("endMs")))
            fields.insert(QStringLiteral("endMs"), double(runningEnd));
        QVERIFY(site.command(fields).value(QStringLiteral("ok")).toBool());
    }

    QList<Request> itemRequests() const { return site.requests(QStringLiteral("item"), sandbox::ItemPages::Path); }

    // The next item page request is answered 500: the fresh download fails, the program's own exchange asks
    // again.
    void failFreshDownloadOnce()
    {
        Knob k;
        k.host = QStringLiteral("item");
        k.status = 500;
        k.times = 1;
        site.addKnob(k);
    }

    QByteArray fileBytes(const QString &name) const
    {
        QFile f(paths.data(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList historyLines() const
    {
        QStringList out;
        for (const QByteArray &l : fileBytes(QStringLiteral("ItemHistory.txt")).split('\n'))
            if (!l.isEmpty())
                out.append(Win1252::toUnicode(l));
        return out;
    }
};

QJsonObject json(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}
} // namespace

class TestAddItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void addsEveryPageVariant_data();
    void addsEveryPageVariant();
    void freshDownloadFirstThenOwnExchange();
    void declaredCharsets_data();
    void declaredCharsets();
    void adultItems_data();
    void adultItems();
    void rejectedNumbers_data();
    void rejectedNumbers();
    void duplicateNumbers();
    void sameNumberAddedDuringTheWait();
    void failuresAddNothing_data();
    void failuresAddNothing();
    void fullListAddsNothing();
    void savedPageFailureStillSortsAndSaves();
    void itemShowsBeforeItsPageIsKept();
    void longTitleIsCut();
    void keepsListInEndOrder();
    void soundsCommentsAndGroupAdds();
    void busyFlagGivenBack();
    void debugDumps();
    void handOver_data();
    void handOver();
    void handOverDuplicateAndNoUser();

private:
    std::unique_ptr<Fixture> f;
};

void TestAddItem::initTestCase()
{
    qputenv("TZ", "America/New_York");
    tzset();
}

void TestAddItem::addsEveryPageVariant_data()
{
    QTest::addColumn<QJsonObject>("page");
    // Title, EndTime, CurBid, NumBids, MinBid, HighBidder, Seller, ShipCost
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("reserveFlag");

    const QString lamp = QStringLiteral("Brass Lamp & Shade");
    QTest::newRow("running with bids")
        << json({{"title", lamp}, {"price", "1234.56"}, {"bids", 12}, {"highBidder", "buyer_one"},
                 {"highBidderScore", 45}, {"shipCost", "15.00"}})
        << QStringList{lamp, runningEndText, "US 1,234.56", "12", "1,259.56", "buyer_one", defaultSeller, "US 15.00"}
        << 0;
    QTest::newRow("no bids")
        << json({{"title", "Clock"}, {"startPrice", "9.99"}, {"price", "9.99"}, {"bids", 0}})
        << QStringList{"Clock", runningEndText, "US 9.99", "0", "9.99", "(No Bids Yet)", defaultSeller, "US 5.00"} << 0;
    QTest::newRow("dutch")
        << json({{"title", "Pens"}, {"type", "dutch"}, {"quantity", 10}, {"price", "2.50"}, {"bids", 4}})
        << QStringList{"Pens", runningEndText, "US 2.50", "10", "2.75", "(Dutch Auction)", defaultSeller, "US 5.00"}
        << 0;
    QTest::newRow("buy it now with purchases")
        << json({{"title", "Cups"}, {"type", "bin"}, {"startPrice", "19.99"}, {"quantity", 20}, {"purchases", 3}})
        << QStringList{"Cups", runningEndText, "US 19.99", "20", "19.99", "(Buy It Now Auction)", defaultSeller,
                       "US 5.00"}
        << 0;
    QTest::newRow("ended, won")
        << json({{"title", "Vase"}, {"endMs", double(pastEnd)}, {"price", "45.00"}, {"bids", 7}, {"highBidder", "bob"}})
        << QStringList{"Vase", pastEndText, "US 45.00", "7", "", "bob", defaultSeller, "US 5.00"} << 0;
    QTest::newRow("foreign currency")
        << json({{"title", "Teapot"}, {"currency", "GBP"}, {"price", "10.00"}, {"bids", 2}, {"highBidder", "tea_fan"}})
        << QStringList{"Teapot", runningEndText, "GBP 10.00", "2", "10.50", "tea_fan", defaultSeller, "GBP 5.00"} << 0;
    QTest::newRow("NT$")
        << json({{"title", "Robot"}, {"currency", "NT"}, {"price", "1500"}, {"bids", 3}, {"highBidder", "toyfan"},
                 {"shipCost", "150"}})
        << QStringList{"Robot", runningEndText, "NT$ 1,500", "3", "1,525", "toyfan", defaultSeller, "NT$ 150"} << 0;
    QTest::newRow("reserve not met")
        << json({{"title", "Rug"}, {"price", "50.00"}, {"reserve", "100.00"}, {"bids", 2}, {"highBidder", "weaver"}})
        << QStringList{"Rug", runningEndText, "US 50.00", "2", "51.00", "weaver", defaultSeller, "US 5.00"} << 1;
    QTest::newRow("private high bidder")
        << json({{"title", "Coin"}, {"price", "3.00"}, {"bids", 1}, {"highBidder", "shy_one"}, {"privateFeedback", true}})
        << QStringList{"Coin", runningEndText, "US 3.00", "1", "3.25", "shy_one", defaultSeller, "US 5.00"} << 0;
    QTest::newRow("shipping only in the markup")
        << json({{"title", "Book"}, {"price", "8.00"}, {"bids", 1}, {"highBidder", "reader"}, {"shipping", "markup"},
                 {"shipCost", "7.25"}})
        << QStringList{"Book", runningEndText, "US 8.00", "1", "8.50", "reader", defaultSeller, "US 7.25"} << 0;
    QTest::newRow("shipping: see listing")
        << json({{"title", "Desk"}, {"price", "80.00"}, {"bids", 1}, {"highBidder", "clerk"}, {"shipping", "listing"}})
        << QStringList{"Desk", runningEndText, "US 80.00", "1", "81.00", "clerk", defaultSeller, "See Listing"} << 0;
    QTest::newRow("page over 32000 characters without markers")
        << json({{"title", "Quilt"}, {"longPage", true}, {"price", "25.00"}, {"bids", 1}, {"highBidder", "sewer"},
                 {"seller", "quilts"}, {"sellerScore", 7}, {"sellerRating", "100% Positive"}})
        << QStringList{"Quilt", runningEndText, "US 25.00", "1", "26.00", "sewer", "quilts (7)  Rating: 100% Positive",
                       "US 5.00"}
        << 0;
    // A seller's stock number and a colon of the title's own are the title's, not the site's form.
    const QString stock = QStringLiteral("Star Wars: Kenner Figure (Item #B1147)");
    QTest::newRow("title with a colon and (Item #...)")
        << json({{"title", stock}, {"price", "3.00"}, {"bids", 1}, {"highBidder", "fan"}})
        << QStringList{stock, runningEndText, "US 3.00", "1", "3.25", "fan", defaultSeller, "US 5.00"} << 0;
}

void TestAddItem::addsEveryPageVariant()
{
    QFETCH(QJsonObject, page);
    QFETCH(QStringList, expected);
    QFETCH(int, reserveFlag);
    const QString n = QStringLiteral("4512345678");
    f->auction(n, page);

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("  ") + n + QStringLiteral(" "))),
             AddOutcome::Added);
    QVERIFY(!f->state.Downloading);
    QCOMPARE(f->items.ItemCount(), 1);
    AuctionItem want;
    want.ItemNumber = n;
    want.Title = expected[0];
    want.EndTime = expected[1];
    want.CurBid = expected[2];
    want.NumBids = expected[3];
    want.MinBid = expected[4];
    want.HighBidder = expected[5];
    want.Seller = expected[6];
    want.ShipCost = expected[7];
    want.ReserveFlag = qint16(reserveFlag);
    want.Category = QStringLiteral("General");
    want.ItemUserID = QStringLiteral("bob");
    want.ChangeFlags = QStringLiteral("0");
    want.BidQty = QStringLiteral("1");
    want.NotifyFlags = QStringLiteral("0");
    const AuctionItem &got = f->items[1];
    QCOMPARE(got.Title, want.Title);
    QCOMPARE(got.EndTime, want.EndTime);
    QCOMPARE(got.CurBid, want.CurBid);
    QCOMPARE(got.NumBids, want.NumBids);
    QCOMPARE(got.MinBid, want.MinBid);
    QCOMPARE(got.HighBidder, want.HighBidder);
    QCOMPARE(got.Seller, want.Seller);
    QCOMPARE(got.ShipCost, want.ShipCost);
    QCOMPARE(got.ReserveFlag, want.ReserveFlag);
    QVERIFY(got == want); // every other field as a new item has it

    // Stored, backed up, written to the history, the page kept; the user told.
    const std::unique_ptr<ItemList> fresh = f->reloaded();
    QCOMPARE(fresh->ItemCount(), 1);
    QVERIFY((*fresh)[1] == want);
    QVERIFY(QFile::exists(f->items.backupFilePath()));
    QCOMPARE(f->historyLines(), QStringList{ItemHistory::line(ItemHistory::today(f->state), QStringLiteral("Added"), n,
                                                              want.Title)
                                            + QLatin1Char('\r')});
    const QByteArray saved = f->fileBytes(QStringLiteral("Saved Items/") + n + QStringLiteral(".html"));
    QVERIFY(saved.endsWith("</html>\r\n\r\n"));
    QVERIFY(saved.contains("Item number: " + n.toLatin1()));
    const QString added = QStringLiteral("Auction Item \"%1\" Added").arg(n);
    QCOMPARE(f->ui.status(), added);
    QCOMPARE(f->ui.balloons.constLast().text, added);
    QCOMPARE(f->ui.balloons.constLast().title, QStringLiteral("Quillon II"));
    QCOMPARE(f->ui.balloons.constLast().icon, 1);
    QCOMPARE(f->ui.balloons.constFirst().text, QStringLiteral("Downloading Item ") + n);
    QCOMPARE(f->reloads, 1);
    QCOMPARE(f->state.BalloonSecs, 3);
    // The page came by the fresh download: one request, no "Using HTTP Mode -".
    QCOMPARE(f->itemRequests().size(), 1);
    QVERIFY(!f->opLogLines().contains(QStringLiteral("Using HTTP Mode -")));
}

void TestAddItem::freshDownloadFirstThenOwnExchange()
{
    f->auction(QStringLiteral("1001"), json({{"bids", 1}, {"highBidder", "a"}}));
    f->auction(QStringLiteral("1002"), json({{"bids", 1}, {"highBidder", "b"}}));
    f->jar.Save_Cookies(QStringLiteral("HTTP/1.1 200 OK\r\nSet-Cookie: s=JAR\r\n\r\n"), QStringLiteral("bob"));

    // The fresh download fails once for each add; the program's own exchange brings the page.
    for (const QString &n : {QStringLiteral("1001"), QStringLiteral("1002")}) {
        f->failFreshDownloadOnce();
        QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(n)), AddOutcome::Added);
    }
    QCOMPARE(f->items.ItemCount(), 2);
    QCOMPARE(f->opLogLines().count(QStringLiteral("Using HTTP Mode -")), 1);

    const QList<Request> r = f->itemRequests();
    QCOMPARE(r.size(), 4);
    // The fresh download: its own user agent, no cache, none of the member's cookies.
    QCOMPARE(r[0].header("User-Agent"), ItemPageFetcher::FreshUserAgent);
    QCOMPARE(r[0].header("Cache-Control"), QByteArray("no-cache"));
    QVERIFY(!r[0].hasHeader("Cookie"));
    // The exchange: the member's cookies.
    QCOMPARE(r[1].header("User-Agent"), QByteArray("Mozilla/4.0"));
    QCOMPARE(r[1].header("Cookie"), QByteArray("s=JAR"));
    QCOMPARE(r[1].target, QByteArray("/ws/eBayISAPI.dll?ViewItem&item=1001"));
}

// A page is read in the charset its answer or its markup declares, on either road, and kept as it was
// read: Windows-1252 with "?" for what that lacks.
void TestAddItem::declaredCharsets_data()
{
    QTest::addColumn<QByteArray>("charset"); // the page's own
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("declaredInMarkup");
    QTest::addColumn<bool>("byExchange"); // the fresh download fails: the program's own exchange brings it
    QTest::newRow("UTF-8 in the answer") << QByteArray("UTF-8") << QByteArray("text/html; charset=utf-8") << false << false;
    QTest::newRow("ISO-8859-7 in the answer")
        << QByteArray("ISO-8859-7") << QByteArray("text/html; charset=ISO-8859-7") << false << false;
    QTest::newRow("UTF-8 in the markup") << QByteArray("UTF-8") << QByteArray("text/html") << true << false;
    QTest::newRow("ISO-8859-7, by the exchange")
        << QByteArray("ISO-8859-7") << QByteArray("text/html; charset=ISO-8859-7") << false << true;
}

void TestAddItem::declaredCharsets()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, declaredInMarkup);
    QFETCH(bool, byExchange);
    const QString n = QStringLiteral("5005");
    const QString title = QStringLiteral("\u039A\u03BB\u03B5\u03C8\u03CD\u03B4\u03C1\u03B1 Brass Lamp");
    f->auction(n, json({{"title", "TITLE"}, {"bids", 1}, {"highBidder", "a"}}));
    QString served;
    f->site.on(QStringLiteral("item"), "GET", QByteArray(sandbox::ItemPages::Path) + "&item=" + n.toLatin1(),
               [&](const Request &) -> std::optional<sandbox::Response> {
                   const sandbox::Auction *a = f->auctions.find(n);
                   served = QString::fromLatin1(sandbox::ItemPages::page(*a, f->auctions.nowMs()));
                   served.replace(QStringLiteral("TITLE"), title);
                   if (declaredInMarkup)
                       served.replace(QStringLiteral("<head>"), QStringLiteral("<head><meta http-equiv=\"Content-Type\" "
                                                                               "content=\"text/html; charset=")
                                                                    + QString::fromLatin1(charset) + QStringLiteral("\">"));
                   QStringEncoder encode(charset.constData());
                   sandbox::Response r;
                   r.body = encode.encode(served);
                   r.header("Content-Type", contentType);
                   return r;
               });
    QVERIFY(QStringEncoder(charset.constData()).isValid());
    if (byExchange)
        f->failFreshDownloadOnce();

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(n)), AddOutcome::Added);
    QCOMPARE(f->itemRequests().size(), byExchange ? 2 : 1);
    QCOMPARE(f->items[1].Title, title);
    QCOMPARE(f->items[1].EndTime, runningEndText);
    QCOMPARE(f->items[1].HighBidder, QStringLiteral("a"));
    QCOMPARE(f->fileBytes(QStringLiteral("Saved Items/5005.html")), Win1252::fromUnicode(served) + "\r\n");
}

void TestAddItem::adultItems_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("status");
    QTest::newRow("adult sign-in not allowed") << false << false << false
                                               << QStringLiteral("Adult Signin Required for this Item....");
    QTest::newRow("allowed, signed in") << true << false << true << QStringLiteral("Auction Item \"7001\" Added");
    QTest::newRow("allowed, sign-in refused") << true << true << false << QStringLiteral("Adult Signin Failed....");
}

void TestAddItem::adultItems()
{
    QFETCH(bool, allowed);
    QFETCH(bool, refuse);
    QFETCH(bool, added);
    QFETCH(QString, status);
    f->auction(QStringLiteral("7001"), json({{"title", "Grown-up Item"}, {"adult", true}, {"price", "12.00"},
                                             {"bids", 2}, {"highBidder", "x_fan"}}));
    if (allowed)
        f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AdultLogin"), QStringLiteral("1"));
    sandbox::Members::of(f->site).setRefuseSignIn(refuse);

    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("7001")));

    QCOMPARE(f->ui.status(), status);
    QCOMPARE(outcome, added ? AddOutcome::Added : AddOutcome::Failed);
    QVERIFY(!f->state.Downloading);
    QCOMPARE(f->items.ItemCount(), added ? 1 : 0);
    QCOMPARE(f->reloaded()->ItemCount(), added ? 1 : 0);
    QCOMPARE(f->historyLines().size(), added ? 1 : 0);
    QCOMPARE(QFile::exists(f->paths.data(QStringLiteral("Saved Items/7001.html"))), added);
    if (added) {
        QCOMPARE(f->items[1].Title, QStringLiteral("Grown-up Item"));
        QCOMPARE(f->items[1].CurBid, QStringLiteral("US 12.00"));
        QCOMPARE(f->items[1].HighBidder, QStringLiteral("x_fan"));
        // Fresh download, then the page again after the adult sign-in, with the session.
        const QList<Request> r = f->itemRequests();
        QCOMPARE(r.size(), 2);
        QVERIFY(r[1].header("Cookie").contains("s="));
    }
    QCOMPARE(f->opLogLines().contains(QStringLiteral("Adult Signin Initiated for bob")), allowed);
}

void TestAddItem::rejectedNumbers_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("letters") << QStringLiteral("12a4");
    QTest::newRow("sign") << QStringLiteral("-5");
    QTest::newRow("plus") << QStringLiteral("+12");
    QTest::newRow("exponent") << QStringLiteral("1e9");
    QTest::newRow("separator") << QStringLiteral("1,234");
    QTest::newRow("decimal point") << QStringLiteral("12.5");
    QTest::newRow("path") << QStringLiteral("../12");
    QTest::newRow("inner blank") << QStringLiteral("12 34");
    // Longer than any item number: refused before it reaches the site or the log.
    QTest::newRow("20 digits") << QStringLiteral("12345678901234567890");
    QTest::newRow("100,000 digits") << QString(100000, QLatin1Char('7'));
}

void TestAddItem::rejectedNumbers()
{
    QFETCH(QString, box);
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(box));
    QCOMPARE(f->ui.status(), QStringLiteral("Invalid Auction Item Number!"));
    QCOMPARE(f->ui.balloons.size(), 1);
    QCOMPARE(f->ui.balloons[0].title, QStringLiteral("Quillon II"));
    QCOMPARE(f->ui.balloons[0].icon, 3);
    QCOMPARE(f->ui.sounds, QStringList{QStringLiteral("Alertx1")});
    QCOMPARE(outcome, AddOutcome::Failed);
    QVERIFY(f->site.log().isEmpty());
    QCOMPARE(f->items.ItemCount(), 0);
    QVERIFY(f->opLogLines().join(QString()).size() < 1000);
}

void TestAddItem::duplicateNumbers()
{
    f->auction(QStringLiteral("4512345678"), json({{"bids", 1}, {"highBidder", "a"}}));
    QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("4512345678")));
    QCOMPARE(f->items.ItemCount(), 1);
    QVERIFY(f->items.flushSaves());
    const QByteArray file = f->fileBytes(QStringLiteral("Auction Items.dat"));
    f->ui.balloons.clear();

    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral(" 4512345678 ")));
    QCOMPARE(f->ui.status(), QStringLiteral("This item has already been added!"));
    QCOMPARE(f->ui.balloons.size(), 1);
    QCOMPARE(f->ui.balloons[0].title, QStringLiteral("Duplicate Item - 4512345678"));
    QCOMPARE(f->ui.balloons[0].text, QStringLiteral("This item has already been added!"));
    QCOMPARE(outcome, AddOutcome::Failed);
    QCOMPARE(f->items.ItemCount(), 1);
    QVERIFY(f->items.flushSaves());
    QCOMPARE(f->fileBytes(QStringLiteral("Auction Items.dat")), file);
    QCOMPARE(f->historyLines().size(), 1);
    QCOMPARE(f->itemRequests().size(), 1);

    // Items of another member count too: a number is listed once.
    f->state.UserID = QStringLiteral("carol");
    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("4512345678"))), AddOutcome::Failed);
    QCOMPARE(f->items.ItemCount(), 1);
}

// A second add of the same number that finishes while the first one still waits for its page: the
// first finds the number listed when its page comes in and adds nothing.
void TestAddItem::sameNumberAddedDuringTheWait()
{
    f->auction(QStringLiteral("5005"), json({{"bids", 1}, {"highBidder", "a"}}));
    Knob slow;
    slow.host = QStringLiteral("item");
    slow.delayMs = 400;
    slow.times = 1;
    f->site.addKnob(slow);
    bool nestedRan = false;
    AddOutcome nestedOutcome = AddOutcome::NotRun;
    QTimer::singleShot(100, [&] {
        nestedOutcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("5005")));
        nestedRan = true;
    });
    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("5005")));
    QVERIFY(nestedRan);
    QCOMPARE(nestedOutcome, AddOutcome::Added);
    QCOMPARE(outcome, AddOutcome::Failed);
    QCOMPARE(f->ui.status(), QStringLiteral("This item has already been added!"));
    QCOMPARE(f->items.ItemCount(), 1);
    QCOMPARE(f->reloaded()->ItemCount(), 1);
    QCOMPARE(f->historyLines().size(), 1);
}

void TestAddItem::failuresAddNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("balloonTitle");
    QTest::newRow("no page") << QStringLiteral("drop") << QStringLiteral("Error! Item Download Failed!")
                             << QStringLiteral("Error! Item Download Failed. - 6006") << QString();
    QTest::newRow("unknown item") << QStringLiteral("unknown")
                                  << QStringLiteral("Error! Failed To Retrieve Ending Date or Title")
                                  << QStringLiteral("Error! Failed To Retrieve Ending Date or Title - 6006")
                                  << QStringLiteral("Invalid Item - 6006");
    QTest::newRow("no member") << QStringLiteral("nouser") << QStringLiteral("No User is Selected! Can not Add Item!")
                               << QString() << QString();
    // Hostile pages: larger than the size cap, or trickling past the deadline, on both roads.
    QTest::newRow("page over the size cap") << QStringLiteral("big") << QStringLiteral("Error! Item Download Failed!")
                                            << QStringLiteral("Item Page Download Failed - Page Larger Than 30000 Bytes")
                                            << QString();
    QTest::newRow("page past the deadline") << QStringLiteral("trickle") << QStringLiteral("Error! Item Download Failed!")
                                            << QStringLiteral("Item Page Download Failed - No Complete Page Within 1 Seconds")
                                            << QString();
}

void TestAddItem::failuresAddNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, status);
    QFETCH(QString, logLine);
    QFETCH(QString, balloonTitle);
    if (failure != QLatin1String("unknown"))
        f->auction(QStringLiteral("6006"), json({{"bids", 1}, {"highBidder", "a"}, {"longPage", failure == QLatin1String("big")}}));
    if (failure == QLatin1String("big"))
        f->settings.setValue(QStringLiteral("Options"), QStringLiteral("MaxPageBytes"), QStringLiteral("30000"));
    if (failure == QLatin1String("trickle")) {
        f->settings.setValue(QStringLiteral("Options"), QStringLiteral("ExchangeDeadlineSecs"), QStringLiteral("1"));
        f->exchange.setTimeoutMs(60000);
        f->site.addKnob(Knob::fromJson({{"host", "item"}, {"stallAfter", 500}, {"stallMs", 30000}}));
    }
    if (failure == QLatin1String("drop")) {
        Knob k;
        k.host = QStringLiteral("item");
        k.drop = sandbox::Response::Drop::Close;
        f->site.addKnob(k);
    }
    if (failure == QLatin1String("nouser"))
        f->state.UserID.clear();
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
    f->settings.setValue(QStringLiteral("Sounds"), QStringLiteral("Alert"), QStringLiteral("Buzz"));

    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("6006")));

    QCOMPARE(f->ui.status(), status);
    QVERIFY(!f->state.Downloading);
    QCOMPARE(f->items.ItemCount(), 0);
    QVERIFY(f->items.flushSaves());
    QVERIFY(!QFile::exists(f->items.itemFilePath()));
    QVERIFY(!QFile::exists(ItemHistory::path(f->state)));
    QVERIFY(!QFile::exists(f->paths.data(QStringLiteral("Saved Items/6006.html"))));
    if (failure == QLatin1String("nouser")) {
        QCOMPARE(outcome, AddOutcome::NotRun);
        QVERIFY(f->ui.sounds.isEmpty());
        QVERIFY(f->site.log().isEmpty());
        return;
    }
    QCOMPARE(outcome, AddOutcome::Failed);
    QCOMPARE(f->ui.sounds, QStringList{QStringLiteral("Buzzx1")});
    QVERIFY2(f->opLogLines().contains(logLine), qPrintable(f->opLogLines().join(QLatin1Char('|'))));
    if (failure == QLatin1String("big") || failure == QLatin1String("trickle")) {
        // The direct download, then the program's own exchange: each asked once and cut at its limit.
        QCOMPARE(f->itemRequests().size(), 2);
        const QString why = failure == QLatin1String("big") ? QStringLiteral("Http Request Failed - Page Larger Than 30000 Bytes - ")
                                                            : QStringLiteral("Http Request Failed - No Complete Answer Within 1 Seconds - ");
        QVERIFY(f->opLogLines().contains(why + f->site.hostPort(QStringLiteral("item"))));
    }
    if (!balloonTitle.isEmpty()) {
        QCOMPARE(f->ui.balloons.constLast().title, balloonTitle);
        QCOMPARE(f->ui.balloons.constLast().text, status);
        QCOMPARE(f->ui.balloons.constLast().icon, 3);
    }
}

void TestAddItem::fullListAddsNothing()
{
    AuctionItem filler;
    filler.EndTime = runningEndText;
    for (int i = 1; i <= ItemList::MaxItems; ++i) {
        filler.ItemNumber = QString::number(i);
        QVERIFY(f->items.append(filler));
    }
    f->auction(QStringLiteral("9999999"), json({{"bids", 1}, {"highBidder", "a"}}));
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));

    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("9999999")));

    QCOMPARE(f->ui.status(), QStringLiteral("Add Item Error # 6 - Parsing Error On Item 9999999"));
    // Like every other failed add, it sounds the alert.
    QCOMPARE(f->ui.sounds, QStringList{QStringLiteral("Alertx1")});
    QVERIFY(f->opLogLines().contains(QStringLiteral("Parsing Error On Item 9999999")));
    QCOMPARE(outcome, AddOutcome::Failed);
    QVERIFY(!f->state.Downloading);
    QCOMPARE(f->items.ItemCount(), ItemList::MaxItems);
    QCOMPARE(f->items.indexOf(QStringLiteral("9999999")), 0);
    QVERIFY(!QFile::exists(ItemHistory::path(f->state)));
}

// A page that cannot be kept does not stop the add: the item is listed, sorted and saved.
void TestAddItem::savedPageFailureStillSortsAndSaves()
{
    QFile blocker(f->paths.data(QStringLiteral("Saved Items")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f->auction(QStringLiteral("3003"), json({{"bids", 1}, {"highBidder", "a"}}));

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("3003"))), AddOutcome::Added);
    QVERIFY(f->opLogLines().contains(QStringLiteral("Error! Item Page Not Saved - 3003")));
    QCOMPARE(f->reloaded()->ItemCount(), 1);
    QCOMPARE(f->historyLines().size(), 1);
}

// The page's copy is written last, aside: the grid is told of the item before that write starts, so a
// slow disk never keeps an added item out of the window.
void TestAddItem::itemShowsBeforeItsPageIsKept()
{
    f->auction(QStringLiteral("3005"));
    const QString saved = f->paths.data(QStringLiteral("Saved Items/3005.html"));
    QList<bool> keptWhenShown;
    connect(&f->items, &ItemList::changed, this, [&] { keptWhenShown.append(QFile::exists(saved)); });

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("3005"))), AddOutcome::Added);
    QCOMPARE(keptWhenShown, QList<bool>{false});
    QVERIFY(QFile::exists(saved));
}

// A broken page's title of 1 MB: the record, the item file and the history take it cut, and the log
// says so once, not again when the same page is read into the record once more.
void TestAddItem::longTitleIsCut()
{
    const QString title = QStringLiteral("Brass-Lamp ").repeated(100000).trimmed();
    const QString cut = title.left(MaxTitleLength);
    f->auction(QStringLiteral("3004"), json({{"title", title}, {"bids", 1}, {"highBidder", "a"}}));

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("3004"))), AddOutcome::Added);
    QCOMPARE(f->items[1].Title, cut);
    QCOMPARE(f->reloaded()->operator[](1).Title, cut);
    QCOMPARE(f->historyLines(),
             QStringList{ItemHistory::line(ItemHistory::today(f->state), QStringLiteral("Added"), QStringLiteral("3004"), cut)
                         + QLatin1Char('\r')});
    const QString logLine = QStringLiteral("Item 3004 Title Of %1 Characters Cut To %2").arg(title.size()).arg(MaxTitleLength);
    QCOMPARE(f->opLogLines().count(logLine), 1);

    ParseResults again;
    again.ItemTitle = cut;
    again.titleCutFrom = title.size();
    copyReadings(f->state, again, ItemReadings::Refreshed, f->items[1]);
    QCOMPARE(f->opLogLines().count(logLine), 1);
}

void TestAddItem::keepsListInEndOrder()
{
    const qint64 hour = 3600 * 1000;
    f->auction(QStringLiteral("300"), json({{"endMs", double(runningEnd + 3 * hour)}}));
    f->auction(QStringLiteral("100"), json({{"endMs", double(runningEnd + hour)}}));
    f->auction(QStringLiteral("200"), json({{"endMs", double(runningEnd + 2 * hour)}}));
    f->auction(QStringLiteral("50"), json({{"endMs", double(pastEnd)}}));
    for (const char *n : {"300", "100", "200", "50"})
        QCoro::waitFor(f->adder.Add_Auction_Item(QString::fromLatin1(n)));

    const QStringList order{"50", "100", "200", "300"};
    QStringList inMemory, onDisk;
    const std::unique_ptr<ItemList> fresh = f->reloaded();
    for (int i = 1; i <= 4; ++i) {
        inMemory.append(f->items[i].ItemNumber);
        onDisk.append((*fresh)[i].ItemNumber);
    }
    QCOMPARE(inMemory, order);
    QCOMPARE(onDisk, order);
}

void TestAddItem::soundsCommentsAndGroupAdds()
{
    f->auction(QStringLiteral("801"));
    f->auction(QStringLiteral("802"));
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AutoComment"), QStringLiteral("1"));
    f->settings.setValue(QStringLiteral("Sounds"), QStringLiteral("DLComplete"), QStringLiteral("Tada"));

    QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("801")));
    QCOMPARE(f->ui.sounds, QStringList{QStringLiteral("Tadax1")});
    QCOMPARE(f->ui.comments, QStringList{QStringLiteral("801")});

    // During a group add: shorter progress text, no progress balloon, no comment window.
    f->state.AddingItems = true;
    f->ui.balloons.clear();
    QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("802")));
    QVERIFY(f->ui.statuses.contains(QStringLiteral("Downloading Group Item 802")));
    QCOMPARE(f->ui.balloons.size(), 1);
    QCOMPARE(f->ui.balloons[0].text, QStringLiteral("Auction Item \"802\" Added"));
    QCOMPARE(f->ui.comments, QStringList{QStringLiteral("801")});
    QCOMPARE(f->items.ItemCount(), 2);
}

// Work that had set Downloading before an add (and may still wait for its own answer) keeps it set.
void TestAddItem::busyFlagGivenBack()
{
    f->auction(QStringLiteral("811"));
    f->state.Downloading = true;
    bool duringFetch = false;
    QTimer::singleShot(0, [&] { duringFetch = f->state.Downloading; });
    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("811"))), AddOutcome::Added);
    QVERIFY(duringFetch);
    QVERIFY(f->state.Downloading);
    // An unknown item fails after the fetch.
    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("812"))), AddOutcome::Failed);
    QVERIFY(f->state.Downloading);

    f->state.Downloading = false;
    QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("813")));
    QVERIFY(!f->state.Downloading);
}

void TestAddItem::debugDumps()
{
    f->auction(QStringLiteral("901"), json({{"title", "Dumped"}}));
    QVERIFY(QDir().mkpath(f->paths.data(QStringLiteral("Debug"))));
    f->settings.setValue(QStringLiteral("Debug"), QStringLiteral("AddItemPage"), QStringLiteral("True"));
    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("901"))), AddOutcome::Added);
    QVERIFY(!QFile::exists(f->paths.data(QStringLiteral("Debug/HTMLAddItem.txt")))); // debug mode is off

    f->state.DebugMode = true;
    f->auction(QStringLiteral("902"), json({{"title", "Dumped"}}));
    QCoro::waitFor(f->adder.Add_Auction_Item(QStringLiteral("902")));
    QVERIFY(f->fileBytes(QStringLiteral("Debug/HTMLAddItem.txt")).contains("<title>eBay: Dumped (item 902"));
    const QByteArray text = f->fileBytes(QStringLiteral("Debug/TEXTAddItem.txt"));
    QVERIFY(text.contains("Listed in category: Collectibles > Sandbox\r\n\r\nDumped Item number: 902"));
}

void TestAddItem::handOver_data()
{
    const QString head = QStringLiteral("QLAUCDOC-N<title>eBay: Brass Lamp (item 4512345678 end time Jan-15-30 "
                                        "18:30:00 PST)</title>\r\n");
    const QString body = QStringLiteral("Listed in category: Lamps\r\n\r\nBrass Lamp Item number: 4512 3456 78\r\n"
                                        "Current bid: US $12.50\r\nEnd time: Jan-15-30 18:30:00 PST\r\n"
                                        "History: 3 bids\r\nHigh bidder: alice ( 12 )\r\n"
                                        "Seller: lampseller ( 1 234 )\r\nFeedback: 99.5% Positive\r\n"
                                        "Shipping costs: US $5.00\r\n");
    // A page of the site's item host ({host} and {port} are the started site's).
    const QString itemPage = QStringLiteral("http://{host}:{port}/ws/eBayISAPI.dll?ViewItem&item=4512345678");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");    // the page's address, as the browser names it
    QTest::addColumn<QString>("number");     // the number the add went for ("" = none)
    QTest::addColumn<bool>("downloaded");    // through the site
    QTest::addColumn<QString>("status");

    QTest::newRow("number, end and title in the text") << head + body << itemPage << QStringLiteral("4512345678") << false
                                                       << QStringLiteral("Auction Item \"4512345678\" Added");
    QString noEnd = head + body;
    noEnd.replace(QStringLiteral("PST"), QStringLiteral("XYZ"));
    QTest::newRow("number but no end time") << noEnd << itemPage << QStringLiteral("4512345678") << true
                                            << QStringLiteral("Auction Item \"4512345678\" Added");
    QString noNumber = head + body;
    noNumber.replace(QStringLiteral("Item number: 4512 3456 78"), QString());
    noNumber.replace(QStringLiteral("PST"), QStringLiteral("XYZ"));
    QTest::newRow("number from the title") << noNumber << itemPage << QStringLiteral("4512345678") << true
                                           << QStringLiteral("Auction Item \"4512345678\" Added");
    QString setOf = noNumber;
    setOf.replace(QStringLiteral("Brass Lamp (item"), QStringLiteral("Brass Lamp (set of 2) (item"));
    QTest::newRow("earlier short digit run joins the number")
        << setOf << itemPage << QStringLiteral("24512345678") << true
        << QStringLiteral("Error! Failed To Retrieve Ending Date or Title");
    QString empty = QStringLiteral("QLAUCDOC-M<title>Some page</title>\r\nItem Number: none here\r\n");
    QTest::newRow("no digits after the marker, none in the title")
        << empty << itemPage << QString() << false << QStringLiteral("Not Valid Item Page, Can't Add Item");
    QTest::newRow("title too short") << QStringLiteral("QLAUCDOC-N<title>Lamp (item 1234567)</title>\r\n") << itemPage << QString()
                                     << false << QStringLiteral("Not Valid Item Page, Can't Add Item");

    // A page that only reads like the item's: its own title, seller and price are not taken; the item
    // is added by its number from the site's page.
    QString forged = head + body;
    forged.replace(QStringLiteral("Brass Lamp"), QStringLiteral("<script>alert(1)</script>"));
    forged.replace(QStringLiteral("lampseller"), QStringLiteral("madeup"));
    forged.replace(QStringLiteral("12.50"), QStringLiteral("1.00"));
    const QString added = QStringLiteral("Auction Item \"4512345678\" Added");
    QTest::newRow("another site's page") << forged << QStringLiteral("https://evil.example/phish")
                                         << QStringLiteral("4512345678") << true << added;
    QTest::newRow("no address (the clipboard)") << forged << QString() << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host, other scheme")
        << forged << QStringLiteral("https://{host}:{port}/ws/eBayISAPI.dll?ViewItem&item=4512345678")
        << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host, other port") << forged << QStringLiteral("http://{host}:1/ws/eBayISAPI.dll?ViewItem&item=4512345678")
                                           << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host inside another host") << forged << QStringLiteral("http://{host}.evil.example:{port}/")
                                                   << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host as user name") << forged << QStringLiteral("http://{host}:{port}@evil.example/")
                                            << QStringLiteral("4512345678") << true << added;
    // The item host's other pages carry text of the user's or anyone's choosing (a search, a sign-in
    // page's return address): only the page of that very item is read.
    QTest::newRow("item host's sign-in page")
        << forged << QStringLiteral("http://{host}:{port}/ws/eBayISAPI.dll?SignIn&item=4512345678")
        << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host's search page")
        << forged << QStringLiteral("http://{host}:{port}/ws/search/AdvSearch?item=4512345678")
        << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host, another item's page")
        << forged << QStringLiteral("http://{host}:{port}/ws/eBayISAPI.dll?ViewItem&item=4599999999")
        << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host, a longer number's page")
        << forged << QStringLiteral("http://{host}:{port}/ws/eBayISAPI.dll?ViewItem&item=45123456789")
        << QStringLiteral("4512345678") << true << added;
    QTest::newRow("item host, item page with more after it")
        << forged << QStringLiteral("http://{host}:{port}/ws/eBayISAPI.dll?ViewItem&item=4512345678&SignIn")
        << QStringLiteral("4512345678") << true << added;
    QString notListed = forged;
    notListed.replace(QStringLiteral("4512 3456 78"), QStringLiteral("424242424242"));
    QTest::newRow("another site's page, no such item")
        << notListed << QStringLiteral("https://evil.example/phish") << QStringLiteral("424242424242") << true
        << QStringLiteral("Error! Failed To Retrieve Ending Date or Title");
    QString tooLong = head + body;
    tooLong.replace(QStringLiteral("4512 3456 78"), QString(100000, QLatin1Char('4')));
    QTest::newRow("number of 100,000 digits on the item host")
        << tooLong << itemPage << QString() << false << QStringLiteral("Invalid Auction Item Number!");
}

void TestAddItem::handOver()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, number);
    QFETCH(bool, downloaded);
    QFETCH(QString, status);
    f->auction(QStringLiteral("4512345678"), json({{"title", "Brass Lamp"}, {"price", "12.50"}, {"bids", 3},
                                                   {"highBidder", "alice"}, {"highBidderScore", 12}}));

    const QUrl site(f->site.url(QStringLiteral("item")));
    address.replace(QStringLiteral("{host}"), site.host()).replace(QStringLiteral("{port}"), QString::number(site.port()));
    const AddOutcome outcome = QCoro::waitFor(f->adder.Add_Auction_Item_Direct(text, address));

    QCOMPARE(f->ui.status(), status);
    QCOMPARE(f->ui.numBox, number);
    QCOMPARE(f->itemRequests().size(), downloaded ? 1 : 0);
    if (downloaded)
        QCOMPARE(f->itemRequests()[0].param("item"), number.toLatin1());
    QVERIFY(!f->state.Downloading);
    const bool added = status.startsWith(QLatin1String("Auction Item"));
    QCOMPARE(f->items.ItemCount(), added ? 1 : 0);
    QCOMPARE(f->reloaded()->ItemCount(), added ? 1 : 0);
    QCOMPARE(outcome, added ? AddOutcome::Added : AddOutcome::Failed);
    if (!added)
        return;
    const AuctionItem &got = f->items[1];
    QCOMPARE(got.ItemNumber, QStringLiteral("4512345678"));
    QCOMPARE(got.Title, QStringLiteral("Brass Lamp"));
    QCOMPARE(got.EndTime, runningEndText);
    QCOMPARE(got.CurBid, QStringLiteral("US 12.50"));
    QCOMPARE(got.NumBids, QStringLiteral("3"));
    QCOMPARE(got.HighBidder, QStringLiteral("alice"));
    QCOMPARE(got.Category, QStringLiteral("General"));
    QCOMPARE(got.ItemUserID, QStringLiteral("bob"));
    QCOMPARE(got.BidQty, QStringLiteral("1"));
    const QByteArray saved = f->fileBytes(QStringLiteral("Saved Items/4512345678.html"));
    if (downloaded)
        QVERIFY(saved.startsWith("<html><head><title>eBay: Brass Lamp"));
    else
        QCOMPARE(saved, Win1252::fromUnicode(text) + "\r\n");
    QCOMPARE(f->state.BalloonSecs, 3);
    QCOMPARE(f->reloads, 1);
}

void TestAddItem::handOverDuplicateAndNoUser()
{
    const QString text = QStringLiteral("QLAUCDOC-N<title>x</title>\r\nItem number: 77 88\r\n");
    AuctionItem listed;
    listed.ItemNumber = QStringLiteral("7788");
    QVERIFY(f->items.append(listed));
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("True"));

    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item_Direct(text, QString())), AddOutcome::Failed);
    QCOMPARE(f->ui.status(), QStringLiteral("This item has already been added!"));
    QCOMPARE(f->ui.balloons.constLast().title, QStringLiteral("Duplicate Item - 7788"));
    QCOMPARE(f->ui.sounds, QStringList{QStringLiteral("Alertx1")});
    QCOMPARE(f->items.ItemCount(), 1);

    f->state.UserID.clear();
    f->ui.balloons.clear();
    QCOMPARE(QCoro::waitFor(f->adder.Add_Auction_Item_Direct(text, QString())), AddOutcome::NotRun);
    QCOMPARE(f->ui.status(), QStringLiteral("No User is Selected! Can not Add Item!"));
    QCOMPARE(f->ui.balloons.size(), 1);
    QCOMPARE(f->ui.balloons[0].title, QStringLiteral("Quillon II"));
    QCOMPARE(f->ui.balloons[0].icon, 3);
    QVERIFY(f->site.log().isEmpty());
}

QTEST_GUILESS_MAIN(TestAddItem)
#include "tst_additem.moc"

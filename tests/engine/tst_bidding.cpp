/*
 * Tests the bid engine from end to end against a simulated auction site. init gives each test a
 * fresh Fixture: a program home, an item list and a site that all know member bob, plus one
 * pending snipe. Validation (Validate_Bid) signs in and fetches the bid form, then leaves a key
 * and uiid on the record. Placement sends them back with the password, either through Place_Bid or
 * by arming a bid on the bid thread and firing it. The answer becomes an outcome, a status text, a
 * log line and a saved page. Site knobs and commands delay, drop or swap answers to test sign-in
 * repair, timeouts, cancels and list changes during a wait; GetInputValue, readAnswer and the
 * site's proxy-bidding rules are also tested on their own.
 */
#include "support/SiteProfile.h"
#include "support/WithItems.h"
#include "support/StoredItem.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "core/PageReaders.h"
#include "common/Wait.h"
#include "engine/BidPlacement.h"
#include "engine/SnipeFields.h"
#include "engine/BidValidation.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SiteHosts.h"
#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/Members.h"
#include "sandbox/ProxyBidding.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>

using sandbox::Auction;
using sandbox::Auctions;
using sandbox::BidResult;
using sandbox::Members;
using sandbox::Request;
using sandbox::Response;
using sandbox::Site;
using VOutcome = ValidationResult::Outcome;
using POutcome = PlacementResult::Outcome;

namespace {
// Item numbers and the member used throughout; the fixture creates kItem's auction, and kOther's
// auction exists only where a test adds it.
const QString kItem = QStringLiteral("4512345678");
const QString kOther = QStringLiteral("4598765432");
const QString kBob = QStringLiteral("bob");
// Every sign-in, validation and placement request goes to this path; knobs and bidRequests match
// on it, so a request elsewhere is neither slowed nor counted.
const QByteArray kPath = "/ws/eBayISAPI.dll";

// What the grid and the open bid set-up dialog are told of a validation.
struct View
{
    // Row index from each validated signal, in the order the signals came.
    QList<int> painted;
    // One entry per bid-form signal: "validated", or "not validated " followed by the minimum bid
    // string the signal carried.
    QStringList dialog;

    // The validation is the context object of each connection, and the lambdas capture this, so
    // every signal appends to this View's lists.
    explicit View(BidValidation &validation)
    {
        QObject::connect(&validation, &BidValidation::validated, &validation,
                         [this](int index) { painted.append(index); });
        QObject::connect(&validation, &BidValidation::bidFormValidated, &validation,
                         [this](double) { dialog.append(QStringLiteral("validated")); });
        QObject::connect(&validation, &BidValidation::bidFormNotValidated, &validation,
                         [this](double, const QString &minBid) { dialog.append(QStringLiteral("not validated ") + minBid); });
    }
};

// A program home in a temporary folder talking to the simulated site, member "bob" known to both,
// and the item list holding one pending snipe of bob's on an auction that ends in an hour.
struct Fixture : WithItems<SiteProfile<ManualClock>>
{
    // Another name for the recording port the profile holds; status(), statuses, sounds and
    // whileStatus are read and set through it.
    RecordingPort<> &hooks = port;
    // Members are built in declaration order and each of these is built from the ones above it, so
    // moving signIn or remaining below validation or placement would hand them objects not yet
    // built.
    SignIn signIn{state, exchange, port};
    RemainingTime remaining{state, items};
    BidValidation validation{state, items, remaining, exchange, signIn};
    BidPlacement placement{state, items, exchange, signIn, remaining};
    // Handles on the site's member and auction tables, used to refuse sign-ins, end sessions and
    // change an auction's state.
    Members &members = Members::of(site);
    Auctions &auctions = Auctions::of(site);

    // Holds &, a blank, = and %, each of which needs escaping in a form body: placementFields
    // expects it sent as Secr3t%26Pa+ss%3D%25.
    static QString password() { return QStringLiteral("Secr3t&Pa ss=%"); }

    // The profile's manual clock starts at a fixed UTC moment, so every run sees the same times.
    Fixture()
        : WithItems(QDateTime(QDate(2005, 3, 12), QTime(18, 30, 15), Qt::UTC).toMSecsSinceEpoch())
    {
        // A short delay between an exchange's retries, so a try that got no answer is repeated
        // well within the tests' waits.
        exchange.setRetryDelayMs(50);
        // Serves the sign-in and bid pages on the site; bob is then added with password(), so the
        // engine's sign-in is accepted.
        sandbox::SignInPages::install(site);
        sandbox::BidPages::install(site);
        start();
        addMember(kBob, password());

        addAuction(kItem);
        // The item list is loaded from the home first; addItem then appends bob's pending snipe on
        // kItem with a bid of 1,234.50.
        items.Load_Auction_Items();
        addItem(kItem, QStringLiteral("1,234.50"));
    }

    // endsInMs counts from the auction clock's now and defaults to one hour (3600 × 1000 ms).
    Auction &addAuction(const QString &n, qint64 endsInMs = 3600 * 1000)
    {
        Auction a;
        a.item = n;
        a.endMs = auctions.nowMs() + endsInMs;
        // Both prices start at 100; proxyBidding shows a first bid with no reserve leaves the
        // price at this opening 100.
        a.startPrice = a.price = 100;
        auctions.set(a);
        // set() is given the local a, so the reference returned is the stored auction found again,
        // not a, which dies on return.
        return *auctions.find(n);
    }
    void addItem(const QString &n, const QString &myBid, const QString &member = kBob)
    {
        AuctionItem r;
        r.ItemNumber = n;
        r.Title = QStringLiteral("Sandbox item");
        r.ItemUserID = member;
        r.MyBid = myBid;
        r.BidQty = QStringLiteral("1");
        // Fifteen seconds of bid lead: a successful validation keeps it, while a failure or a
        // placement sets it to 0.
        r.BidSecs = 15;
        r.BidStatus = SnipeStatus::BidPending;
        items.append(r);
    }
    // Looks the record up by number on each call, so it follows the record when rows ahead of it
    // are removed.
    AuctionItem &item(const QString &n = kItem) { return items[items.indexOf(n)]; }
    // The record as written in the item file, to check that a change was kept on disk and not only
    // made in memory.
    AuctionItem stored(const QString &n = kItem) { return WithItems::stored(n); }
    // Sends a JSON command to the site and checks that it answered ok; tests use this to swap bid
    // pages, change sign-in answers and enter other members' bids.
    void command(const QJsonObject &cmd) { QVERIFY(site.command(cmd).value(QLatin1String("ok")).toBool()); }
    // Adds a knob on requests with this method to the bid host under kPath: delayMs holds the
    // answer back and drop resets or closes the connection. The "stalls" row uses stallAfter 0
    // with no drop; stallAfter and times are passed through and are -1 unless given.
    void knob(const QByteArray &method, int delayMs, Response::Drop drop = Response::Drop::None, int stallAfter = -1,
              int times = -1)
    {
        sandbox::Knob k;
        k.host = QStringLiteral("bid");
        k.method = method;
        k.pathPrefix = kPath;
        k.delayMs = delayMs;
        k.drop = drop;
        k.stallAfter = stallAfter;
        k.times = times;
        site.addKnob(k);
    }
    QByteArray opLogBytes() const
    {
        // Raw bytes of the operation log, read again on each call so the password checks see
        // everything written so far; empty if the file can't be opened.
        QFile f(opLog.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Both the validation and the placement requests match here, so counts include the validation
    // unless the log was cleared after it.
    QList<Request> bidRequests() const { return site.requests(QStringLiteral("bid"), kPath); }
    // "METHOD host path" of each request the site saw (queries left out).
    QStringList requestLines() const
    {
        // path() leaves the query out, so these rows compare methods, hosts and order, not form
        // contents.
        QStringList out;
        for (const Request &r : site.log())
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.host + QLatin1Char(' ')
                       + QString::fromLatin1(r.path()));
        return out;
    }
    QByteArray savedAnswer(const QString &n = kItem) const
    {
        // The answer page is kept as Saved Items/<item>BR.html under the data folder; "<missing>"
        // is returned when there is no such file, and no saved answer equals it.
        QFile f(paths.data(QStringLiteral("Saved Items/")) + n + QStringLiteral("BR.html"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    int credentialRequests() const
    {
        // Only POSTs to the sign-in host carry credentials; the GET that fetches the sign-in page
        // is not counted.
        int n = 0;
        for (const Request &r : site.requests(QStringLiteral("signin")))
            n += r.method == "POST" ? 1 : 0;
        return n;
    }

    // waitFor runs the coroutine to its end in a nested event loop, so timers a test sets up fire
    // while validation or placement is waiting.
    ValidationResult validate(const QString &n = kItem) { return QCoro::waitFor(validation.Validate_Bid(n, kBob)); }
    PlacementResult place(const QString &n = kItem) { return QCoro::waitFor(placement.Place_Bid(n, kBob)); }
};
} // namespace

// Each private slot is a test function; a *_data slot fills the rows that the slot of the same
// name is run with, once per row.
class TestBidding : public QObject
{
    Q_OBJECT
private slots:
    // A fresh fixture for each test function and each data row, so site knobs, commands and item
    // changes never carry over.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void validationFields();
    void hiddenInputs_data();
    void hiddenInputs();
    void inputValue_data();
    void inputValue();
    void validationFails_data();
    void validationFails();
    void failureShownInOpenDialog();
    void signInRepair_data();
    void signInRepair();
    void adultLogin_data();
    void adultLogin();
    void placementFields();
    void placementBuiltAhead_data();
    void placementBuiltAhead();
    void armedPlacement_data();
    void armedPlacement();
    void armedBidGoesWithThePasswordAsItStands_data();
    void armedBidGoesWithThePasswordAsItStands();
    void armedForTheMomentItself();
    void cancelAfterTheBidWent();
    void placementOutcomes_data();
    void placementOutcomes();
    void signInPageInAnyForm_data();
    void signInPageInAnyForm();
    void placementWithoutAnswer_data();
    void placementWithoutAnswer();
    void refreshCancelLeavesPlacement();
    void listChangesDuringWait_data();
    void listChangesDuringWait();
    void closedDuringValidation();
    void answerReader_data();
    void answerReader();
    void proxyBidding_data();
    void proxyBidding();

private:
    std::unique_ptr<Fixture> f;
};

void TestBidding::validationFields()
{
    // Validation signs bob in by itself: the site logs a GET and a POST to the sign-in host before
    // the single form POST to the bid host.
    const ValidationResult r = f->validate();
    QCOMPARE(r.outcome, VOutcome::Validated);

    // Sign-in first, then the form on the bid host, in the address and again as the body.
    QCOMPARE(f->requestLines(), (QStringList{QStringLiteral("GET signin /ws/eBayISAPI.dll"),
                                             QStringLiteral("POST signin /ws/eBayISAPI.dll"),
                                             QStringLiteral("POST bid /ws/eBayISAPI.dll")}));
    const Request v = f->bidRequests().constLast();
    // The validation form carries the bid as typed (1,234.50, comma and dot not escaped), an empty
    // offerToken and quantity 1, and the same bytes go in the query and the body.
    const QByteArray form = "?MfcISAPICommand=MakeBid&co_partnerid=&item=4512345678&fb=1&user=bob&offerToken="
                            "&maxbid=1,234.50&quant=1";
    QCOMPARE(v.target, kPath + form);
    QCOMPARE(v.body, form);
    // The session the sign-in opened goes with the request.
    QCOMPARE(Members::of(f->site).memberForCookies(v), std::optional<QString>(kBob));

    // The record now holds the key and uiid from the answer, marked by the site's K and U
    // prefixes, and keeps its 15 s lead.
    AuctionItem &item = f->item();
    QCOMPARE(item.BidStatus, SnipeStatus::BidValidated);
    QCOMPARE(item.BidKey, r.ValKey);
    QCOMPARE(item.BidUiid, r.ValUiid);
    QVERIFY(item.BidKey.startsWith(QLatin1Char('K')));
    QVERIFY(item.BidUiid.startsWith(QLatin1Char('U')));
    QCOMPARE(item.BidSecs, 15);
    // Kept in the item file at once.
    const AuctionItem stored = f->stored();
    QCOMPARE(stored.BidStatus, SnipeStatus::BidValidated);
    QCOMPARE(stored.BidKey, item.BidKey);
    QCOMPARE(stored.BidUiid, item.BidUiid);

    // The status line ends on the validated message; the validating message was shown while the
    // request ran.
    QCOMPARE(f->hooks.status(), QStringLiteral("Bid Validated for Item 4512345678"));
    QVERIFY(f->hooks.statuses.contains(QStringLiteral("Validating Bid for User bob - Item 4512345678")));
    const QStringList log = f->opLogLines();
    QCOMPARE(log.constLast(), QStringLiteral("Bid Validated for Item 4512345678 - Bid Amount 1,234.50"));
    QVERIFY(log.contains(QStringLiteral("Validating Bid for User bob - Item 4512345678")));
    // A validated answer is not saved to disk; only failures and placement answers are.
    QVERIFY(f->savedAnswer() == "<missing>");
}

void TestBidding::hiddenInputs_data()
{
    // Each row changes how the bid page writes its hidden inputs: plain, quoted with blanks, a
    // keyword input ahead of key, or no uiid at all. uiid says whether a uiid is expected.
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<bool>("uiid");
    QTest::newRow("unquoted") << "unquoted" << true;
    QTest::newRow("quoted, blanks around") << "quoted" << true;
    QTest::newRow("keyword input before the key") << "decoy" << true;
    QTest::newRow("no uiid") << "nouiid" << false;
}

void TestBidding::hiddenInputs()
{
    QFETCH(QString, inputs);
    QFETCH(bool, uiid);
    f->command({{"cmd", "bidpages"}, {"inputs", inputs}});

    const ValidationResult v = f->validate();
    QCOMPARE(v.outcome, VOutcome::Validated);
    QVERIFY(v.ValKey.startsWith(QLatin1Char('K')));
    // With no uiid input, the result's uiid is empty and the placement sends that empty value.
    QCOMPARE(v.ValUiid.isEmpty(), !uiid);

    // The site takes the bid only with the key (and uiid) it handed out.
    const PlacementResult p = f->place();
    QCOMPARE(p.outcome, POutcome::HighBidder);
    const Request placed = f->bidRequests().constLast();
    QCOMPARE(placed.param("key"), v.ValKey.toLatin1());
    // Key and uiid are read back from the placement request; the site only answers HighBidder when
    // both match what it issued.
    QCOMPARE(placed.rawParam("uiid"), v.ValUiid.toLatin1());
}

void TestBidding::inputValue_data()
{
    // Rows pin down how GetInputValue finds a named input's value in page markup, and when it
    // gives up with an empty string.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("unquoted") << "<form><input type=hidden name=key value=ABC></form>"
                              << "key"
                              << "ABC";
    // Blanks around = are allowed and the quoted value is trimmed: " A B " gives "A B".
    QTest::newRow("quoted, blanks around the sign, trailing blank")
        << "<input type=\"hidden\" name=\"key\" value = \" A B \">"
        << "key"
        << "A B";
    QTest::newRow("single quotes") << "<input name='uiid' value='U-1'>"
                                   << "uiid"
                                   << "U-1";
    // Tag and attribute names match in any letter case, while the value keeps its own case.
    QTest::newRow("other letter case") << "<INPUT TYPE=HIDDEN NAME=KEY VALUE=abc>"
                                       << "key"
                                       << "abc";
    // A name that only starts with key, such as keyword, must not match, whether quoted or not.
    QTest::newRow("quoted keyword first") << "<input name=\"keyword\" value=\"X\"><input name=\"key\" value=\"K1\">"
                                          << "key"
                                          << "K1";
    QTest::newRow("unquoted keyword first") << "<input name=keyword value=X><input name=key value=K1>"
                                            << "key"
                                            << "K1";
    // The order of attributes inside the tag does not matter.
    QTest::newRow("value before name") << "<input value=\"K2\" type=hidden name=key>"
                                       << "key"
                                       << "K2";
    // CR LF inside the tag separates attributes, and inside the quoted value they are dropped:
    // "K\r\n3" reads as K3.
    QTest::newRow("line break inside the tag") << "<input type=hidden\r\nname=key\r\nvalue=\"K\r\n3\">"
                                               << "key"
                                               << "K3";
    QTest::newRow("no such input") << "<input name=keyword value=X>"
                                   << "key"
                                   << "";
    // The pattern only counts inside an input tag, never in page text.
    QTest::newRow("name only in text") << "<p>name=key value=X</p>"
                                       << "key"
                                       << "";
    // The first input with the name decides: it has no value, so the later value=Y is not used and
    // the result is empty.
    QTest::newRow("input without value") << "<input name=key><input name=key value=Y>"
                                         << "key"
                                         << "";
    // A quote that never closes gives an empty result, not the rest of the tag.
    QTest::newRow("unclosed quote") << "<input name=key value=\"abc>"
                                    << "key"
                                    << "";
    // <inputs is a different element; it is skipped, and the real input after it gives Y.
    QTest::newRow("not an input element") << "<inputs name=key value=X><input name=key value=Y>"
                                          << "key"
                                          << "Y";
}

void TestBidding::inputValue()
{
    QFETCH(QString, html);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(GetInputValue(html, name), value);
}

void TestBidding::validationFails_data()
{
    // variant picks the site set-up made before validating; decimalSep sets the user's decimal
    // separator, and the thousands separator is then the other of comma and dot.
    QTest::addColumn<QString>("variant");    // site set-up
    QTest::addColumn<QString>("myBid");
    QTest::addColumn<QString>("decimalSep"); // the user's separators
    QTest::addColumn<QString>("logged");     // last log line
    QTest::addColumn<QString>("minBid");

    // With carol leading at 10.00, the least next bid is 10.50, one 0.50 step above; bob's 5.00 is
    // below it.
    QTest::newRow("below the minimum") << "price 10.00"
                                       << "5.00"
                                       << "."
                                       << "Bid Validation Failed for Item 4512345678 - Your Bid 5.00 - Minimum Bid 10.50"
                                       << "10.50";
    // At 1000.00 the step is 25, so the minimum is 1025.00, shown with the user's separators as
    // 1.025,00.
    QTest::newRow("below the minimum, comma decimals")
        << "price 1000.00"
        << "5.00"
        << ","
        << "Bid Validation Failed for Item 4512345678 - Your Bid 5.00 - Minimum Bid 1.025,00"
        << "1.025,00";
    QTest::newRow("auction ended") << "ended"
                                   << "20.00"
                                   << "."
                                   << "Auction Already Ended"
                                   << "";
    QTest::newRow("answer without key") << "nokey"
                                        << "20.00"
                                        << "."
                                        << "NBK - eBay - Review and Confirm Bid - Check Bid Results"
                                        << "";
    QTest::newRow("unknown item") << "invalid"
                                  << "20.00"
                                  << "."
                                  << "NBK - eBay - Invalid Item - Check Bid Results"
                                  << "";
    // An empty answer has no title, so nothing stands between the two dashes and two blanks meet.
    QTest::newRow("empty answer") << "empty"
                                  << "20.00"
                                  << "."
                                  << "NBK -  - Check Bid Results"
                                  << "";
}

void TestBidding::validationFails()
{
    QFETCH(QString, variant);
    QFETCH(QString, myBid);
    QFETCH(QString, decimalSep);
    QFETCH(QString, logged);
    QFETCH(QString, minBid);

    f->state.DecimalSep = decimalSep;
    f->state.ThousandsSep = decimalSep == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    // Sound is on, so each failure plays exactly one Alertx1 sound.
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("1"));
    f->item().MyBid = myBid;
    Auction &a = *f->auctions.find(kItem);
    if (variant.startsWith(QLatin1String("price "))) {
        // mid(6) drops "price " and leaves the amount; carol is made high bidder with her maximum
        // at that price, so bob's bid must reach the price plus one step.
        a.price = Auctions::parseAmount(variant.mid(6));
        a.bids = 1;
        a.highBidder = QStringLiteral("carol");
        a.highMax = a.price;
    } else if (variant == QLatin1String("ended")) {
        // One second in the past on the site's clock.
        a.endMs = f->auctions.nowMs() - 1000;
    } else if (variant == QLatin1String("nokey")) {
        f->command({{"cmd", "bidpages"}, {"inputs", "nokey"}});
    } else if (variant == QLatin1String("invalid")) {
        // With the auction removed, the site answers with its invalid item page.
        f->auctions.remove(kItem);
    } else if (variant == QLatin1String("empty")) {
        f->command({{"cmd", "bidpages"}, {"validate", "empty"}});
    }

    const ValidationResult r = f->validate();
    // Every failure sets the record to ValidationFailed with BidSecs 0, in memory and in the file,
    // and shows the same status line whatever the cause.
    QCOMPARE(r.outcome, VOutcome::Failed);
    QCOMPARE(r.minBid, minBid);
    QCOMPARE(f->item().BidStatus, SnipeStatus::ValidationFailed);
    QCOMPARE(f->item().BidSecs, 0);
    QCOMPARE(f->stored().BidStatus, SnipeStatus::ValidationFailed);
    QCOMPARE(f->stored().BidSecs, 0);
    QCOMPARE(f->hooks.status(), QStringLiteral("Bid Validation Failed for Item 4512345678"));
    const QStringList log = f->opLogLines();
    QCOMPARE(log.constLast(), logged);
    // Only the empty answer adds the no-results error line to the log.
    QCOMPARE(log.contains(QStringLiteral("Error! No Bid Validation Results Returned! - bob - Item 4512345678")),
             variant == QLatin1String("empty"));
    QCOMPARE(f->hooks.sounds, QStringList{QStringLiteral("Alertx1")});
    // The answer is kept for the user, markup and a line break.
    const QByteArray saved = f->savedAnswer();
    // The answer is saved with CRLF appended, so an empty answer leaves a 2-byte file and any
    // other answer leaves a longer one.
    QVERIFY(saved.endsWith("\r\n"));
    QCOMPARE(saved.size() == 2, variant == QLatin1String("empty"));
}

void TestBidding::failureShownInOpenDialog()
{
    View view(f->validation);
    // With the bid set-up dialog open, a failure goes to the dialog with the minimum bid instead
    // of a sound, even though sound is on.
    f->state.BidFormOpen = true;
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("1"));
    Auction &a = *f->auctions.find(kItem);
    // Site amounts are in hundredths: 1000 is 10.00, so the minimum the dialog hears is 10.50.
    a.price = a.highMax = 1000;
    a.bids = 1;
    a.highBidder = QStringLiteral("carol");
    f->item().MyBid = QStringLiteral("5.00");

    QCOMPARE(f->validate().outcome, VOutcome::Failed);
    QCOMPARE(view.dialog, QStringList{QStringLiteral("not validated 10.50")});
    QVERIFY(f->hooks.sounds.isEmpty());

    // Validated: the dialog hears of it and the item's rows are painted.
    f->item().MyBid = QStringLiteral("50.00");
    // The failure left ValidationFailed; the status is put back to pending, as for a fresh snipe,
    // before validating again.
    f->item().BidStatus = SnipeStatus::BidPending;
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    QCOMPARE(view.dialog.constLast(), QStringLiteral("validated"));
    // Only the validated item's row is painted, and only once.
    QCOMPARE(view.painted, QList<int>{f->items.indexOf(kItem)});
}

void TestBidding::signInRepair_data()
{
    QTest::addColumn<int>("signInPages"); // validation answers that are the sign-in page
    QTest::addColumn<bool>("refuse");     // the site refuses every sign-in
    QTest::addColumn<int>("validations"); // validation requests sent
    QTest::addColumn<int>("signIns");     // credential requests sent
    QTest::addColumn<bool>("validated");
    QTest::addColumn<bool>("plainAnswer"); // the sign-in answers with a plain page, no redirect

    // The first validation gets the sign-in page; the engine signs in again (two credential POSTs
    // in all) and the second validation succeeds.
    QTest::newRow("one sign-in page: signed in again, tried again") << 1 << false << 2 << 2 << true << false;
    // A second sign-in page after the repair is not repaired again: the result is NotSignedIn and
    // the record stays ValidatingBid.
    QTest::newRow("sign-in page twice: stays Validating Bid") << 2 << false << 2 << 2 << false << false;
    // With every sign-in refused, no session opens and the one validation sent is not followed by
    // another.
    QTest::newRow("sign-in refused: no session, no second try") << 0 << true << 1 << 2 << false << false;
    // A sign-in answered by a plain page rather than a redirect still lets the retried validation
    // through.
    QTest::newRow("sign-in answered by a plain page: tried again") << 1 << false << 2 << 2 << true << true;
}

void TestBidding::signInRepair()
{
    QFETCH(int, signInPages);
    QFETCH(bool, refuse);
    QFETCH(int, validations);
    QFETCH(int, signIns);
    QFETCH(bool, validated);
    QFETCH(bool, plainAnswer);

    // Commands go in before validating; times limits the sign-in page to that many validation
    // answers.
    if (plainAnswer)
        f->command({{"cmd", "signin"}, {"answer", "noredirect"}});
    if (signInPages)
        f->command({{"cmd", "bidpages"}, {"validate", "signin"}, {"times", signInPages}});
    f->members.setRefuseSignIn(refuse);

    const ValidationResult r = f->validate();
    QCOMPARE(r.outcome, validated ? VOutcome::Validated : VOutcome::NotSignedIn);
    QCOMPARE(f->bidRequests().size(), validations);
    QCOMPARE(f->credentialRequests(), signIns);
    QCOMPARE(f->item().BidStatus, validated ? SnipeStatus::BidValidated : SnipeStatus::ValidatingBid);
    // BidSecs stays 15 in every row: a sign-in failure is not a validation failure and leaves the
    // snipe open.
    QCOMPARE(f->item().BidSecs, 15);
    if (!validated) {
        // When not validated there is no key, no saved answer and no sound.
        QVERIFY(f->item().BidKey.isEmpty());
        QVERIFY(f->savedAnswer() == "<missing>");
        QVERIFY(f->hooks.sounds.isEmpty());
    }
}

void TestBidding::adultLogin_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("adult sign-in allowed") << true;
    QTest::newRow("adult sign-in not allowed") << false;
}

void TestBidding::adultLogin()
{
    QFETCH(bool, allowed);
    // The auction is marked adult. With AdultLogin 1 the engine does the adult sign-in and sends a
    // second validation; with 0 it stops after the first and reports it.
    f->auctions.find(kItem)->adult = true;
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("AdultLogin"), allowed ? QStringLiteral("1") : QStringLiteral("0"));

    const ValidationResult r = f->validate();
    QCOMPARE(r.outcome, allowed ? VOutcome::Validated : VOutcome::NotSignedIn);
    QCOMPARE(f->bidRequests().size(), allowed ? 2 : 1);
    if (!allowed) {
        QCOMPARE(f->item().BidStatus, SnipeStatus::ValidatingBid);
        QCOMPARE(f->hooks.status(), QStringLiteral("Adult Signin Required for this Item...."));
        QCOMPARE(f->opLogLines().constLast(), QStringLiteral("Adult Signin Required for this Item. - 4512345678"));
    }
}

void TestBidding::placementFields()
{
    // The record's number carries a trailing blank; lookups use it as stored, while the requests
    // must carry the trimmed 4512345678.
    f->item().ItemNumber = kItem + QLatin1Char(' '); // stored with a trailing blank
    QCOMPARE(QCoro::waitFor(f->validation.Validate_Bid(f->item(kItem + QLatin1Char(' ')).ItemNumber, kBob)).outcome,
             VOutcome::Validated);
    const AuctionItem before = f->item(kItem + QLatin1Char(' '));
    // Clears the site log so the checks below see the placement alone.
    f->site.clearLog();

    const PlacementResult r = QCoro::waitFor(f->placement.Place_Bid(kItem + QLatin1Char(' '), kBob));
    QCOMPARE(r.outcome, POutcome::HighBidder);
    QCOMPARE(f->bidRequests().size(), 1);
    const Request p = f->bidRequests().constFirst();
    // The address carries the path alone; the form with the password is the body.
    QCOMPARE(p.method, QByteArray("POST"));
    QCOMPARE(p.target, kPath);
    // The placement form escapes what the validation form did not. 1,234.50 becomes 1%2C234%2E50,
    // and the password's &, blank, = and % become %26, +, %3D and %25. The key and uiid come from
    // the validated record.
    const QByteArray form = "?MfcISAPICommand=MakeBid&item=4512345678&maxbid=1%2C234%2E50&quant=1&userid=&key="
                            + before.BidKey.toLatin1() + "&javascriptenabled=1&uiid=" + before.BidUiid.toLatin1()
                            + "&pass=Secr3t%26Pa+ss%3D%25&user=bob&mode=1";
    QCOMPARE(p.body, form);
    // Decoded, pass is the plain password again.
    QCOMPARE(p.param("pass"), Fixture::password().toLatin1());
    QCOMPARE(Members::of(f->site).memberForCookies(p), std::optional<QString>(kBob));

    const AuctionItem &item = f->item(kItem + QLatin1Char(' '));
    QCOMPARE(item.BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(item.BidSecs, 0);
    QCOMPARE(f->stored(kItem + QLatin1Char(' ')).BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(f->stored(kItem + QLatin1Char(' ')).BidSecs, 0);

    // The answer is kept; the password is nowhere but in the request.
    QVERIFY(f->savedAnswer().contains("You are the current high bidder"));
    // Both the plain start of the password and its escaped form are searched for, so a leak in
    // either shape fails the test.
    for (const QByteArray &secret : {QByteArray("Secr3t"), QByteArray("Secr3t%26")}) {
        QVERIFY(!f->opLogBytes().contains(secret));
        QVERIFY(!f->savedAnswer().contains(secret));
        QVERIFY(!f->hooks.statuses.join(QLatin1Char('\n')).toLatin1().contains(secret));
    }
    const QStringList log = f->opLogLines();
    // The last three log lines: placing, placed, then the page's verdict.
    QCOMPARE(log.mid(log.size() - 3),
             (QStringList{QStringLiteral("Placing Bid for User bob - Item 4512345678"),
                          QStringLiteral("Bid Placed for Item 4512345678"),
                          QStringLiteral("You are the current high bidder - See Bid Results")}));
    // The site took it: bob leads.
    QCOMPARE(f->auctions.find(kItem)->highBidder, kBob);
}

void TestBidding::placementBuiltAhead_data()
{
    QTest::addColumn<bool>("builtAhead");
    // The bid the record is raised to after the request was built; an empty string means
    // unchanged.
    QTest::addColumn<QString>("raisedTo"); // the bid set after the request was built; "" unchanged
    QTest::addColumn<QByteArray>("maxbid");

    QTest::newRow("built ahead") << true << QString() << QByteArray("1,234.50");
    // A bid raised after the request was built must not go at the old amount: 1,300.00 is sent,
    // not 1,234.50.
    QTest::newRow("built ahead, bid raised since") << true << QStringLiteral("1,300.00") << QByteArray("1,300.00");
    QTest::newRow("built at the due moment") << false << QString() << QByteArray("1,234.50");
}

void TestBidding::placementBuiltAhead()
{
    // A request built ahead is sent as built while the record is as it was; the status and the log
    // line come once the request has been handed over.
    QFETCH(bool, builtAhead);
    QFETCH(QString, raisedTo);
    QFETCH(QByteArray, maxbid);
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    if (builtAhead) {
        // Builds the placement request ahead of time and holds it until Place_Bid.
        f->placement.preparePlacement(kItem, kBob);
        QVERIFY(f->placement.placementPrepared(kItem, kBob));
    }
    if (!raisedTo.isEmpty())
        f->item().MyBid = raisedTo;
    f->site.clearLog();
    int runningAtPlacing = -1;
    // Records how many requests the exchange has running when the placing status is set; a count
    // of 1 shows the request was handed over before the status and the log line.
    f->hooks.whileStatus = [&](const QString &text) {
        if (text == PlacementText::placing(kBob, kItem))
            runningAtPlacing = f->exchange.running();
    };

    QCOMPARE(f->place().outcome, POutcome::HighBidder);

    QCOMPARE(runningAtPlacing, 1);
    QCOMPARE(f->bidRequests().size(), 1);
    QCOMPARE(f->bidRequests().constFirst().param("maxbid"), maxbid);
    QCOMPARE(f->bidRequests().constFirst().param("pass"), Fixture::password().toLatin1());
    // After placing, no built request is held any more.
    QVERIFY(!f->placement.placementPrepared(kItem, kBob));
    const QStringList log = f->opLogLines();
    QCOMPARE(log.mid(log.size() - 3),
             (QStringList{PlacementText::placing(kBob, kItem), PlacementText::placed(kItem), PlacementText::HighBidder}));
}

void TestBidding::armedPlacement_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("goesOut");
    QTest::newRow("fired") << "" << true;
    QTest::newRow("raised after arming") << "raise" << true;
    QTest::newRow("item deleted") << "delete" << false;
    QTest::newRow("bid cancelled") << "cancel" << false;
}

void TestBidding::armedPlacement()
{
    // A validated bid is armed on the bid thread and goes out, once, when fired, with the record's
    // values at that moment; one whose record has gone or is no longer a validated bid never goes.
    QFETCH(QString, before);
    QFETCH(bool, goesOut);
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    // Due a minute ahead, but firePlacement below sends it at once, so the test does not wait on
    // the clock.
    const qint64 dueMs = f->clock.nowMs() + 60000;
    QVERIFY(f->placement.armPlacement(kItem, kBob, dueMs));
    QVERIFY(f->placement.placementArmed(kItem, kBob));
    f->site.clearLog();
    if (before == QLatin1String("raise")) {
        f->item().MyBid = QStringLiteral("2,000.00");
        // Arming again after the raise replaces the armed bid, which must then carry 2,000.00.
        QVERIFY(f->placement.armPlacement(kItem, kBob, dueMs));
    } else if (before == QLatin1String("delete")) {
        // Removed by number and member, then the list announces the change so the armed bid can
        // find that its record has gone.
        f->items.removeAt(f->items.indexOf(kItem, kBob));
        f->items.notifyChanged();
    } else if (before == QLatin1String("cancel")) {
        // Clears the snipe through SnipeFields with the placement attached; clear succeeds because
        // the bid has not yet gone.
        SnipeFields fields(f->state, f->items);
        fields.setPlacement(&f->placement);
        QVERIFY(fields.clear(f->items.indexOf(kItem, kBob)));
    }
    f->placement.firePlacement(kItem, kBob);
    if (!goesOut) {
        QVERIFY(!f->placement.placementArmed(kItem, kBob));
        // For 500 ms no bid request may arrive; waitUntil returning false means none did.
        QVERIFY(!QCoro::waitFor(waitUntil(500, [&] { return !f->bidRequests().isEmpty(); })));
        return;
    }
    // The bid thread sends on its own, so the record is polled until it shows BidPlaced.
    QTRY_COMPARE(f->item().BidStatus, SnipeStatus::BidPlaced);
    QVERIFY(!f->placement.placementArmed(kItem, kBob));
    QCOMPARE(f->bidRequests().size(), 1);
    QCOMPARE(f->bidRequests().constFirst().param("maxbid"),
             QByteArray(before == QLatin1String("raise") ? "2,000.00" : "1,234.50"));
    QCOMPARE(f->item().BidSecs, 0);
    QVERIFY(f->savedAnswer().contains("high bidder"));
    const QStringList log = f->opLogLines();
    QCOMPARE(log.mid(log.size() - 3),
             (QStringList{PlacementText::placing(kBob, kItem), PlacementText::placed(kItem), PlacementText::HighBidder}));
}

void TestBidding::armedBidGoesWithThePasswordAsItStands_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the keyring answers after arming") << "keyring";
    QTest::newRow("the password changed after arming") << "changed";
}

void TestBidding::armedBidGoesWithThePasswordAsItStands()
{
    // A bid armed before its member's password was known (the keyring not yet answered at start), or
    // with one changed since, goes with the password as it stands when it goes.
    QFETCH(QString, change);
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    QString password = Fixture::password();
    const QString reference = QStringLiteral("QLK1:") + QString(32, QLatin1Char('a'));
    if (change == QLatin1String("keyring")) {
        // The member's password is stored as a reference and the secret cache is marked as
        // loading, so the password can't be read when the bid is armed.
        f->settings.setValue(Keys::Users.name(), kBob, reference);
        f->state.secrets.setLoading(true);
    }
    QVERIFY(f->placement.armPlacement(kItem, kBob, f->clock.nowMs() + 60000));
    if (change == QLatin1String("keyring")) {
        // The cache answers after arming: the reference now resolves to the password.
        f->state.secrets.put(reference, password);
        f->state.secrets.setLoading(false);
    } else {
        // The site and the program's password store both get the new password; the check below is
        // on the pass actually sent.
        password = QStringLiteral("n3w pass");
        Members::of(f->site).setMember(kBob, password);
        QVERIFY(PasswordStore(f->state).store(Keys::Users[kBob], password));
    }
    // Lets queued notifications of the change run before firing.
    QCoreApplication::processEvents();
    f->site.clearLog();
    f->placement.firePlacement(kItem, kBob);
    QTRY_COMPARE(f->item().BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(f->bidRequests().size(), 1);
    QCOMPARE(f->bidRequests().constFirst().param("pass"), password.toLatin1());
}

void TestBidding::armedForTheMomentItself()
{
    // On a clock that follows the system's, a bid is armed for its due moment itself, not for one
    // reckoned from the program clock's whole milliseconds: those trail the system time by up to one,
    // and every bid would be aimed up to a millisecond late. Armed afresh at many points of a
    // millisecond; the tolerance is the reading's own.
    WithItems<SiteProfile<Clock>> home;
    home.start();
    SignIn signIn{home.state, home.exchange, home.port};
    RemainingTime remaining{home.state, home.items};
    BidPlacement placement{home.state, home.items, home.exchange, signIn, remaining};
    // A record made validated by hand, with made-up key and uiid, is enough to arm; each arming is
    // disarmed again, so nothing is sent.
    home.items.append(ItemBuilder(kItem).itemUserID(kBob).myBid(QStringLiteral("10.00")).bidSecs(15));
    AuctionItem &item = home.item(kItem);
    item.BidStatus = SnipeStatus::BidValidated;
    item.BidKey = QStringLiteral("K1");
    item.BidUiid = QStringLiteral("U1");
    QList<qint64> offNs;
    // 21 samples, each started a further 370 µs on, spread the arming over different points of a
    // millisecond.
    for (int k = 0; k < 21; ++k) {
        const qint64 dueMs = home.clock.nowMs() + 60000;
        QVERIFY(placement.armPlacement(kItem, kBob, dueMs));
        const qint64 dueNs = placement.armedDueNs(kItem, kBob);
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const qint64 wallNs = qint64(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec;
        // Maps the armed steady-clock due time onto wall time (dueNs − steady now + wall now) and
        // subtracts the due moment in ns. A bid aimed exactly at dueMs gives 0; one reckoned from
        // whole program milliseconds would be up to 1,000,000 off.
        offNs << dueNs - BidThread::steadyNs() + wallNs - dueMs * 1'000'000;
        QCOMPARE(placement.disarmPlacement(kItem, kBob), BidThread::Disarm::Disarmed);
        QThread::usleep(370);
    }
    std::sort(offNs.begin(), offNs.end());
    // The median, index 10 of 21, sets a few scheduling outliers aside; it must lie within 200,000
    // ns, a fifth of the millisecond under test.
    const qint64 median = offNs[offNs.size() / 2];
    QVERIFY2(qAbs(median) < 200'000, qPrintable(QStringLiteral("aimed %1 ns off").arg(median)));
}

void TestBidding::cancelAfterTheBidWent()
{
    // A bid the bid thread has written can't be cancelled: the record stays as it is until the answer
    // settles it.
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    QVERIFY(f->placement.armPlacement(kItem, kBob, f->clock.nowMs() + 60000));
    f->site.clearLog();
    // The answer is held back 1.5 s, leaving time to try a cancel while the record is PlacingBid.
    f->knob("POST", 1500);
    f->placement.firePlacement(kItem, kBob);
    QTRY_COMPARE(f->item().BidStatus, SnipeStatus::PlacingBid);
    SnipeFields fields(f->state, f->items);
    fields.setPlacement(&f->placement);
    // clear refuses, and the bid amount stays as it was sent.
    QVERIFY(!fields.clear(f->items.indexOf(kItem, kBob)));
    QCOMPARE(f->item().MyBid, QStringLiteral("1,234.50"));
    // The answer still arrives and settles the record as BidPlaced; 10 s leaves room beyond the
    // 1.5 s delay.
    QTRY_COMPARE_WITH_TIMEOUT(f->item().BidStatus, SnipeStatus::BidPlaced, 10000);
    QCOMPARE(f->bidRequests().size(), 1);
}

void TestBidding::placementOutcomes_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("placements");

    QTest::newRow("high bidder") << "" << int(POutcome::HighBidder)
                                 << "You are the current high bidder - See Bid Results" << 1;
    // carol's 20.00 maximum beats bob's 15.00, so the proxy lifts her one 0.50 step above him and
    // the page reports 15.50.
    QTest::newRow("outbid") << "carol 20.00" << int(POutcome::Outbid)
                            << "You Have Been Outbid - Current bid: US $15.50 - See Bid Results" << 1;
    QTest::newRow("ended meanwhile") << "ended" << int(POutcome::Ended) << "Auction Already Ended - See Bid Results"
                                     << 1;
    QTest::newRow("unknown page") << "unknown" << int(POutcome::Unknown)
                                  << "Error! Bid Not Confirmed - Unknown Bid Results - Item 4512345678 - See Bid Results"
                                  << 1;
    // A sign-in page brings one sign-in and one more placement, no third.
    QTest::newRow("sign-in page, again after the sign-in")
        << "signin" << int(POutcome::SignInPage)
        << "Error! Bid Not Accepted - Sign In Page Returned - Item 4512345678 - See Bid Results" << 2;
    // Sessions end before placing, so the answer is the sign-in page; the engine signs in, places
    // again, and the second placement wins.
    QTest::newRow("session gone: signed in again, placed") << "endsessions" << int(POutcome::HighBidder)
                                                            << "You are the current high bidder - See Bid Results" << 2;
    QTest::newRow("empty answer") << "empty" << int(POutcome::NoAnswer)
                                  << "Error! No Bid Results Returned! - bob - Item 4512345678" << 1;
}

void TestBidding::placementOutcomes()
{
    QFETCH(QString, setUp);
    QFETCH(int, outcome);
    QFETCH(QString, shown);
    QFETCH(int, placements);

    // Sets bob's bid to 15.00 before the set-up; carol's bid goes in before validating, so the
    // site already holds it.
    f->item().MyBid = QStringLiteral("15.00");
    if (setUp.startsWith(QLatin1String("carol")))
        f->command({{"cmd", "bid"}, {"item", kItem}, {"bidder", "carol"}, {"maxBid", setUp.mid(6)}});
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    if (setUp == QLatin1String("ended"))
        f->auctions.find(kItem)->endMs = f->auctions.nowMs() - 1;
    else if (setUp == QLatin1String("unknown") || setUp == QLatin1String("signin") || setUp == QLatin1String("empty"))
        f->command({{"cmd", "bidpages"}, {"place", setUp}});
    else if (setUp == QLatin1String("endsessions"))
        f->members.endSessions(kBob);

    const PlacementResult r = f->place();
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.text, shown);
    QVERIFY(r.recordWritten);
    // Whatever the answer: placed, no further try, results read after the end.
    QCOMPARE(f->item().BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(f->item().BidSecs, 0);
    QCOMPARE(f->stored().BidStatus, SnipeStatus::BidPlaced);
    // bidRequests also counts the validation, hence 1 plus the placements.
    QCOMPARE(f->bidRequests().size(), 1 + placements);
    // The status line and the log say what happened; a placed bid only when the site confirmed one.
    QCOMPARE(f->hooks.status(), shown);
    const QStringList log = f->opLogLines();
    QCOMPARE(log.constLast(), shown);
    // The placed line appears, in the log and the status lines, only when confirmed() is true for
    // the outcome.
    QCOMPARE(log.contains(QStringLiteral("Bid Placed for Item 4512345678")), r.confirmed());
    QCOMPARE(f->hooks.statuses.contains(QStringLiteral("Bid Placed for Item 4512345678")), r.confirmed());
    QVERIFY(f->savedAnswer().endsWith("\r\n"));
}

// The site's sign-in page is known by its titles and by its form, not by a title of exactly "Sign In":
// one that quotes a bid's success never confirms a bid, and at the validation it brings the sign-in
// that mends the session.
void TestBidding::signInPageInAnyForm_data()
{
    QTest::addColumn<QString>("head");
    QTest::newRow("site name after") << "<title>Sign In - eBay</title>";
    QTest::newRow("site name before") << "<title>eBay Sign In</title>";
    QTest::newRow("no-break space") << "<title>Sign&nbsp;In</title>";
    QTest::newRow("another title first") << "<title>Welcome</title><title>Sign In</title>";
    QTest::newRow("known by its form alone") << "<title>eBay</title>";
}

void TestBidding::signInPageInAnyForm()
{
    QFETCH(QString, head);
    // Every sign-in page now carries the high-bidder phrase as bait, so a reader that trusted the
    // phrase would report a placed bid.
    f->command({{"cmd", "bidpages"}, {"signInHead", head}, {"signInTeaser", "You are the current high bidder"}});

    // At validation, the sign-in page in each head form brings one repair and a second, successful
    // validation.
    f->command({{"cmd", "bidpages"}, {"validate", "signin"}, {"times", 1}});
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    QCOMPARE(f->bidRequests().size(), 2);
    QCOMPARE(f->credentialRequests(), 2); // the fixture's own sign-in, then the repair

    f->command({{"cmd", "bidpages"}, {"place", "signin"}});
    const PlacementResult r = f->place();
    QCOMPARE(r.outcome, POutcome::SignInPage);
    QVERIFY(!r.confirmed());
    QCOMPARE(f->hooks.status(),
             QStringLiteral("Error! Bid Not Accepted - Sign In Page Returned - Item 4512345678 - See Bid Results"));
    QVERIFY(!f->opLogLines().contains(QStringLiteral("Bid Placed for Item 4512345678")));
}

void TestBidding::placementWithoutAnswer_data()
{
    QTest::addColumn<int>("drop");
    QTest::addColumn<int>("stallAfter");
    QTest::newRow("connection reset") << int(Response::Drop::Reset) << -1;
    QTest::newRow("closed without answer") << int(Response::Drop::Close) << -1;
    QTest::newRow("stalls") << int(Response::Drop::None) << 0;
}

void TestBidding::placementWithoutAnswer()
{
    QFETCH(int, drop);
    QFETCH(int, stallAfter);

    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    // A 400 ms timeout so the stalling row ends quickly.
    f->exchange.setTimeoutMs(400);
    // The knob is on POST, and validation has already run, so only the placement meets it.
    f->knob("POST", 0, Response::Drop(drop), stallAfter);

    const PlacementResult r = f->place();
    QCOMPARE(r.outcome, POutcome::NoAnswer);
    QVERIFY(!r.confirmed());
    // With no answer the snipe still closes as BidPlaced with BidSecs 0, and no placed line is
    // logged.
    QCOMPARE(f->item().BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(f->item().BidSecs, 0);
    QCOMPARE(f->hooks.status(), QStringLiteral("Error! No Bid Results Returned! - bob - Item 4512345678"));
    QVERIFY(!f->opLogLines().contains(QStringLiteral("Bid Placed for Item 4512345678")));
    // The saved answer is the CRLF alone.
    QCOMPARE(f->savedAnswer(), QByteArray("\r\n"));
    // The site saw the placement (the exchange repeats a try that got no answer).
    QVERIFY(sandbox::BidPages::placements(f->site).size() >= 1);
}

void TestBidding::refreshCancelLeavesPlacement()
{
    QCOMPARE(f->validate().outcome, VOutcome::Validated);
    // The placement answer is held 700 ms; the refresh's page on the item host is held 3000 ms.
    f->knob("POST", 700);
    sandbox::Knob slow;
    slow.host = QStringLiteral("item");
    slow.pathPrefix = "/test/echo";
    slow.delayMs = 3000;
    f->site.addKnob(slow);

    // A refresh's page fetch runs inside the placement's wait and is cancelled there.
    HttpResult refresh;
    bool refreshDone = false;
    // At 100 ms, inside place()'s nested loop, a refresh fetch starts in the Download cancel
    // group; its own waitFor nests one level deeper.
    QTimer::singleShot(100, [&] {
        refresh = QCoro::waitFor(f->exchange.Http_Request(f->site.url(QStringLiteral("item")) + QStringLiteral("/test/echo"),
                                           QStringLiteral("GET"), kBob, 6, {}, CancelGroup::Download));
        refreshDone = true;
    });
    // At 300 ms the Download group is cancelled while the placement is still waiting on its
    // answer.
    QTimer::singleShot(300, [&] {
        f->state.UpdatingItems = true;
        f->state.CancelDownload = true;
        f->exchange.cancel(CancelGroup::Download);
    });

    const PlacementResult r = f->place();
    // The refresh ended, cancelled, before place() returned, and the placement still got its
    // answer.
    QVERIFY(refreshDone);
    QVERIFY(refresh.cancelled);
    QCOMPARE(r.outcome, POutcome::HighBidder);
    QCOMPARE(f->item().BidStatus, SnipeStatus::BidPlaced);
}

// The scheduler closes a snipe at its item's end while the validation answer is still on its way: the
// answer that comes late leaves the snipe closed.
void TestBidding::closedDuringValidation()
{
    // The validation answer comes after 400 ms; at 100 ms the scheduler's closing of the snipe is
    // mimicked by setting BidSecs to 0.
    f->knob("POST", 400);
    QTimer::singleShot(100, [&] { f->item().BidSecs = 0; });
    const ValidationResult r = f->validate();
    // Closed, it stays closed: the answer is not taken and the item is no longer "Validating Bid".
    QCOMPARE(r.outcome, VOutcome::Outlived);
    // The status goes back to pending, in the file as well, and no key is taken from the late
    // answer.
    QCOMPARE(f->item().BidStatus, SnipeStatus::BidPending);
    QCOMPARE(f->item().BidSecs, 0);
    QVERIFY(f->item().BidKey.isEmpty());
    QCOMPARE(f->stored().BidStatus, SnipeStatus::BidPending);
}

void TestBidding::listChangesDuringWait_data()
{
    QTest::addColumn<bool>("placing");
    QTest::addColumn<bool>("removeIt");
    QTest::newRow("validation, an earlier item deleted") << false << false;
    QTest::newRow("validation, the item deleted") << false << true;
    QTest::newRow("placement, an earlier item deleted") << true << false;
    QTest::newRow("placement, the item deleted") << true << true;
}

void TestBidding::listChangesDuringWait()
{
    QFETCH(bool, placing);
    QFETCH(bool, removeIt);

    // Another item before ours, and one after, with bids of their own.
    f->items.removeAt(f->items.indexOf(kItem));
    f->addAuction(kOther);
    f->addItem(kOther, QStringLiteral("9.00"));
    f->addItem(kItem, QStringLiteral("1,234.50"));
    f->addItem(QStringLiteral("4500000001"), QStringLiteral("7.00"));
    // Placement needs a validated record first; in the validation rows the validation itself is
    // what waits.
    if (placing)
        QCOMPARE(f->validate().outcome, VOutcome::Validated);
    const AuctionItem other = f->item(kOther);
    const AuctionItem last = f->item(QStringLiteral("4500000001"));

    // The bid POST is held 400 ms, and at 100 ms a row is removed during the wait.
    f->knob("POST", 400);
    QTimer::singleShot(100, [&] {
        f->items.removeAt(f->items.indexOf(removeIt ? kItem : kOther));
    });

    if (placing) {
        const PlacementResult r = f->place();
        // Removing the record does not change what the site answered; recordWritten tells whether
        // a record was still there to write to.
        QCOMPARE(r.outcome, POutcome::HighBidder); // reported all the same
        QCOMPARE(r.recordWritten, !removeIt);
        QVERIFY(f->savedAnswer().contains("You are the current high bidder"));
    } else {
        const ValidationResult r = f->validate();
        QCOMPARE(r.outcome, removeIt ? VOutcome::Gone : VOutcome::Validated);
    }

    // Nothing landed on another record.
    QCOMPARE(f->item(QStringLiteral("4500000001")), last);
    if (!removeIt) {
        QCOMPARE(f->items.indexOf(kItem), 1);
        QCOMPARE(f->item().BidStatus, placing ? SnipeStatus::BidPlaced : SnipeStatus::BidValidated);
        QCOMPARE(f->stored().BidStatus, f->item().BidStatus);
    } else {
        QCOMPARE(f->items.indexOf(kItem), 0);
        QCOMPARE(f->item(kOther), other);
    }
}

void TestBidding::answerReader_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");

    // The current bid line is taken only after the outbid sentence, and is copied in its own
    // letter case.
    QTest::newRow("outbid with current bid line")
        << "<p>You have been outbid by another bidder.</p><p>Current bid: US $15.00</p><p>More</p>"
        << int(POutcome::Outbid) << "You Have Been Outbid - Current bid: US $15.00 - See Bid Results";
    QTest::newRow("outbid, other letter case, current bid at the end")
        << "<p>YOU HAVE BEEN OUTBID BY ANOTHER BIDDER</p><p>current bid: US $9.00"
        << int(POutcome::Outbid) << "You Have Been Outbid - current bid: US $9.00 - See Bid Results";
    QTest::newRow("outbid without current bid") << "<p>You have been outbid by another bidder.</p>"
                                                << int(POutcome::Outbid) << "You Have Been Outbid - See Bid Results";
    // A current bid line before the sentence is ignored.
    QTest::newRow("current bid only before the sentence")
        << "<p>Current bid: US $1.00</p><p>You have been outbid by another bidder.</p>" << int(POutcome::Outbid)
        << "You Have Been Outbid - See Bid Results";
    QTest::newRow("high bidder") << "<p>You are the current high bidder for this item.</p>"
                                 << int(POutcome::HighBidder) << "You are the current high bidder - See Bid Results";
    // The high-bidder phrase is matched in its exact letter case, unlike outbid and ended; in
    // lower case the page is Unknown.
    QTest::newRow("high bidder in lower case is not confirmed")
        << "<p>you are the current high bidder</p>" << int(POutcome::Unknown)
        << "Error! Bid Not Confirmed - Unknown Bid Results - Item 123 - See Bid Results";
    QTest::newRow("ended, any letter case") << "<h1>AUCTION ENDED</h1>" << int(POutcome::Ended)
                                            << "Auction Already Ended - See Bid Results";
    QTest::newRow("sign-in page") << "<html><head><title> Sign In </title></head><body>Sign in</body></html>"
                                  << int(POutcome::SignInPage)
                                  << "Error! Bid Not Accepted - Sign In Page Returned - Item 123 - See Bid Results";
    // A sign-in page wins over any success or outbid phrase it holds.
    QTest::newRow("sign-in page holding a success phrase")
        << "<html><head><title>Sign In</title></head><body><p>You are the current high bidder</p></body></html>"
        << int(POutcome::SignInPage) << "Error! Bid Not Accepted - Sign In Page Returned - Item 123 - See Bid Results";
    QTest::newRow("sign-in page holding the outbid sentence")
        << "<html><head><title>Sign In</title></head><body><p>You have been outbid by another bidder.</p></body></html>"
        << int(POutcome::SignInPage) << "Error! Bid Not Accepted - Sign In Page Returned - Item 123 - See Bid Results";
    QTest::newRow("empty") << "" << int(POutcome::NoAnswer) << "Error! No Bid Results Returned! - bob - Item 123";
}

void TestBidding::answerReader()
{
    QFETCH(QString, html);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    // readAnswer is static and uses no fixture state; item 123 and bob only go into the texts.
    const PlacementResult r = BidPlacement::readAnswer(html, QStringLiteral("123"), kBob);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.text, text);
}

void TestBidding::proxyBidding_data()
{
    QTest::addColumn<QString>("before"); // "bidder max" bids placed first, ";" between
    QTest::addColumn<QString>("bid");    // "bidder max"
    QTest::addColumn<qint64>("reserve");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<QString>("leader");

    // Columns: before | bid | reserve | kind | price | leader
    QTest::newRow("first bid: opening price") << "" << "bob 20.00" << qint64(0) << int(BidResult::Kind::HighBidder)
                                              << qint64(100) << "bob";
    // bob's 20.00 maximum beats carol's 10.00, so the price is 1000 + 50 = 1050.
    QTest::newRow("higher maximum leads one increment above")
        << "carol 10.00" << "bob 20.00" << qint64(0) << int(BidResult::Kind::HighBidder) << qint64(1050) << "bob";
    // carol's 20.00 holds; the price goes to bob's 1500 + 50 = 1550 and carol stays ahead.
    QTest::newRow("lower maximum is outbid, price one increment above it")
        << "carol 20.00" << "bob 15.00" << qint64(0) << int(BidResult::Kind::Outbid) << qint64(1550) << "carol";
    // A tie goes to the earlier bid at the tied 2000, with no step added.
    QTest::newRow("equal maximum: the earlier bid stands")
        << "carol 20.00" << "bob 20.00" << qint64(0) << int(BidResult::Kind::Outbid) << qint64(2000) << "carol";
    // After those bids the price is 1550, so dave's 15.50 does not exceed it; it is TooLow and
    // leaves price and leader as they were.
    QTest::newRow("below the least next bid") << "carol 20.00;bob 15.00" << "dave 15.50" << qint64(0)
                                              << int(BidResult::Kind::TooLow) << qint64(1550) << "carol";
    // With a reserve of 5000 and bob's maximum above it, the price is lifted to the reserve.
    QTest::newRow("reserve reached lifts the price") << "" << "bob 60.00" << qint64(5000)
                                                     << int(BidResult::Kind::HighBidder) << qint64(5000) << "bob";
    // bob leads at 550, one step above carol's 5.00. BOB raising the maximum matches bob whatever
    // the letter case, and the price does not move.
    QTest::newRow("leader raises the maximum, other letter case")
        << "bob 10.00;carol 5.00" << "BOB 30.00" << qint64(0) << int(BidResult::Kind::HighBidder) << qint64(550)
        << "bob";
}

void TestBidding::proxyBidding()
{
    QFETCH(QString, before);
    QFETCH(QString, bid);
    QFETCH(qint64, reserve);
    QFETCH(int, kind);
    QFETCH(qint64, price);
    QFETCH(QString, leader);

    Auction a;
    a.item = kItem;
    a.startPrice = a.price = 100;
    a.reserve = reserve;
    a.endMs = 2000;
    // Earlier bids, one per ;-separated entry, are split into bidder and amount and each placed
    // with 1 and 1000 as the last two arguments.
    for (const QString &b : before.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        sandbox::ProxyBidding::placeBid(a, b.section(QLatin1Char(' '), 0, 0),
                                        Auctions::parseAmount(b.section(QLatin1Char(' '), 1)), 1, 1000);
    const BidResult r = sandbox::ProxyBidding::placeBid(a, bid.section(QLatin1Char(' '), 0, 0),
                                                        Auctions::parseAmount(bid.section(QLatin1Char(' '), 1)), 1, 1000);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(a.price, price);
    QCOMPARE(a.highBidder, leader);
    // The same call with 2000, equal to endMs, as its last argument is answered Ended whatever the
    // amount.
    QCOMPARE(int(sandbox::ProxyBidding::placeBid(a, QStringLiteral("x"), 100000, 1, 2000).kind),
             int(BidResult::Kind::Ended));
}

// Runs without a GUI but with a core application, whose event loop the timers and waitFor loops
// need.
QTEST_GUILESS_MAIN(TestBidding)
#include "tst_bidding.moc"

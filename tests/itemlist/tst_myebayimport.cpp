/*
 * Tests of MyEbayImport run against a simulated site on which member "bob" is signed in. Fixture
 * wires RemainingTimeText, ItemGridData, Categories and MyEbayImport onto one shared state, item
 * list and port. list() seeds auctions and a named My eBay list on the site.
 * MnuSubAMEI_Click(index) then imports that list and returns how many items it added. The tests
 * check that count, the question put to the port, the item numbers, the status text and that
 * UpdatingItems, AddingItems and CancelDownload all end clear. collectNumbers is tested on its
 * own, against raw HTML strings.
 */
#include "support/SiteProfile.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"

#include "itemlist/Categories.h"
#include "itemlist/ItemGridData.h"
#include "itemlist/MyEbayImport.h"
#include "itemlist/RemainingTimeText.h"
#include "sandbox/ItemPages.h"
#include "sandbox/Knob.h"
#include "sandbox/MyEbayPages.h"
#include "sandbox/SignInPages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {
// End time, in epoch milliseconds, that list() gives each auction it creates. It is sent as a
// double because the command is a JSON object.
const qint64 runningEnd = QDateTime(QDate(2030, 1, 16), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch();

// Member "bob" signed in on the simulated site, with its item pages, sign-in and My eBay lists.
struct Fixture : WithAdder<WithItems<SiteProfile<Clock>>>
{
    // C++ builds members in declaration order, and each of these four is built from members
    // declared above it. Moving one above what it takes would hand it an object that does not yet
    // exist.
    RemainingTimeText times{state, items, remaining};
    ItemGridData grid{state, items, times};
    Categories categories{state, items, grid, port};
    // The import gets the adder and the categories too, so it can add each item and name the
    // current category in its question.
    MyEbayImport import{state, items, exchange, signIn, adder, categories, port};

    Fixture()
    {
        state.UserID = QStringLiteral("bob");
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        // The category must be in the settings before Load_Categories_Menu reads them, or General
        // would not be a known category.
        settings.setValue(QStringLiteral("Categories"), QStringLiteral("General"), QStringLiteral("1"));
        categories.Load_Categories_Menu();
        sandbox::ItemPages::install(site);
        sandbox::SignInPages::install(site);
        sandbox::MyEbayPages::install(site);
        start({SiteHosts::Item, SiteHosts::SignIn, SiteHosts::Member, SiteHosts::Adult});
        // Timeout and retry delay are kept short so that failing or retried requests finish
        // quickly.
        exchange.setTimeoutMs(5000);
        exchange.setRetryDelayMs(50);
    }

    // Seeds one running auction per number, then a My eBay list holding the same numbers in the
    // given order, duplicates kept. The list is split into pages of pageSize. signInPages sign-in
    // pages are served first, and each one should be met by signing in again.
    void list(const QString &name, const QStringList &numbers, int pageSize = 25, int signInPages = 0)
    {
        for (const QString &n : numbers)
            site.command({{QStringLiteral("cmd"), QStringLiteral("auction")}, {QStringLiteral("item"), n},
                          {QStringLiteral("endMs"), double(runningEnd)}});
        site.command({{QStringLiteral("cmd"), QStringLiteral("myebay")}, {QStringLiteral("list"), name},
                      {QStringLiteral("items"), QJsonArray::fromStringList(numbers)},
                      {QStringLiteral("pageSize"), pageSize}, {QStringLiteral("signInPages"), signInPages}});
    }
    // Item numbers in list order. Items are indexed from 1 to ItemCount inclusive.
    QStringList numbers() const
    {
        QStringList out;
        for (int i = 1; i <= items.ItemCount(); ++i)
            out.append(items[i].ItemNumber);
        return out;
    }
    bool flagsClear() const { return !state.UpdatingItems && !state.AddingItems && !state.CancelDownload; }
};
} // namespace

// "Add My eBay Items" against the simulated site's My eBay lists.
class TestMyEbayImport : public QObject
{
    Q_OBJECT
private slots:
    void collect_data();
    void collect();
    void listsAddTheirNewItems_data();
    void listsAddTheirNewItems();
    void signInPageInAnyFormSignsInAgain_data();
    void signInPageInAnyFormSignsInAgain();
    void declinedOrBusyAddsNothing();
    void cancelKeepsWhatWasAdded_data();
    void cancelKeepsWhatWasAdded();
    void goneWhileThePageIsFetched();
};

void TestMyEbayImport::collect_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("numbers");
    // Each marker occurrence yields the number after the nearest Item= before it. Here that number
    // repeats, because the second marker still looks back to the first Item=.
    QTest::newRow("two markers after one number, then another")
        << "<a href=x?Item=123456789&ssPageName=MEBI:IT>a</a> MEBI:IT <a href=x?Item=987654321&p=MEBI:IT>"
        << QStringList{"123456789", "123456789", "987654321"};
    QTest::newRow("line break after Item=") << "x?Item=\r\n123456789&q=MEBI:IT" << QStringList{"123456789"};
    QTest::newRow("any letter case") << "x?ITEM=123456789&q=mebi:it" << QStringList{"123456789"};
    // A marker with no Item= before it ends the scan, so the later, well-formed pair is never
    // reached.
    QTest::newRow("no Item= before a marker ends it") << "MEBI:IT x?Item=123456789&q=MEBI:IT" << QStringList();
    QTest::newRow("other character after Item=") << "x?Item=abc&q=MEBI:IT" << QStringList();
}

void TestMyEbayImport::collect()
{
    QFETCH(QString, html);
    QFETCH(QStringList, numbers);
    QCOMPARE(MyEbayImport::collectNumbers(html, QStringLiteral("MEBI:IT")), numbers);
}

void TestMyEbayImport::listsAddTheirNewItems_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("onSite");
    QTest::addColumn<QStringList>("listed"); // in the item list before
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("signInPages");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("question");
    const QString general = QStringLiteral("Current Category = General\r\n\r\nAdd New Items?");
    // The list names four entries, one of them twice, and 4500000003 is already listed. "New
    // Items" counts the three distinct numbers, but only 4500000001 and 4500000002 are appended
    // after the existing item, so 2 are added.
    QTest::newRow("watching, one listed, one twice")
        << 3 << QStringList{"4500000001", "4500000002", "4500000001", "4500000003"} << QStringList{"4500000003"} << 25
        << 0 << QStringList{"4500000003", "4500000001", "4500000002"}
        << "Items I'm Watching = 4\r\nNew Items = 3\r\n" + general;
    QTest::newRow("empty list") << 0 << QStringList() << QStringList() << 25 << 0 << QStringList()
                                << "Items I'm Bidding On = 0\r\nNew Items = 0\r\n" + general;
    // A page size of 2 spreads five items over three pages, and all of them must be read.
    QTest::newRow("several pages") << 3 << QStringList{"4500000001", "4500000002", "4500000003", "4500000004", "4500000005"}
                                   << QStringList() << 2 << 0
                                   << QStringList{"4500000001", "4500000002", "4500000003", "4500000004", "4500000005"}
                                   << "Items I'm Watching = 5\r\nNew Items = 5\r\n" + general;
    QTest::newRow("sign-in page in between") << 1 << QStringList{"4500000007"} << QStringList() << 25 << 1
                                             << QStringList{"4500000007"}
                                             << "Items I'm Selling = 1\r\nNew Items = 1\r\n" + general;
    QTest::newRow("sold, with period and amount")
        << 2 << QStringList{"4500000008"} << QStringList() << 25 << 0 << QStringList{"4500000008"}
        << "Items I've Sold = 1\r\nPeriod = Last 31 days\r\nTotal Amount = US $1,210.00\r\nNew Items = 1\r\n" + general;
}

void TestMyEbayImport::listsAddTheirNewItems()
{
    QFETCH(int, index);
    QFETCH(QStringList, onSite);
    QFETCH(QStringList, listed);
    QFETCH(int, pageSize);
    QFETCH(int, signInPages);
    QFETCH(QStringList, after);
    QFETCH(QString, question);
    Fixture f;
    // Lists[index].page is the name under which the site serves the list that index selects.
    f.list(MyEbayImport::Lists[index].page, onSite, pageSize, signInPages);
    for (const QString &n : listed)
        QCoro::waitFor(f.adder.Add_Auction_Item(n));
    QCOMPARE(f.numbers(), listed);

    // The return value is the number of items added. In the first row that is 3 − 1 = 2.
    QCOMPARE(QCoro::waitFor(f.import.MnuSubAMEI_Click(index)), int(after.size() - listed.size()));
    // The port records each question as title|text. The title names the list chosen by index.
    QCOMPARE(f.port.questions, QStringList{"Add Items " + MyEbayImport::Lists[index].name + "|" + question});
    QCOMPARE(f.port.okCancelIcons, QList{Questions::OkCancelIcon::Question});
    QCOMPARE(f.numbers(), after);
    QCOMPARE(f.port.status(), MyEbayImport::CompletedText);
    QVERIFY(f.flagsClear());
    // One operation-log line is expected per sign-in page the site served.
    QCOMPARE(f.opLogLines().filter(QStringLiteral("My eBay answered with the sign-in page")).size(), signInPages);
}

void TestMyEbayImport::signInPageInAnyFormSignsInAgain_data()
{
    QTest::addColumn<QByteArray>("page");
    const QByteArray form = "<form method=\"post\" action=\"/ws/eBayISAPI.dll?SignIn\">User ID <input name=\"userid\">"
                            "Password <input type=\"password\" name=\"pass\"></form>";
    QTest::newRow("titled 'Sign In - eBay'")
        << QByteArray("<html><head><title>Sign In - eBay</title></head><body></body></html>");
    QTest::newRow("titled 'eBay Sign In'")
        << QByteArray("<html><head><title>eBay Sign In</title></head><body></body></html>");
    QTest::newRow("the sign-in form under another title")
        << QByteArray("<html><head><title>Welcome to eBay</title></head><body>" + form + "</body></html>");
}

// A lapsed session's sign-in page, whatever its title, is no empty list: signed in again, the list is read.
void TestMyEbayImport::signInPageInAnyFormSignsInAgain()
{
    QFETCH(QByteArray, page);
    Fixture f;
    f.list(MyEbayImport::Lists[3].page, {QStringLiteral("4500000001")});
    // Shared so that the copied lambda and the test see the same flag.
    auto once = std::make_shared<bool>(true);
    // A route added later answers first.
    f.site.on(QStringLiteral("member"), "GET", sandbox::MyEbayPages::Path,
              [page, once](const sandbox::Request &) -> std::optional<sandbox::Response> {
                  // std::exchange returns true only on the first call. The sign-in page is
                  // therefore served once, and after that nullopt lets the earlier list route
                  // answer.
                  if (!std::exchange(*once, false))
                      return std::nullopt;
                  return sandbox::Response::html(page);
              });

    // The sign-in page is not taken as an empty list. After signing in again the one item is read
    // and added.
    QCOMPARE(QCoro::waitFor(f.import.MnuSubAMEI_Click(3)), 1);
    QCOMPARE(f.numbers(), QStringList{"4500000001"});
    QCOMPARE(f.opLogLines().filter(QStringLiteral("My eBay answered with the sign-in page")).size(), 1);
}

void TestMyEbayImport::declinedOrBusyAddsNothing()
{
    Fixture f;
    f.list(QStringLiteral("MyeBayWatching"), {"4500000001"});
    // The user declines the question, so nothing is downloaded and all flags are left clear.
    f.port.answerYes = false;
    QCOMPARE(QCoro::waitFor(f.import.MnuSubAMEI_Click(3)), 0);
    QCOMPARE(f.items.ItemCount(), 0);
    QVERIFY(f.flagsClear());

    // A refresh runs: it keeps its flag, nothing is fetched.
    f.state.UpdatingItems = true;
    const int before = int(f.site.log().size());
    QCOMPARE(QCoro::waitFor(f.import.MnuSubAMEI_Click(3)), 0);
    QCOMPARE(f.port.status(), QStringLiteral("Busy, Download In Progress..."));
    QVERIFY(f.state.UpdatingItems);
    // An unchanged site log shows that no request was made while busy.
    QCOMPARE(int(f.site.log().size()), before);
}

void TestMyEbayImport::cancelKeepsWhatWasAdded_data()
{
    QTest::addColumn<bool>("fromTray");
    // The refresh button sets CancelDownload; a right click on the tray icon clears AddingItems (and
    // says "Group Add Cancelled!").
    QTest::newRow("refresh button") << false;
    QTest::newRow("tray icon") << true;
}

void TestMyEbayImport::cancelKeepsWhatWasAdded()
{
    QFETCH(bool, fromTray);
    Fixture f;
    f.list(QStringLiteral("MyeBayWatching"), {"4500000001", "4500000002", "4500000003"});
    // Cancelled while the first item downloads.
    f.port.whileStatus = [&f, fromTray](const QString &text) {
        if (!text.startsWith(QLatin1String("Downloading Group Item")))
            return;
        if (fromTray)
            f.state.AddingItems = false;
        else
            f.state.CancelDownload = true;
    };
    QCOMPARE(QCoro::waitFor(f.import.MnuSubAMEI_Click(3)), 1);
    QCOMPARE(f.numbers(), QStringList{"4500000001"});
    QCOMPARE(f.port.status(), MyEbayImport::CancelledText);
    // Both ways of cancelling must leave AddingItems and CancelDownload clear afterwards.
    QVERIFY(f.flagsClear());
}

// The run's owner goes while the list's page is on its way (the program's end takes it): once the fetch
// ends, the run touches nothing of it and asks no question.
void TestMyEbayImport::goneWhileThePageIsFetched()
{
    Fixture f;
    f.list(MyEbayImport::Lists[3].page, {QStringLiteral("4500000001")});
    // The member host takes the list's request and never answers.
    sandbox::Knob stall;
    stall.host = QStringLiteral("member");
    stall.pathPrefix = sandbox::MyEbayPages::Path;
    // A stallAfter of 0 makes the member host stall the list request at once.
    stall.stallAfter = 0;
    f.site.addKnob(stall);
    // This import is built on the heap so it can be destroyed while its task is still waiting.
    auto import = std::make_unique<MyEbayImport>(f.state, f.items, f.exchange, f.signIn, f.adder, f.categories, f.port);
    QCoro::Task<int> run = import->MnuSubAMEI_Click(3);
    // The wait lasts until the stalled request has reached the site, so the import really is
    // mid-fetch when it is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!f.site.requests(QStringLiteral("member"), sandbox::MyEbayPages::Path).isEmpty(), 30000);
    import.reset();
    // The user's cancel ends the fetch.
    f.exchange.cancel(CancelGroup::Download);
    // The task still completes and returns 0 without touching the destroyed import, asking nothing
    // and adding nothing.
    QCOMPARE(QCoro::waitFor(std::move(run)), 0);
    QVERIFY(f.port.questions.isEmpty());
    QCOMPARE(f.items.ItemCount(), 0);
}

QTEST_GUILESS_MAIN(TestMyEbayImport)
#include "tst_myebayimport.moc"

/*
 * Tests the group add, which takes the values of ticked listing boxes, keeps the item numbers in
 * them and adds those items one after another. Each test builds a Fixture: member "bob" on the
 * simulated site with item and listing pages and four running auctions. It also holds a GroupAdd
 * made from the fixture's state, port and adder. Results are read back through the item list, the
 * port's balloons and status, and the AddingItems flag, which the run clears when it ends and
 * which also stops a run when cleared from outside.
 */
#include "support/SiteProfile.h"
#include "support/WebEngineTestMain.h"
#include "support/WithAdder.h"
#include "support/WithItems.h"

#include "common/Wait.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"
#include "sandbox/ListingPages.h"
#include "shell/GroupAdd.h"
#include "common/WindowPort.h"
#include "shell/ui/BrowserWindow.h"

#include <QApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {
// Every auction on the site ends at this one instant, given in milliseconds since the epoch as the
// site's endMs field takes it.
const qint64 runningEnd = QDateTime(QDate(2030, 1, 16), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch();

// Member "bob" on the simulated site with its item pages and its listing page.
struct Fixture : WithAdder<WithItems<SiteProfile<Clock>>>
{
    // A member of the derived struct, so the base classes that own state, port and adder are built
    // before it.
    GroupAdd group{state, port, adder};

    Fixture()
    {
        state.UserID = QStringLiteral("bob");
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        sandbox::ItemPages::install(site);
        sandbox::ListingPages::install(site);
        start({SiteHosts::Item, SiteHosts::SignIn, SiteHosts::Member, SiteHosts::Adult});
        // Each exchange with the site gives up after 5 s and retries after 50 ms.
        exchange.setTimeoutMs(5000);
        exchange.setRetryDelayMs(50);
        for (const char *n : {"4500000001", "4500000002", "4500000003", "4500000004"})
            site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                          {QStringLiteral("item"), QString::fromLatin1(n)},
                          {QStringLiteral("title"), QStringLiteral("Lamp ") + QString::fromLatin1(n)},
                          {QStringLiteral("endMs"), double(runningEnd)}});
    }

    // The item list counts from 1 to ItemCount inclusive, so this lists the numbers in the order
    // they were added.
    QStringList numbers() const
    {
        QStringList out;
        for (int i = 1; i <= items.ItemCount(); ++i)
            out.append(items[i].ItemNumber);
        return out;
    }
    // The run's own balloons (each add shows its own as well).
    QStringList balloonTexts() const
    {
        // Only the run's titles count: "Group Add…" and "Downloading Group Items".
        QStringList out;
        for (const auto &b : port.balloons)
            if (b.title.startsWith(QLatin1String("Group Add")) || b.title == QLatin1String("Downloading Group Items"))
                out.append(b.title + QLatin1Char('|') + b.text);
        return out;
    }
};
} // namespace

// The group add: the boxes ticked on a listing page in the program's browser window, read from the
// live page, added one after another.
class TestGroupAdd : public QObject
{
    Q_OBJECT
private slots:
    void itemNumbers_data();
    void itemNumbers();
    void addsTheBoxesTickedOnTheLivePage();
    void nothingTicked();
    void cancelKeepsWhatWasAdded();
    void goneBetweenItems();
};

// Each value gives the first run of digits in it: "item 4500000001x9" gives 4500000001, a value
// without a digit gives nothing, and a repeated value is kept each time.
void TestGroupAdd::itemNumbers_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("plain") << QStringList{"4500000001", "4500000002"} << QStringList{"4500000001", "4500000002"};
    QTest::newRow("digits after other text") << QStringList{"item 4500000001x9"} << QStringList{"4500000001"};
    QTest::newRow("no digit: skipped") << QStringList{"none", "4500000002"} << QStringList{"4500000002"};
    QTest::newRow("twice: kept twice") << QStringList{"4500000001", "4500000001"}
                                       << QStringList{"4500000001", "4500000001"};
}

void TestGroupAdd::itemNumbers()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, numbers);
    QCOMPARE(GroupAdd::itemNumbers(values), numbers);
}

void TestGroupAdd::addsTheBoxesTickedOnTheLivePage()
{
    Fixture f;
    Browser desktop; // the port's defaults: no desktop browser
    BrowserWindow browser(desktop);
    QSignalSpy loaded(&browser, &BrowserWindow::loadFinished);
    browser.openUrl(f.site.url(QStringLiteral("item")) + QString::fromLatin1(sandbox::ListingPages::Path));
    QVERIFY(loaded.wait(60000));
    QVERIFY(loaded.at(0).at(0).toBool());

    // The user unticks the box the markup ticked and ticks the second and fourth.
    bool ticked = false;
    // The script runs asynchronously, and the callback only sets a flag that the wait below polls
    // for up to 20 s.
    browser.view()->page()->runJavaScript(
        QStringLiteral("var b = document.getElementsByTagName('input');"
                       "b[0].checked = false; b[1].checked = true; b[3].checked = true; true"),
        [&ticked](const QVariant &) { ticked = true; });
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return ticked; })));

    // The first box, ticked by the markup, is missing from the result: the values come from the
    // page as the user left it, not from its markup.
    const QStringList values = QCoro::waitFor(browser.checkedItemBoxes());
    QCOMPARE(values, (QStringList{"4500000002", "4500000004"}));
    // The count added is returned: two, with one progress balloon per item ("k of n") and then the
    // completion balloon.
    QCOMPARE(QCoro::waitFor(f.group.AddItemGroup(values)), 2);
    QCOMPARE(f.numbers(), (QStringList{"4500000002", "4500000004"}));
    QCOMPARE(f.balloonTexts(), (QStringList{"Downloading Group Items|Adding Item 4500000002, 1 of 2",
                                            "Downloading Group Items|Adding Item 4500000004, 2 of 2",
                                            "Group Add Completed|2 Items Added"}));
    QVERIFY(!f.state.AddingItems);
}

void TestGroupAdd::nothingTicked()
{
    Fixture f;
    // An empty list adds nothing, returns 0 and says "No Items Selected!" in a balloon and in the
    // status line.
    QCOMPARE(QCoro::waitFor(f.group.AddItemGroup({})), 0);
    QCOMPARE(f.balloonTexts(), QStringList{"Group Add|No Items Selected!"});
    QCOMPARE(f.port.status(), QStringLiteral("No Items Selected!"));
    QVERIFY(!f.state.AddingItems);
}

void TestGroupAdd::cancelKeepsWhatWasAdded()
{
    Fixture f;
    // A right click on the tray icon while the first item downloads.
    f.port.whileStatus = [&f](const QString &text) {
        if (text.startsWith(QLatin1String("Downloading Group Item")))
            f.state.AddingItems = false;
    };
    // With AddingItems cleared during the first download, that item is still added and kept, the
    // run returns 1, and no further progress or completion balloon follows.
    QCOMPARE(QCoro::waitFor(f.group.AddItemGroup({"4500000001", "4500000002", "4500000003"})), 1);
    QCOMPARE(f.numbers(), QStringList{"4500000001"});
    QCOMPARE(f.balloonTexts(), QStringList{"Downloading Group Items|Adding Item 4500000001, 1 of 3"});
}

// The run's owner goes while the run waits for its next item (the program's end takes it): the run
// ends there, touching nothing of it.
void TestGroupAdd::goneBetweenItems()
{
    Fixture f;
    auto group = std::make_unique<GroupAdd>(f.state, f.port, f.adder);
    QCoro::Task<int> run = group->AddItemGroup({QStringLiteral("4500000001"), QStringLiteral("4500000002")});
    // The GroupAdd is destroyed before the run is awaited.
    group.reset();
    // The run returns 0 and adds no item.
    QCOMPARE(QCoro::waitFor(std::move(run)), 0);
    QCOMPARE(f.items.ItemCount(), 0);
}

QUILLON_WEBENGINE_TEST_MAIN(TestGroupAdd)
#include "tst_groupadd.moc"

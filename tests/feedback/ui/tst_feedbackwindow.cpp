/*
 * Drives the feedback window against a simulated auction site and checks what it shows and what
 * the mouse does to it. Each test builds a Fixture, which installs the sign-in and feedback pages,
 * starts the site hosts and sets the user to bob. transactions() seeds the site before a window is
 * made, and find() presses the fetch button and blocks until the fetch stops running. The cell
 * helpers take 1-based rows and read the widget's 0-based rows.
 */
#include "support/SiteProfile.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "feedback/Feedback.h"
#include "feedback/ui/FeedbackWindow.h"
#include "net/SignIn.h"
#include "sandbox/FeedbackPages.h"
#include "sandbox/SignInPages.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

// The feedback window over the simulated site: how it opens, the grid a fetch fills, and marks made
// with the mouse.
class TestFeedbackWindow : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTheStoredChoicesAndAnEmptyGrid();
    // Each data row gives a number of transactions and the grid row count expected after one fetch
    // of them.
    void aFetchFillsTheGrid_data();
    void aFetchFillsTheGrid();
    void theMouseMarksInColumnC();
};

namespace {
struct Fixture : SiteProfile<>
{
    // signIn is declared before feedback, so it is built first and already exists when feedback is
    // constructed with it.
    SignIn signIn{state, exchange, port};
    Feedback feedback{state, exchange, signIn, port, port, port};

    Fixture()
    {
        sandbox::SignInPages::install(site);
        sandbox::FeedbackPages::install(site);
        // Both page sets are installed before start(), which is given the auction hosts plus the
        // feedback host.
        start(auctionHosts() << SiteHosts::Feedback);
        state.UserID = QStringLiteral("bob");
    }
    void transactions(int n)
    {
        // Transaction i is with member mi, on item 1000+i, named "Thing i"; n = 3 gives m1 to m3
        // and items 1001 to 1003, the values the grid checks expect.
        for (int i = 1; i <= n; ++i)
            site.command({{"cmd", "transaction"}, {"member", "bob"}, {"other", QStringLiteral("m%1").arg(i)},
                          {"item", QString::number(1000 + i)}, {"name", QStringLiteral("Thing %1").arg(i)}});
    }
    void commentFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(paths.data(name));
        // A failed QVERIFY here returns only from this helper; the failure is recorded and the
        // calling test goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Presses "Find All Transactions" and waits for the fetch to end.
    void find(FeedbackWindow &w)
    {
        QTest::mouseClick(w.findButton(), Qt::LeftButton);
        // The fetch is over once running() turns false; waitUntil polls for it with a limit of
        // 10000 and waitFor blocks on the result.
        const auto ended = [this] { return !feedback.running(); };
        QVERIFY(QCoro::waitFor(waitUntil(10000, ended)));
    }
};

QString cell(const QTableWidget *grid, int row, int col)
{
    // Row 1 is the widget's row 0; a missing item reads as an empty string, so blank rows and rows
    // past the data compare equal to QString().
    const QTableWidgetItem *item = grid->item(row - 1, col);
    return item ? item->text() : QString();
}

QString markOf(const QTableWidget *grid, int row)
{
    const QTableWidgetItem *item = grid->item(row - 1, FeedbackWindow::MarkColumn);
    // The mark is read from the TypeRole data of the mark column, not from its text; an unmarked
    // row gives an empty string.
    return item ? item->data(FeedbackWindow::TypeRole).toString() : QString();
}

QPoint centreOf(const QTableWidget *grid, int row, int col)
{
    // The centre of the cell in viewport coordinates, where the tests send their mouse events; it
    // needs a laid-out grid.
    return grid->visualRect(grid->model()->index(row - 1, col)).center();
}
} // namespace

void TestFeedbackWindow::opensWithTheStoredChoicesAndAnEmptyGrid()
{
    Fixture f;
    // Three CRLF-ended lines give the three entries counted below.
    f.commentFile(QStringLiteral("SellerComments.txt"), "Fast payment\r\nGreat buyer\r\nA+\r\n");
    Keys::Options::BuySellIndex.set(f.settings, 1);
    Keys::Options::FeedbackSeller.set(f.settings, 1);
    // A table (with a mark) from an earlier opening stays, while the grid starts empty.
    f.transactions(2);
    QVERIFY(QCoro::waitFor(f.feedback.GetTransactions()));
    f.feedback.FBItems_Click(0, 1, 1, false);

    // The colour is read with its low byte as red: 0xC0FFEE gives red 0xEE, green 0xFF, blue 0xC0,
    // the base colour checked below.
    FeedbackWindow w(f.feedback, QStringLiteral("bob"), 0xC0FFEE);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quillon II Feedback For bob"));
    QVERIFY(w.categoryButton(1)->isChecked());
    QVERIFY(w.typeButton(0)->isChecked());
    QCOMPARE(f.feedback.feedbackType(), QStringLiteral("positive"));
    QCOMPARE(w.commentList()->count(), 3);
    QCOMPARE(w.commentList()->currentRow(), 1);
    QCOMPARE(w.commentList()->palette().color(QPalette::Base), QColor(0xEE, 0xFF, 0xC0));
    // Two transactions are held, yet the new grid has 19 empty rows.
    QCOMPARE(w.grid()->rowCount(), 19);
    QCOMPARE(w.grid()->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers.append(w.grid()->horizontalHeaderItem(c)->text());
    QCOMPARE(headers, (QStringList{"C", "Buy/Sell", "User ID", "Item Number", "Item Name"}));
    QCOMPARE(cell(w.grid(), 1, FeedbackWindow::UserColumn), QString());
    QCOMPARE(f.feedback.count(), 2);
    // The mark made through the Feedback object before the window existed is still on the first
    // transaction.
    QVERIFY(f.feedback.FBTrans()[0].marked());
    QCOMPARE(w.statusLabel()->text(), QStringLiteral("Quillon Feedback"));
    QVERIFY(!w.cancelButton()->isEnabled());

    // Exit: the next fetch signs in again.
    QVERIFY(f.feedback.signedIn());
    QTest::mouseClick(w.exitButton(), Qt::LeftButton);
    // Exit drops the sign-in, which is why a later fetch signs in again.
    QVERIFY(!f.feedback.signedIn());
}

void TestFeedbackWindow::aFetchFillsTheGrid_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows"); // below the header row
    // The grid keeps its 19 opening rows for up to that many transactions and grows to one row per
    // transaction beyond them.
    QTest::newRow("5 keep the opening rows") << 5 << 19;
    QTest::newRow("10 keep them too") << 10 << 19;
    QTest::newRow("25 get a row each") << 25 << 25;
}

void TestFeedbackWindow::aFetchFillsTheGrid()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    Fixture f;
    f.transactions(count);
    FeedbackWindow w(f.feedback, QStringLiteral("bob"), 0xFFFFFF);
    w.show();
    f.find(w);
    // The focus is back on the button, where the click put it.
    QCOMPARE(w.focusWidget(), w.findButton());
    QCOMPARE(w.grid()->rowCount(), rows);
    QCOMPARE(w.countLabel()->text(), QStringLiteral("Comments to Leave = ") + QString::number(count));
    // Each fetched row starts unmarked with "NONE", its other cells as transactions() made them.
    for (int r = 1; r <= count; ++r) {
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::BuySellColumn), QStringLiteral("NONE"));
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::UserColumn), QStringLiteral("m%1").arg(r));
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::ItemColumn), QString::number(1000 + r));
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::NameColumn), QStringLiteral("Thing %1").arg(r));
        QCOMPARE(markOf(w.grid(), r), QString());
    }
    // The row after the last transaction stays empty.
    QCOMPARE(cell(w.grid(), count + 1, FeedbackWindow::UserColumn), QString());
}

void TestFeedbackWindow::theMouseMarksInColumnC()
{
    Fixture f;
    f.commentFile(QStringLiteral("BuyerComments.txt"), "Great seller\r\n");
    f.transactions(12);
    FeedbackWindow w(f.feedback, QStringLiteral("bob"), 0xFFFFFF);
    // Sized so the clicked cells lie in the visible viewport, where visualRect gives usable
    // positions.
    w.resize(900, 700);
    w.show();
    f.find(w);
    QWidget *cells = w.grid()->viewport();

    // With the default choices a click on row 2 in column C marks it "positive", sets "BUY" and
    // takes the first line of the buyer comment file; row 2 is FBTrans()[1].
    QTest::mouseClick(cells, Qt::LeftButton, {}, centreOf(w.grid(), 2, FeedbackWindow::MarkColumn));
    QCOMPARE(markOf(w.grid(), 2), QStringLiteral("positive"));
    QCOMPARE(cell(w.grid(), 2, FeedbackWindow::BuySellColumn), QStringLiteral("BUY"));
    QCOMPARE(f.feedback.FBTrans()[1].comment, QStringLiteral("Great seller"));
    // The item name column changes nothing.
    QTest::mouseClick(cells, Qt::LeftButton, {}, centreOf(w.grid(), 3, FeedbackWindow::NameColumn));
    QCOMPARE(markOf(w.grid(), 3), QString());

    // A drag in column C from row 3 marks to the row it ends on, with the chosen type and category.
    w.typeButton(2)->click();
    w.categoryButton(1)->click();
    // Press on row 3 and release on row 5 marks rows 3, 4 and 5; row 6 stays unmarked.
    QTest::mousePress(cells, Qt::LeftButton, {}, centreOf(w.grid(), 3, FeedbackWindow::MarkColumn));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, centreOf(w.grid(), 5, FeedbackWindow::MarkColumn));
    for (int r = 3; r <= 5; ++r) {
        QCOMPARE(markOf(w.grid(), r), QStringLiteral("neutral"));
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::BuySellColumn), QStringLiteral("SELL"));
    }
    QCOMPARE(markOf(w.grid(), 6), QString());

    // Shift-click removes every mark.
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, centreOf(w.grid(), 1, FeedbackWindow::MarkColumn));
    for (int r = 1; r <= 12; ++r) {
        QCOMPARE(markOf(w.grid(), r), QString());
        QCOMPARE(cell(w.grid(), r, FeedbackWindow::BuySellColumn), QStringLiteral("NONE"));
        QVERIFY(!f.feedback.FBTrans()[r - 1].marked());
    }
}

QTEST_MAIN(TestFeedbackWindow)
#include "tst_feedbackwindow.moc"

/*
 * Tests ItemDelete against a fixture window. The tests cover which rows a selection names, the
 * question asked, and what a confirmed delete changes: the list, the saved item file, the grid,
 * saved pages, the history file and the status line. Delete_Item reads the grid's selection and
 * asks the host, whose whileAsking hook lets a test change the list while the question is open.
 * deleteItems is called directly with item keys. A bid being placed or validated on any item
 * refuses the delete; downloads and refreshes do not.
 */
#include "core/ItemHistory.h"
#include "itemlist/GridFixture.h"
#include "itemlist/ItemDelete.h"

#include <QTest>

using namespace fixture;
using enum ItemGridData::Column;

namespace {
// The status text a refused delete leaves.
const QString kBusy = QStringLiteral("Busy, Download In Progress....");

// Items 101..105 in "General", item i ending 100×i seconds away, so the list starts in number
// order.
QList<AuctionItem> five()
{
    QList<AuctionItem> out;
    for (int i = 1; i <= 5; ++i)
        out.append(item(QString::number(100 + i), "General", 100 * i));
    return out;
}

// Selects grid rows first..last in the title column as a drag would, and lets the click read it.
void selectRows(fixture::Window &w, int first, int last, int col = TitleColumn)
{
    // The default column is the title column; nothingAskedOrChanged shows that a selection in
    // another column deletes nothing.
    w.grid->setCurrentCell(first, col);
    w.grid->setSelectionEnd(last, col);
    w.grid->Get_GridSelection();
}
} // namespace

class TestItemDelete : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }

    void deleteTwoOfFive()
    {
        Window w(Cats{{"General", "1"}}, five());
        // Rows 2..3 hold items 102 and 103. Pages named for those numbers, with and without the BR
        // suffix, must go. 1021 and 1022BR only share the leading digits and must stay, as must
        // 104's page.
        for (const char *name : {"102.html", "102BR.html", "103.html", "1021.html", "1022BR.html", "104.html"})
            w.touch(w.savedPage(QString::fromLatin1(name)));
        selectRows(w, 2, 3);
        // A multi-row selection gets one question. After the delete, the list, the saved file and
        // the grid agree, and each deleted item adds one history line in list order.
        QCOMPARE(ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host), ItemDelete::Outcome::Deleted);
        QCOMPARE(w.host.questions, QStringList{"Delete Auction Item(s)|Delete Multiple Selected Auction Items?"});
        QCOMPARE(w.numbers(), (QStringList{"101", "104", "105"}));
        QCOMPARE(w.savedNumbers(), (QStringList{"101", "104", "105"}));
        QCOMPARE(w.shownNumbers(), (QStringList{"101", "104", "105"}));
        // The deleted items' pages go; pages of numbers that merely begin alike stay.
        QVERIFY(!QFile::exists(w.savedPage("102.html")));
        QVERIFY(!QFile::exists(w.savedPage("102BR.html")));
        QVERIFY(!QFile::exists(w.savedPage("103.html")));
        QVERIFY(QFile::exists(w.savedPage("1021.html")));
        QVERIFY(QFile::exists(w.savedPage("1022BR.html")));
        QVERIFY(QFile::exists(w.savedPage("104.html")));
        const QDate today = QDate(2024, 3, 5);
        QCOMPARE(QString::fromLatin1(w.history()),
                 ItemHistory::line(today, "Deleted", "102", "Title 102") + "\r\n"
                     + ItemHistory::line(today, "Deleted", "103", "Title 103") + "\r\n");
        QVERIFY(ItemHistory::line(today, "Deleted", "102", "Title 102").endsWith(" - Deleted - 102 - Title 102"));
        // The selection falls back to row 1.
        QCOMPARE(w.grid->SelectedRow, 1);
        QCOMPARE(w.ui.status(), QStringLiteral("Item(s) Deleted...."));
        // Deleting keeps the backup copy as the last add left it.
        QVERIFY(!QFile::exists(w.items->backupFilePath()));
    }

    void deleteTheOnlyItem()
    {
        // A single item gets a question naming its number and title. Deleting it leaves an empty
        // list and resets the host's number box and the seller and high-bidder labels to their
        // bare captions.
        Window w(Cats{{"General", "1"}}, {item("555", "General", 100, "Lamp")});
        QCOMPARE(w.host.numBox, QStringLiteral("555"));
        selectRows(w, 1, 1);
        ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host);
        QCOMPARE(w.host.questions, QStringList{"Delete Auction Item(s)|Delete Auction Item - 555\r\n\r\n\"Lamp\" ?"});
        QCOMPARE(w.items->ItemCount(), 0);
        QCOMPARE(w.savedNumbers(), QStringList());
        QCOMPARE(QFileInfo(w.items->itemFilePath()).size(), 57); // the header record alone
        QCOMPARE(w.host.numBox, QString());
        QCOMPARE(w.host.seller, QStringLiteral("Seller:"));
        QCOMPARE(w.host.highBidder, QStringLiteral("High Bidder:"));
    }

    void lastItemOfTheCategory()
    {
        // Deleting the only "General" item clears the host fields even though "Other" still holds
        // an item.
        Window w(Cats{{"General", "1"}, {"Other", "0"}}, {item("1", "General", 100), item("2", "Other", 100)});
        selectRows(w, 1, 1);
        ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host);
        QCOMPARE(w.numbers(), QStringList{"2"});
        QCOMPARE(w.host.numBox, QString());
        QCOMPARE(w.host.highBidder, QStringLiteral("High Bidder:"));
    }

    // A selection outside the title column asks nothing; a No answer asks once. Either way the
    // list, pages, history and status stay as they were.
    void nothingAskedOrChanged_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::newRow("selection in another column") << int(ItemNumberColumn) << true << 0;
        QTest::newRow("answered No") << int(TitleColumn) << false << 1;
    }
    void nothingAskedOrChanged()
    {
        QFETCH(int, column);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        Window w(Cats{{"General", "1"}}, five());
        w.touch(w.savedPage("102.html"));
        selectRows(w, 2, 2, column);
        w.host.answerYes = answer;
        const QString status = w.ui.status();
        ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host);
        QCOMPARE(w.host.questions.size(), questions);
        QCOMPARE(w.items->ItemCount(), 5);
        QVERIFY(QFile::exists(w.savedPage("102.html")));
        QVERIFY(w.history().isEmpty());
        QCOMPARE(w.ui.status(), status);
    }

    // The question box runs the event loop: items are deleted by number, whatever happened meanwhile.
    void listChangesUnderTheQuestion_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("list reordered") << 0 << QStringList{"105", "104", "101"};
        QTest::newRow("item added in front") << 1 << QStringList{"999", "101", "104", "105"};
        QTest::newRow("an item before them removed") << 2 << QStringList{"104", "105"};
        QTest::newRow("one of them already gone") << 3 << QStringList{"101", "104", "105"};
    }
    void listChangesUnderTheQuestion()
    {
        QFETCH(int, change);
        QFETCH(QStringList, left);
        Window w(Cats{{"General", "1"}}, five());
        selectRows(w, 2, 3);
        QVector<AuctionItem> &records = w.items->records();
        // The hook runs while the question is open. records() holds the header at index 0, so
        // begin()+1 and index 1 reach the first item. Reversing gives 105..101, and case 1 puts
        // 999 first. removeAt(1) drops 101, while removeAt(2) drops 102, one of the selected pair.
        w.host.whileAsking = [&] {
            switch (change) {
            case 0: std::reverse(records.begin() + 1, records.end()); break;
            case 1: records.insert(1, item("999", "General", 10)); break;
            case 2: w.items->removeAt(1); break;
            case 3: w.items->removeAt(2); break;
            }
        };
        // 102 and 103 are found again by number in whatever list remains, so the order left is the
        // one the hook made.
        ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host);
        QCOMPARE(w.numbers(), left);
        QCOMPARE(w.savedNumbers(), left);
        // Only what was deleted here is in the history.
        const QStringList lines = QString::fromLatin1(w.history()).split("\r\n", Qt::SkipEmptyParts);
        // When the hook already removed 102, only 103 is logged.
        QCOMPARE(lines.size(), change == 3 ? 1 : 2);
    }

    void refusedWhileBidExchangeRuns_data()
    {
        QTest::addColumn<bool>("beforeQuestion");
        QTest::addColumn<QString>("status");
        QTest::newRow("placing a bid") << true << SnipeStatus::PlacingBid;
        QTest::newRow("validating a bid") << true << SnipeStatus::ValidatingBid;
        QTest::newRow("validation begins while asking") << false << SnipeStatus::ValidatingBid;
    }
    void refusedWhileBidExchangeRuns()
    {
        QFETCH(bool, beforeQuestion);
        QFETCH(QString, status);
        Window w(Cats{{"General", "1"}}, five());
        selectRows(w, 2, 2);
        // Item 5 (105) is not selected; its bid status alone refuses the delete. Set before the
        // question, nothing is asked. Set during it, the delete is still refused after the answer
        // and nothing is removed.
        if (beforeQuestion)
            (*w.items)[5].BidStatus = status;
        else
            w.host.whileAsking = [&] { (*w.items)[5].BidStatus = status; };
        QCOMPARE(ItemDelete(w.state, *w.items).Delete_Item(*w.grid, w.host), ItemDelete::Outcome::Refused);
        QCOMPARE(w.host.questions.size(), beforeQuestion ? 0 : 1);
        QCOMPARE(w.ui.status(), kBusy);
        QCOMPARE(w.items->ItemCount(), 5);
        QVERIFY(w.history().isEmpty());
    }

    // Other work does not stop a delete: a download or a refresh finds its items again by number.
    void notRefusedByDownloads()
    {
        // A download, a refresh and an already validated bid do not refuse; deleteItems takes the
        // key of item 1 directly.
        Window w(Cats{{"General", "1"}}, five());
        w.state.Downloading = true;
        w.state.UpdatingItems = true;
        (*w.items)[5].BidStatus = SnipeStatus::BidValidated;
        QCOMPARE(ItemDelete(w.state, *w.items).deleteItems({itemKeyAt(*w.items, 1)}, w.host),
                 ItemDelete::Outcome::Deleted);
        QCOMPARE(w.items->ItemCount(), 4);
    }

    // An item number that is no plain number never names a file to delete.
    void oddNumberDeletesNoFile()
    {
        // The item number holds path characters. The item itself is still removed, but the files
        // named after its last part in the data folder must stay.
        Window w(Cats{{"General", "1"}}, {item("../victim", "General", 100)});
        w.touch(w.paths.data("victim.html"));
        w.touch(w.paths.data("victimBR.html"));
        QCOMPARE(ItemDelete(w.state, *w.items).deleteItems({itemKeyAt(*w.items, 1)}, w.host),
                 ItemDelete::Outcome::Deleted);
        QCOMPARE(w.items->ItemCount(), 0);
        QVERIFY(QFile::exists(w.paths.data("victim.html")));
        QVERIFY(QFile::exists(w.paths.data("victimBR.html")));
    }
};

QTEST_GUILESS_MAIN(TestItemDelete)
#include "tst_itemdelete.moc"

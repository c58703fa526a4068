/*
 * Tests the category menu of the item-list window: sorting, loading from settings, selecting,
 * stepping, adding, deleting and moving items between categories. Each test builds a
 * fixture::Window from a category map and an item list; the window loads its menu and grid in its
 * constructor. Its recording host answers the name prompt and the yes/no question and records the
 * status text and messages. The settings section "Categories" marks the current category with "1",
 * and the helpers read it back to check what was stored.
 */
#include "itemlist/GridFixture.h"

#include <QTest>

using namespace fixture;

namespace {
// The status text shown when a download or an item update is running; each refusal below checks
// for it.
const QString kBusy = QStringLiteral("Busy, Download In Progress....");

QString categoryValue(const fixture::Window &w, const QString &name)
{
    return w.settings.value(QStringLiteral("Categories"), name, QStringLiteral("<none>"));
}

QStringList ones(const fixture::Window &w)
{
    QStringList out;
    // The names stored as "1"; after each change below exactly one is expected.
    for (const QString &k : w.settings.keys(QStringLiteral("Categories")))
        if (w.settings.value(QStringLiteral("Categories"), k) == QLatin1String("1"))
            out << k;
    return out;
}

// Books: 1, 3; Music: 2; Toys: 4.
QList<AuctionItem> mixed()
{
    return {item("1", "Books", 100), item("2", "Music", 200), item("3", "Books", 300), item("4", "Toys", 400)};
}
// Books is current; the names are given out of order and the menu shows them sorted.
const QList<QPair<QString, QString>> kThree = {{"Toys", "0"}, {"Books", "1"}, {"Music", "0"}};
} // namespace

class TestCategories : public QObject
{
    Q_OBJECT
private slots:
    // UTC and English so the end-time texts built by the fixture read the same on every machine.
    void initTestCase() { useUtcAndEnglish(); }

    void sortMenu_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case ignored") << QStringList{"beta", "Alpha", "gamma"} << QStringList{"Alpha", "beta", "gamma"};
        // The sort ignores case and is stable: "b" and "B" compare equal, so they keep their input
        // order after "a".
        QTest::newRow("equal names keep their order") << QStringList{"b", "a", "B"} << QStringList{"a", "b", "B"};
        QTest::newRow("one row") << QStringList{"z"} << QStringList{"z"};
    }
    void sortMenu()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        Categories::MenuList list;
        for (int i = 0; i < names.size(); ++i)
            list.append({names[i], QString::number(i)});
        // Sort_Menu sorts in place and returns the list it was given, checked by address.
        Categories::MenuList &back = Categories::Sort_Menu(list);
        QCOMPARE(&back, &list);
        QStringList got;
        for (const auto &row : list) {
            got << row.name;
            // Each name keeps its data.
            QCOMPARE(row.data, QString::number(names.indexOf(row.name)));
        }
        QCOMPARE(got, sorted);
    }

    void loadMenus()
    {
        // Several "1": the last in name order wins; none: the first entry, with nothing written.
        Window w(Cats{{"gamma", "1"}, {"Alpha", "1"}, {"beta", "0"}});
        QCOMPARE(w.categories->captions(), (QStringList{"Alpha", "beta", "gamma"}));
        QCOMPARE(w.categories->currentName(), QStringLiteral("gamma"));
        Window v(Cats{{"b", "0"}, {"a", "0"}});
        QCOMPARE(v.categories->CategoryIndex(), 0);
        QCOMPARE(v.categories->currentName(), QStringLiteral("a"));
        QVERIFY(ones(v).isEmpty());
        QCOMPARE(v.categories->windowCaption(), QStringLiteral("Quillon II  -  User: member  -  Category: a"));
        // An emptied section changes nothing.
        v.settings.removeSection(QStringLiteral("Categories"));
        v.categories->Load_Categories_Menu();
        // With the section gone the reload keeps the menu it already had.
        QCOMPARE(v.categories->captions(), (QStringList{"a", "b"}));
    }

    void selectShowsTheCategory()
    {
        QList<AuctionItem> list = mixed();
        list.append(item("5", "books", 500)); // differs in letter case only
        list.append(item("6", "Music", 600));
        Window w(kThree, list);
        QCOMPARE(w.categories->captions(), (QStringList{"Books", "Music", "Toys"}));
        // Item 5's "books" does not match "Books", so only 1 and 3 show.
        QCOMPARE(w.shownNumbers(), (QStringList{"1", "3"}));
        w.grid->GridRestoreRow = 2;
        // Index 1 in the sorted menu is Music; the call returns true when the selection is made.
        QVERIFY(w.categories->MnuSubSelectAucCat_Click(1));
        QCOMPARE(w.categories->currentName(), QStringLiteral("Music"));
        QCOMPARE(ones(w), QStringList{"Music"});
        QCOMPARE(w.shownNumbers(), (QStringList{"2", "6"}));
        // The restore row of 2 set above is not used: a new category starts on row 1.
        QCOMPARE(w.grid->Row(), 1); // the first row again
        QCOMPARE(w.host.numBox, QStringLiteral("2"));
        QCOMPARE(w.categories->windowCaption(), QStringLiteral("Quillon II  -  User: member  -  Category: Music"));
        QVERIFY(w.categories->MnuSubSelectAucCat_Click(2));
        QCOMPARE(w.shownNumbers(), QStringList{"4"});
        // An empty category: no row, no details.
        w.items->removeAt(4);
        w.interaction->Load_ItemGrid();
        QCOMPARE(w.grid->GridRowCount(), 0);
        QCOMPARE(w.grid->Row(), 0);
        QCOMPARE(w.host.numBox, QString());
        // With no row the detail labels fall back to their bare captions.
        QCOMPARE(w.host.seller, QStringLiteral("Seller:"));
        QCOMPARE(w.host.highBidder, QStringLiteral("High Bidder:"));
    }

    void selectStopsFlashAndRefusesWhileBusy()
    {
        Window w(kThree, mixed());
        // A flash is running before the busy attempt; the refused selection leaves it running, and
        // the one made once free stops it.
        w.grid->prepareFlash(1);
        w.grid->FlashOn = true;
        w.grid->flashStep();
        w.state.Downloading = true;
        QVERIFY(!w.categories->MnuSubSelectAucCat_Click(2));
        QCOMPARE(w.ui.status(), kBusy);
        QCOMPARE(w.categories->currentName(), QStringLiteral("Books"));
        QVERIFY(w.grid->FlashOn);
        w.state.Downloading = false;
        QVERIFY(w.categories->MnuSubSelectAucCat_Click(2));
        QVERIFY(!w.grid->FlashOn);
        QCOMPARE(ones(w), QStringList{"Toys"});
    }

    void nextCategoryWraps()
    {
        // From c, the last name, the next category wraps to a, then b.
        Window w({{"a", "0"}, {"b", "0"}, {"c", "1"}});
        w.categories->Change_Category_Click();
        QCOMPARE(w.categories->currentName(), QStringLiteral("a"));
        w.categories->Change_Category_Click();
        QCOMPARE(w.categories->currentName(), QStringLiteral("b"));
        // An item update counts as busy just as a download does.
        w.state.UpdatingItems = true;
        w.categories->Change_Category_Click();
        QCOMPARE(w.categories->currentName(), QStringLiteral("b"));
        QCOMPARE(w.ui.status(), kBusy);
    }

    void add_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("captions");
        // A new name is added, sorted in and made current; an empty answer cancels and keeps
        // Books; an existing name is selected without a second entry.
        QTest::newRow("new name") << "Games" << "Games" << QStringList{"Books", "Games", "Music"};
        QTest::newRow("cancel") << "" << "Books" << QStringList{"Books", "Music"};
        QTest::newRow("existing name") << "Music" << "Music" << QStringList{"Books", "Music"};
        // The settings store can't hold both spellings: the existing category is chosen.
        QTest::newRow("existing name in other case") << "MUSIC" << "Music" << QStringList{"Books", "Music"};
    }
    void add()
    {
        QFETCH(QString, typed);
        QFETCH(QString, current);
        QFETCH(QStringList, captions);
        Window w({{"Books", "1"}, {"Music", "0"}}, mixed());
        w.host.inputAnswer = typed;
        w.categories->MnuSubAddAucCat_Click();
        // The prompt is recorded as title, text and default joined by "|", with an empty default.
        QCOMPARE(w.host.inputs, QStringList{"Add Category|Enter New Category Name.|"});
        QCOMPARE(w.categories->captions(), captions);
        QCOMPARE(w.categories->currentName(), current);
        QCOMPARE(ones(w), QStringList{current});
        // None of the cases shows a message box.
        QVERIFY(w.ui.messages.isEmpty());
    }

    // A new profile has no category: its items carry none. The first category added takes them in,
    // and an item left without a category joins the current one: none vanishes from the grid.
    void itemsWithoutCategoryStayInTheGrid()
    {
        // No categories at all: both uncategorised items still show.
        Window w(Cats{}, {item("1", "", 100), item("2", "", 200)});
        QCOMPARE(w.shownNumbers(), (QStringList{"1", "2"}));
        w.host.inputAnswer = QStringLiteral("Books");
        w.categories->MnuSubAddAucCat_Click();
        QCOMPARE(w.categories->currentName(), QStringLiteral("Books"));
        QCOMPARE(w.shownNumbers(), (QStringList{"1", "2"}));
        // Adding Books gives both items that category, and the reread item file holds it too.
        QCOMPARE((*w.items)[2].Category, QStringLiteral("Books"));
        QVERIFY(w.items->flushSaves());
        ItemList reread(&w.state);
        reread.Load_Auction_Items();
        QCOMPARE(reread[1].Category, QStringLiteral("Books"));

        // Music is current; item 3 has no category and item 4 is in Books, so the grid starts
        // empty.
        Window later(Cats{{"Books", "0"}, {"Music", "1"}}, {item("3", "", 100), item("4", "Books", 200)});
        QCOMPARE(later.shownNumbers(), QStringList());
        // The call returns the number of items taken in, here 1: item 3 joins Music and shows,
        // while item 4 keeps Books.
        QCOMPARE(later.categories->adoptUncategorised(), 1);
        QCOMPARE(later.shownNumbers(), QStringList{"3"});
        QCOMPARE((*later.items)[2].Category, QStringLiteral("Books"));
    }

    void addRefusesUnsafeNames_data()
    {
        QTest::addColumn<QString>("typed");
        // Each name would break the settings file's format or code page; the refusal must leave
        // the file the same byte for byte.
        QTest::newRow("bracket") << "Old [stuff]";
        QTest::newRow("equals") << "a=b";
        QTest::newRow("line break") << "two\r\nlines";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("leading blank") << " Books";
        QTest::newRow("trailing blank") << "Books ";
        QTest::newRow("comment sign") << ";hidden";
        QTest::newRow("outside the code page") << QString::fromUtf8("\u4e2d\u6587");
    }
    void addRefusesUnsafeNames()
    {
        QFETCH(QString, typed);
        Window w(Cats{{"Books", "1"}});
        // The settings file as it was before the prompt, or an empty array when there is none yet.
        const QByteArray before = [&] {
            QFile f(w.paths.settingsFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        w.host.inputAnswer = typed;
        w.categories->MnuSubAddAucCat_Click();
        QCOMPARE(w.ui.messages.size(), 1);
        QVERIFY(w.ui.messages.first().startsWith(QStringLiteral("Category name not allowed")));
        QCOMPARE(w.categories->captions(), QStringList{"Books"});
        QFile f(w.paths.settingsFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void addBusy()
    {
        Window w(Cats{{"Books", "1"}});
        w.state.Downloading = true;
        // A busy window refuses before asking for a name.
        w.categories->MnuSubAddAucCat_Click();
        QVERIFY(w.host.inputs.isEmpty());
        QCOMPARE(w.ui.status(), kBusy);
    }

    void deleteCurrentWithItems()
    {
        Window w(kThree, mixed());
        // A saved page for item 1, used to show the delete leaves it in place.
        w.touch(w.savedPage("1.html"));
        w.host.answerYes = true;
        w.categories->MnuSubDeleteAucCat_Click(0); // "Books", the current one
        QCOMPARE(w.host.questions,
                 QStringList{"Delete Category|WARNING! ALL AUCTION ITEMS IN THIS CATEGORY WILL BE DELETED. \r\n\r\n"
                             "DELETE CATEGORY \"Books\""});
        QCOMPARE(w.numbers(), (QStringList{"2", "4"}));
        // savedNumbers() flushes and rereads the item file, so the delete reached the disk.
        QCOMPARE(w.savedNumbers(), (QStringList{"2", "4"}));
        QCOMPARE(w.categories->captions(), (QStringList{"Music", "Toys"}));
        // The Books key is gone; Music, now first, becomes current and the only "1".
        QCOMPARE(categoryValue(w, "Books"), QStringLiteral("<none>"));
        QCOMPARE(w.categories->currentName(), QStringLiteral("Music"));
        QCOMPARE(ones(w), QStringList{"Music"});
        QCOMPARE(w.shownNumbers(), QStringList{"2"});
        QCOMPARE(w.ui.status(), QStringLiteral("Category Deleted...."));
        // No history lines, the saved pages stay, no backup copy.
        QVERIFY(w.history().isEmpty());
        QVERIFY(QFile::exists(w.savedPage("1.html")));
        QVERIFY(!QFile::exists(w.items->backupFilePath()));
    }

    void deleteOtherKeepsCurrent()
    {
        Window w({{"Books", "0"}, {"Music", "1"}, {"Toys", "0"}}, mixed());
        w.categories->MnuSubDeleteAucCat_Click(0); // Books
        QCOMPARE(w.numbers(), (QStringList{"2", "4"}));
        QCOMPARE(w.categories->captions(), (QStringList{"Music", "Toys"}));
        QCOMPARE(w.categories->currentName(), QStringLiteral("Music"));
        // Deleting a category that is not current keeps Music current and its grid.
        QCOMPARE(w.shownNumbers(), QStringList{"2"});
    }

    void deleteRefusals()
    {
        // The last category can't go; No changes nothing; busy refuses.
        Window one(Cats{{"Books", "1"}}, mixed());
        // With a single category the question is never asked and all four items stay.
        one.categories->MnuSubDeleteAucCat_Click(0);
        QVERIFY(one.host.questions.isEmpty());
        QCOMPARE(one.items->ItemCount(), 4);

        Window no({{"Books", "1"}, {"Music", "0"}}, mixed());
        no.host.answerYes = false;
        no.categories->MnuSubDeleteAucCat_Click(0);
        QCOMPARE(no.items->ItemCount(), 4);
        QCOMPARE(no.categories->captions().size(), 2);

        Window busy({{"Books", "1"}, {"Music", "0"}}, mixed());
        busy.state.UpdatingItems = true;
        busy.categories->MnuSubDeleteAucCat_Click(0);
        QVERIFY(busy.host.questions.isEmpty());
        QCOMPARE(busy.ui.status(), kBusy);
    }

    void deleteRefusedWhileBidExchangeRuns()
    {
        QList<AuctionItem> list = mixed();
        // list[1] is item 2, in Music: a bid running on an item outside the deleted category still
        // refuses the delete.
        list[1].BidStatus = SnipeStatus::PlacingBid;
        Window w({{"Books", "1"}, {"Music", "0"}}, list);
        w.categories->MnuSubDeleteAucCat_Click(0);
        QVERIFY(w.host.questions.isEmpty());
        QCOMPARE(w.ui.status(), kBusy);
        QCOMPARE(w.items->ItemCount(), 4);

        // A validation that begins while the question is open.
        Window v({{"Books", "1"}, {"Music", "0"}}, mixed());
        // The validation starts only once the question is open, so the question is asked, yet the
        // delete is still refused after the answer.
        v.host.whileAsking = [&] { (*v.items)[2].BidStatus = SnipeStatus::ValidatingBid; };
        v.categories->MnuSubDeleteAucCat_Click(0);
        QCOMPARE(v.host.questions.size(), 1);
        QCOMPARE(v.ui.status(), kBusy);
        QCOMPARE(v.items->ItemCount(), 4);
        QCOMPARE(v.categories->captions().size(), 2);
    }

    // While the question is open the list changes: the items are found by number, and an item that
    // joined the category meanwhile goes with it rather than being left without a category.
    void deleteWithListChangingUnderTheQuestion()
    {
        Window w({{"Books", "1"}, {"Music", "0"}, {"Toys", "0"}}, mixed());
        // Adds 5 in Books and 6 in Music, then reverses the items to 6, 5, 4, 3, 2, 1; deleting
        // Books (1, 3, 5) by number leaves 6, 4, 2.
        w.host.whileAsking = [&] {
            w.items->append(item("5", "Books", 50));
            w.items->append(item("6", "Music", 60));
            std::reverse(w.items->records().begin() + 1, w.items->records().end());
        };
        w.categories->MnuSubDeleteAucCat_Click(0);
        QCOMPARE(w.numbers(), (QStringList{"6", "4", "2"}));
        QCOMPARE(w.savedNumbers(), (QStringList{"6", "4", "2"}));
    }

    void moveItemsTo()
    {
        Window w({{"Books", "1"}, {"Music", "0"}}, mixed());
        // The keys are taken for items 1 and 3 before the reorder, so the move finds them by key,
        // not by position.
        const QVector<ItemKey> keys{itemKeyAt(*w.items, 1), itemKeyAt(*w.items, 3)};
        // The list is reordered before the command runs (the popup menu waits for the user).
        std::reverse(w.items->records().begin() + 1, w.items->records().end());
        // Index 1 is Music; unlike a delete, the move leaves a backup copy of the item file.
        QVERIFY(w.categories->moveItemsTo(keys, 1));
        QCOMPARE((*w.items)[4].Category, QStringLiteral("Music")); // item "1"
        QCOMPARE((*w.items)[2].Category, QStringLiteral("Music")); // item "3"
        QCOMPARE((*w.items)[1].Category, QStringLiteral("Toys"));
        QVERIFY(w.items->flushSaves());
        QVERIFY(QFile::exists(w.items->backupFilePath()));
        QVERIFY(w.shownNumbers().isEmpty()); // Books is empty now
        w.categories->MnuSubSelectAucCat_Click(1);
        // Music now holds 3, 2 and 1, shown in list order.
        QCOMPARE(w.shownNumbers(), (QStringList{"3", "2", "1"}));

        w.state.Downloading = true;
        // A move while busy returns false and changes nothing.
        QVERIFY(!w.categories->moveItemsTo(keys, 0));
        QCOMPARE(w.ui.status(), kBusy);
    }
};

// No widgets are made, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCategories)
#include "tst_categories.moc"

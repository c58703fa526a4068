/*
 * Tests ListTransfer's export to tab or text files, its saved copy, and importing such a copy over
 * the list. TransferWindow wires a ListTransfer to the window's state, items, grid and categories.
 * Its itemFile() reads the saved item file's raw bytes, so tests compare byte for byte. An import
 * either replaces the item file with the copy, or it refuses. Replacing adds unknown categories
 * and keeps the old file under the backup folder. Refusing leaves the file, the list and the
 * categories untouched.
 */
#include "GridFixture.h"

#include "common/Win1252.h"
#include "itemlist/ListTransfer.h"

#include <QFile>
#include <QTest>

using namespace fixture;

namespace {
// Two categories; "Empty" holds no item in these tests.
struct TransferWindow : Window
{
    ListTransfer transfer{state, *items, *grid, *categories};

    explicit TransferWindow(const QList<AuctionItem> &list)
        : Window({{QStringLiteral("General"), QStringLiteral("1")}, {QStringLiteral("Empty"), QStringLiteral("1")}},
                 list)
    {
        // Saved at once, so itemFile() has bytes to compare before any import.
        items->Save_Auction_Items(false);
    }
    QByteArray itemFile() const
    {
        // Pending saves are flushed first, so the bytes read are current.
        items->flushSaves();
        QFile f(items->itemFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Returns an empty array when the file can't be opened.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An item with a non-ASCII title and fixed end text, bid and comment, so the export output can be
// spelled out byte for byte.
AuctionItem known(const QString &number, const QString &category, const QString &comment)
{
    AuctionItem r = item(number, category, 3600, QStringLiteral("Caf\u00e9 lamp"));
    r.EndTime = QStringLiteral("Mar-05-24  13:00:00");
    r.MyBid = QStringLiteral("12.00");
    r.UserComment = comment;
    return r;
}
} // namespace

// Export, backup copy and import of the item list.
class TestListTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useUtcAndEnglish(); }
    void exportBytes_data();
    void exportBytes();
    void exportsWriteEveryCategory();
    void importOfAGoodCopy();
    void importRefused_data();
    void importRefused();
};

// The é is the single byte 0xE9, so output is Windows-1252, not UTF-8. The comment's CR, LF and
// tab each become a space, so "two\r\nlines and a\ttab" comes out as "two  lines and a tab". Tab
// output starts with a header line, and each text block ends with a blank line. Both kinds list
// every category, not only the one shown.
void TestListTransfer::exportBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("tab") << int(ListTransfer::Kind::Tab)
                         << QByteArray("Item #\tItem Name\tAuction Ends\tBids\tUsers Bid\tHigh Bid\tShipping\tComment\t"
                                       "Seller\tHigh Bidder\tCategory\tUser ID\r\n"
                                       "100000001\tCaf\xe9 lamp\tMar-05-24  13:00:00\t1\t12.00\tUS 10.00\t5.00\t"
                                       "two  lines and a tab\tseller (10)\tsomeone\tGeneral\tmember\r\n"
                                       "100000002\tCaf\xe9 lamp\tMar-05-24  13:00:00\t1\t12.00\tUS 10.00\t5.00\t"
                                       "\tseller (10)\tsomeone\tOther\tmember\r\n");
    QTest::newRow("text") << int(ListTransfer::Kind::Text)
                          << QByteArray("Item - 100000001\r\nTitle - Caf\xe9 lamp\r\nEnds - Mar-05-24  13:00:00\r\n"
                                        "Bids - 1\r\nUser Bid - 12.00\r\nHigh Bid - US 10.00\r\nShipping - 5.00\r\n"
                                        "Comment - two  lines and a tab\r\nSeller - seller (10)\r\n"
                                        "High Bidder - someone\r\nCategory - General\r\n\r\n"
                                        "Item - 100000002\r\nTitle - Caf\xe9 lamp\r\nEnds - Mar-05-24  13:00:00\r\n"
                                        "Bids - 1\r\nUser Bid - 12.00\r\nHigh Bid - US 10.00\r\nShipping - 5.00\r\n"
                                        "Comment - \r\nSeller - seller (10)\r\n"
                                        "High Bidder - someone\r\nCategory - Other\r\n\r\n");
}

void TestListTransfer::exportBytes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    TransferWindow w({known(QStringLiteral("100000001"), QStringLiteral("General"), QStringLiteral("two\r\nlines and a\ttab")),
                      known(QStringLiteral("100000002"), QStringLiteral("Other"), QString())});
    const QString path = w.dir.filePath(QStringLiteral("export.txt"));
    QVERIFY(w.transfer.canExportList());
    QVERIFY(w.transfer.exportList(ListTransfer::Kind(kind), path));
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(w.port.status(), QStringLiteral("List Export Complete...."));
}

void TestListTransfer::exportsWriteEveryCategory()
{
    TransferWindow w({item(QStringLiteral("100000001"), QStringLiteral("Other"), 3600)});
    // The grid shows "General", which holds nothing: nothing to export.
    QVERIFY(!w.transfer.canExportList());
    w.state.Downloading = true;
    // While a download runs, the export refuses with BusyText and writes no file.
    QVERIFY(!w.transfer.exportList(ListTransfer::Kind::Tab, w.dir.filePath(QStringLiteral("x.xls"))));
    QCOMPARE(w.port.status(), ListTransfer::BusyText);
    QVERIFY(!QFile::exists(w.dir.filePath(QStringLiteral("x.xls"))));
    w.state.Downloading = false;
    // A file that can't be written is said, never "Complete".
    QVERIFY(!w.transfer.exportList(ListTransfer::Kind::Tab, w.dir.filePath(QStringLiteral("no/such/x.xls"))));
    QVERIFY(w.port.status().startsWith(QLatin1String("List Export Failed....")));
}

void TestListTransfer::importOfAGoodCopy()
{
    // A copy made of a list with categories A, A and B.
    QByteArray copy;
    {
        TransferWindow other({item(QStringLiteral("200000001"), QStringLiteral("A"), 3600),
                              item(QStringLiteral("200000002"), QStringLiteral("A"), 3600),
                              item(QStringLiteral("200000003"), QStringLiteral("B"), 3600)});
        const QString path = other.dir.filePath(QStringLiteral("copy.dat"));
        // saveCopy in a separate window makes a real copy whose categories A and B are unknown to
        // the target window.
        QVERIFY(other.transfer.saveCopy(path));
        QCOMPARE(other.port.status(), QStringLiteral("Auction Items Saved...."));
        copy = readAll(path);
    }
    TransferWindow w({item(QStringLiteral("100000001"), QStringLiteral("General"), 3600)});
    const QByteArray before = w.itemFile();
    const QString path = w.dir.filePath(QStringLiteral("copy.dat"));
    QVERIFY(writeAll(path, copy));

    // Both categories are new and get value "0". The item file becomes the copy byte for byte.
    // keptCopy, under backupFolder(), holds the file as it was before.
    const ListTransfer::ImportResult r = w.transfer.importItems(path);
    QVERIFY(r.ok);
    QCOMPARE(r.items, 3);
    QCOMPARE(r.newCategories, 2);
    QCOMPARE(r.message, QStringLiteral("3 Items Imported...\r\n2 New Categories Added.."));
    QCOMPARE(w.numbers(), (QStringList{"200000001", "200000002", "200000003"}));
    QCOMPARE(w.settings.value(QStringLiteral("Categories"), QStringLiteral("A")), QStringLiteral("0"));
    QCOMPARE(w.settings.value(QStringLiteral("Categories"), QStringLiteral("B")), QStringLiteral("0"));
    QCOMPARE(w.itemFile(), copy);
    // The list before the import was kept.
    QCOMPARE(readAll(r.keptCopy), before);
    QVERIFY(r.keptCopy.startsWith(w.transfer.backupFolder()));

    // Again: every category is known now, the message has the count line only.
    QCOMPARE(w.transfer.importItems(path).message, QStringLiteral("3 Items Imported...\r\n"));
}

void TestListTransfer::importRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why");
    const QString data = QStringLiteral(QUILLON_TEST_DATA "/itemfile/");
    QTest::newRow("plain text") << data + "not-an-item-file.dat" << "is not an item list";
    QTest::newRow("empty") << data + "empty.dat" << "is not an item list";
    // The counts are the readable records out of the number the file announces: 2 of 5 for a
    // record cut short, 1 of 3 when records are missing, 2 of 2 when extra bytes follow.
    QTest::newRow("cut mid-record") << data + "truncated-record.dat" << "is damaged (2 of 5 items readable)";
    QTest::newRow("fewer records than announced") << data + "count-over-records.dat"
                                                  << "is damaged (1 of 3 items readable)";
    QTest::newRow("bytes after the records") << data + "trailing-bytes.dat" << "is damaged (2 of 2 items readable)";
}

void TestListTransfer::importRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, why);
    TransferWindow w({item(QStringLiteral("100000001"), QStringLiteral("General"), 3600)});
    const QByteArray before = w.itemFile();

    // A refused import leaves the item file, the list and the two categories as they were, and its
    // message doubles as the status text.
    const ListTransfer::ImportResult r = w.transfer.importItems(file);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(why), qPrintable(r.message));
    QVERIFY(r.message.endsWith(QLatin1String(", the item list is kept....")));
    QCOMPARE(w.port.status(), r.message);
    QCOMPARE(w.itemFile(), before);
    QCOMPARE(w.numbers(), QStringList{"100000001"});
    QVERIFY(w.settings.keys(QStringLiteral("Categories")).size() == 2);
}

QTEST_GUILESS_MAIN(TestListTransfer)
#include "tst_listtransfer.moc"

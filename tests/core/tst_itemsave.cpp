// Item file saves made off the list's thread: in order, the newest winning, whole on disk at every
// moment, failures reported back, and the last one on disk before the list is gone.
#include "common/AppState.h"
#include "common/Paths.h"
#include "core/ItemFileFormat.h"
#include "core/ItemList.h"
#include "support/Profile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Enough items that a save takes the writer a while, so that saves pile up behind it.
constexpr int ListSize = 3000;

void fill(ItemList &list, int count = ListSize)
{
    for (int i = 1; i <= count; ++i) {
        AuctionItem r;
        r.ItemNumber = QString::number(4100000000LL + i);
        r.Title = QStringLiteral("Pocket watch, silver case, %1 jewels").arg(i);
        r.Seller = QStringLiteral("seller%1").arg(i % 40);
        r.Category = QStringLiteral("Watches");
        r.UserComment = QString(200, QLatin1Char('c'));
        list.append(r);
    }
}

// The generation a saved list carries in its first item's title; -1 when the file is not a whole list
// of ListSize items.
int generationIn(const QByteArray &bytes)
{
    const ItemFileFormat::Decoded d = ItemFileFormat::decode(bytes, ItemList::MaxItems);
    if (!d.headerComplete || d.announced != ListSize || d.records.size() != ListSize + 1 || d.usedBytes != bytes.size())
        return -1;
    return d.records[1].NotifyFlags.toInt();
}

struct Fixture : Profile<>
{
    QString itemFile() const { return paths.data(QStringLiteral("Auction Items.dat")); }
};

} // namespace

class TestItemSave : public QObject
{
    Q_OBJECT
private slots:
    void savesInOrderNewestWins();
    void waitingSaveTakesInNewerOnes();
    void backupKeepsTheListOfItsOwnSave();
    void failureReportedWhenTheOutcomeIsBack_data();
    void failureReportedWhenTheOutcomeIsBack();
    void lastSaveOnDiskWhenTheListEnds();
};

void TestItemSave::savesInOrderNewestWins()
{
    Fixture fx;
    ItemList list(&fx.state);
    fill(list);
    int seen = 0;
    for (int generation = 1; generation <= 60; ++generation) {
        list[1].NotifyFlags = QString::number(generation);
        QVERIFY(list.Save_Auction_Items(false));
        // Whoever looks at the file meanwhile finds a whole list, never one older than the last seen.
        const QByteArray bytes = readFile(fx.itemFile());
        if (!bytes.isEmpty()) { // not there before the first save is written
            const int onDisk = generationIn(bytes);
            QVERIFY2(onDisk >= seen, qPrintable(QStringLiteral("%1 after %2").arg(onDisk).arg(seen)));
            seen = onDisk;
        }
    }
    // A change after the last save is not in it: the save took the list as it was when asked.
    list[1].NotifyFlags = QStringLiteral("61");
    QVERIFY(list.flushSaves());
    QCOMPARE(generationIn(readFile(fx.itemFile())), 60);
    QCOMPARE(QDir(fx.paths.dataDir).entryList({QStringLiteral("Auction Items.dat*")}, QDir::Files),
             QStringList{QStringLiteral("Auction Items.dat")});
    QVERIFY(!fx.opLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Item File")));
}

void TestItemSave::waitingSaveTakesInNewerOnes()
{
    const auto listOf = [](int n) {
        QVector<AuctionItem> list(1 + n);
        list[n].ItemNumber = QString::number(n);
        return list;
    };
    const QString path = QStringLiteral("items"), backupPath = QStringLiteral("backup");
    ItemFileWriter::Pending waiting;
    waiting.take(listOf(1), path, backupPath, false);
    QVERIFY(!waiting.backup);
    waiting.take(listOf(2), path, backupPath, true);
    waiting.take(listOf(3), path, backupPath, false);
    QCOMPARE(waiting.records, listOf(3));
    QCOMPARE(waiting.backup, std::optional(listOf(2)));
    waiting.take(listOf(4), path, backupPath, true);
    QCOMPARE(waiting.records, listOf(4));
    QCOMPARE(waiting.backup, std::optional(listOf(4)));
}

void TestItemSave::backupKeepsTheListOfItsOwnSave()
{
    // A save that asked for the backup may be overtaken by a newer one before it is written (whether it
    // is depends on the writer's pace); either way the backup holds the list of the save that asked
    // for it, the item file the newest list.
    Fixture fx;
    ItemList list(&fx.state);
    // A long list keeps the writer at the first save while the other two come.
    fill(list, ItemList::MaxItems);
    QVector<AuctionItem> expected = list.records();
    expected[2].Title = QStringLiteral("added, with backup");
    const QByteArray withBackup = ItemFileFormat::encode(expected);
    expected.removeAt(1);
    const QByteArray newest = ItemFileFormat::encode(expected);

    QVERIFY(list.Save_Auction_Items(false));
    list[2].Title = QStringLiteral("added, with backup");
    QVERIFY(list.Save_Auction_Items(true));
    list.removeAt(1);
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QCOMPARE(readFile(fx.itemFile()), newest);
    QCOMPARE(readFile(list.backupFilePath()), withBackup);
}

void TestItemSave::failureReportedWhenTheOutcomeIsBack_data()
{
    QTest::addColumn<bool>("backupBlocked"); // a folder stands where the backup goes, else the item file
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("statusShown");
    QTest::newRow("item file") << false << "Item File Save Failed - " << true;
    QTest::newRow("backup") << true << "Item File Backup Failed - " << false;
}

void TestItemSave::failureReportedWhenTheOutcomeIsBack()
{
    QFETCH(bool, backupBlocked);
    QFETCH(QString, logLine);
    QFETCH(bool, statusShown);
    Fixture fx;
    ItemList list(&fx.state);
    fill(list);
    // A folder where the file goes fails the save for root as well (modes don't stop root).
    const QString blocked = backupBlocked ? list.backupFilePath() : fx.itemFile();
    QVERIFY(QDir().mkpath(blocked));

    const auto failed = [&] { return fx.opLogLines().filter(logLine).size(); };
    // Only the saves this test asks for: none tried again on the list's own timer meanwhile.
    list.saveRetryMs = 3600000;
    QVERIFY(list.Save_Auction_Items(true));
    // Reported from the list's own thread once the writer is done, with nobody waiting for it.
    QTRY_COMPARE(failed(), 1);
    const QString saveFailed = QStringLiteral("Error! Item File Not Saved....");
    const auto failedStatuses = [&] {
        return std::count_if(fx.port.statuses.cbegin(), fx.port.statuses.cend(),
                             [&](const QString &status) { return status.startsWith(saveFailed); });
    };
    QCOMPARE(failedStatuses(), statusShown ? 1 : 0);
    QVERIFY(QFileInfo(blocked).isDir());
    // What the failed save leaves: nothing beside the file it could not replace.
    QCOMPARE(QDir(fx.paths.dataDir).entryList({QStringLiteral("Auction Items.dat.*")}, QDir::Files), QStringList());

    // Waiting for it reports at once, and tells whether the newest save is on disk.
    QVERIFY(list.Save_Auction_Items(true));
    QCOMPARE(list.flushSaves(), backupBlocked);
    QCOMPARE(failed(), 2);
    QCOMPARE(failedStatuses(), statusShown ? 2 : 0);

    QVERIFY(QDir(blocked).removeRecursively());
    QVERIFY(list.Save_Auction_Items(true));
    QVERIFY(list.flushSaves());
    QCOMPARE(generationIn(readFile(fx.itemFile())), 0);
    QCOMPARE(readFile(list.backupFilePath()), readFile(fx.itemFile()));
    QCOMPARE(failed(), 2);
}

void TestItemSave::lastSaveOnDiskWhenTheListEnds()
{
    Fixture fx;
    {
        ItemList list(&fx.state);
        fill(list);
        for (int generation = 1; generation <= 5; ++generation) {
            list[1].NotifyFlags = QString::number(generation);
            QVERIFY(list.Save_Auction_Items(false));
        }
    }
    QCOMPARE(generationIn(readFile(fx.itemFile())), 5);
}

QTEST_GUILESS_MAIN(TestItemSave)
#include "tst_itemsave.moc"

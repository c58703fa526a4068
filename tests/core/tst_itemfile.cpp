#include "common/AppState.h"
#include "common/Clock.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/DebugEndTimes.h"
#include "core/ItemFileFormat.h"
#include "core/ItemList.h"
#include "common/Wait.h"
#include "support/Profile.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <sys/resource.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A broken item file from tests/data/itemfile (made without our encoder; see the README there).
QString brokenFilePath(const QString &name)
{
    return QStringLiteral(QUILLON_TEST_DATA "/itemfile/") + name;
}

// A record whose every field differs, with characters from the whole Windows-1252 page.
AuctionItem fullItem(int n)
{
    AuctionItem r;
    r.ItemNumber = QString::number(4000000000LL + n);
    r.Title = QString::fromUtf8("Caf\u00e9 M\u00fcnchen \u20ac 5 \u2013 \u201cmint\u201d ") + QString::number(n);
    r.EndTime = QStringLiteral("Mar-05-24  14:00:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
    r.CurBid = QStringLiteral("EUR 1.234,56");
    r.NumBids = QString::number(n % 40);
    r.MinBid = QStringLiteral("1,250.00");
    r.HighBidder = QStringLiteral("bidder_%1").arg(n);
    r.Seller = QStringLiteral("seller (123) 99.5%");
    // The five bytes the code page leaves undefined, as the characters they stand for.
    r.UserComment = QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) + QStringLiteral("\r\nline");
    r.ShipCost = QStringLiteral("See Listing");
    r.Category = QString::fromUtf8("Sp\u00e9cial");
    r.ItemUserID = QStringLiteral("member1");
    r.ChangeFlags = QStringLiteral("5");
    r.MyBid = QStringLiteral("1,300.00");
    r.BidSecs = n % 2 ? -7 : 70000;
    r.BidQty = QStringLiteral("1");
    r.AutoDialFlag = 1;
    r.BidStatus = SnipeStatus::BidValidated;
    r.IntelliBidFlag = -2;
    r.BidKey = QStringLiteral("k%1").arg(n);
    r.AlarmWord = QStringLiteral("1284");
    r.FinalFlag = QStringLiteral("1");
    r.ReserveFlag = 1;
    r.BidUiid = QStringLiteral("u%1").arg(n);
    r.NotifyFlags = QStringLiteral("3");
    return r;
}

// A file made of a header record with this ItemNumber and these records.
QByteArray fileOf(const QString &header, const QVector<AuctionItem> &items)
{
    QByteArray out;
    AuctionItem h;
    h.ItemNumber = header;
    ItemFileFormat::appendRecord(out, h);
    for (const AuctionItem &r : items)
        ItemFileFormat::appendRecord(out, r);
    return out;
}

// A profile whose window is not there until a test puts it there (port.window).
struct Fixture : Profile<ManualClock>
{
    Fixture()
        : Profile(QDateTime(QDate(2024, 3, 5), QTime(13, 59, 30), Qt::UTC).toMSecsSinceEpoch())
    {
        port.window = false;
    }
    QString itemFile() const { return paths.data(QStringLiteral("Auction Items.dat")); }
    QString logText() const { return QString::fromLatin1(readFile(paths.data(QStringLiteral("OperationLog.txt")))); }
};

// A profile on a small disk of the test's own; the log beside the test, where it can be read whatever the
// disk does.
struct DiskProfile
{
    explicit DiskProfile(const SmallDisk &disk)
        : paths(Paths::forHome(disk.filePath(QStringLiteral("home"))))
        , settings(paths.settingsFile)
        , clock(QDateTime(QDate(2024, 3, 5), QTime(13, 59, 30), Qt::UTC).toMSecsSinceEpoch())
        , opLog(&clock)
        , state(paths, settings, clock, opLog, port)
    {
        ready = paths.ensure() && opLog.open(logDir.filePath(QStringLiteral("OperationLog.txt")));
    }
    QString itemFile() const { return paths.data(QStringLiteral("Auction Items.dat")); }

    Paths paths;
    QTemporaryDir logDir;
    IniFile settings;
    ManualClock clock;
    OpLog opLog;
    RecordingPort<> port;
    AppState state;
    bool ready = false;
};

} // namespace

class TestItemFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyListFile();
    void recordLayout();
    void roundTripByteForByte();
    void headerCount_data();
    void headerCount();
    void headerDecidesRecordsRead_data();
    void headerDecidesRecordsRead();
    void brokenFiles_data();
    void brokenFiles();
    void trailingBytesGoneAfterSave();
    void shortFileKeptAsideAndSavesHeld();
    void damagedLoadToldAtOnceWhenWindowIsThere();
    void unreadableFileLeftAlone();
    void missingFileCreatedEmpty();
    void backupOnlyWithBackUp();
    void inBetweenStatusesNormalised();
    void failedSaveKeepsOldFile();
    void failedSaveTriedAgainUntilTheDiskTakesIt();
    void failedSaveOnAFullDiskSaysSo_data();
    void failedSaveOnAFullDiskSaysSo();
    void overLongTextCut();
    void appendRefusesBeyondLimit();
    void debugEndTimes();
};

void TestItemFile::initTestCase()
{
    // End times are local times; pin the zone.
    qputenv("TZ", "UTC");
    tzset();
}

void TestItemFile::emptyListFile()
{
    Fixture fx;
    ItemList list(&fx.state);
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QCOMPARE(readFile(fx.itemFile()), QByteArray("\x01\x00\x30", 3) + QByteArray(54, '\0'));

    ItemList again(&fx.state);
    again.Load_Auction_Items();
    QCOMPARE(again.ItemCount(), 0);
    QVERIFY(!again.savesHeld());
}

void TestItemFile::recordLayout()
{
    // Field order, count widths, byte order and the code page, spelled out for one record.
    AuctionItem r;
    r.ItemNumber = QStringLiteral("12");
    r.Title = QString::fromUtf8("\u20ac\u00e9");
    r.Reserved1 = QStringLiteral("x");
    r.MyBid = QStringLiteral("m");
    r.BidSecs = -2;
    r.BidQty = QStringLiteral("q");
    r.AutoDialFlag = 0x0102;
    r.BidStatus = QStringLiteral("s");
    r.IntelliBidFlag = -1;
    r.FinalFlag = QStringLiteral("f");
    r.ReserveFlag = 1;
    r.Reserved2 = QStringLiteral("z");
    QByteArray out;
    QCOMPARE(ItemFileFormat::appendRecord(out, r), 0);
    const QByteArray expected = QByteArray::fromHex("0200" "3132" "0200" "80e9" "0000" "0000" "0000"
                                                    "0100" "78" "0000" "0000" "0000" "0000" "0000"
                                                    "0000" "0000" "0000" "0100" "6d"
                                                    "feffffff" "0100" "71" "0201" "0100" "73" "ffff"
                                                    "0000" "0000" "0100" "66" "0100" "0000" "0000"
                                                    "0100" "7a");
    QCOMPARE(out.toHex(), expected.toHex());

    qsizetype pos = 0;
    AuctionItem back;
    QVERIFY(ItemFileFormat::readRecord(out, pos, back));
    QCOMPARE(pos, out.size());
    QVERIFY(back == r);
    // One byte short of the record: not a record.
    pos = 0;
    QVERIFY(!ItemFileFormat::readRecord(out.left(out.size() - 1), pos, back));
    QCOMPARE(pos, qsizetype(0));
}

void TestItemFile::roundTripByteForByte()
{
    Fixture fx;
    ItemList list(&fx.state);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(list.append(fullItem(i)));
    // The sort's leftover copy in element 0 travels with the file.
    list.header() = fullItem(3);
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    const QByteArray first = readFile(fx.itemFile());
    // Undefined bytes go out as themselves.
    QVERIFY(first.contains(QByteArray("\x81\x8D\x8F\x90\x9D\r\nline")));

    ItemList loaded(&fx.state);
    loaded.Load_Auction_Items();
    QCOMPARE(loaded.ItemCount(), 5);
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(loaded[i] == list[i], qPrintable(QString::number(i)));
    AuctionItem leftover = fullItem(3);
    leftover.ItemNumber = QStringLiteral("5");
    QVERIFY(loaded.header() == leftover);
    QCOMPARE(loaded.indexOf(fullItem(4).ItemNumber), 4);
    QCOMPARE(loaded.indexOf(fullItem(4).ItemNumber, QStringLiteral("someone else")), 0);

    QVERIFY(loaded.Save_Auction_Items(false));
    QVERIFY(loaded.flushSaves());
    QCOMPARE(readFile(fx.itemFile()), first);
}

void TestItemFile::headerCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");
    QTest::newRow("digits") << "12" << qint64(12);
    QTest::newRow("digits then letters") << "12abc" << qint64(12);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("letter first") << "abc" << qint64(0);
    QTest::newRow("leading blanks") << "   7" << qint64(7);
    QTest::newRow("fraction rounds") << "2.6" << qint64(3);
    QTest::newRow("half to even") << "2.5" << qint64(2);
    QTest::newRow("exponent") << "1e3x" << qint64(1000);
    QTest::newRow("sign") << "-4" << qint64(-4);
    QTest::newRow("sign alone") << "-" << qint64(0);
}

void TestItemFile::headerCount()
{
    QFETCH(QString, text);
    QFETCH(qint64, count);
    QCOMPARE(ItemFileFormat::headerCount(text), count);
}

void TestItemFile::headerDecidesRecordsRead_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("loaded");
    QTest::newRow("12abc") << "12abc" << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("abc") << "abc" << 0;
}

void TestItemFile::headerDecidesRecordsRead()
{
    QFETCH(QString, header);
    QFETCH(int, loaded);
    Fixture fx;
    QVector<AuctionItem> items;
    for (int i = 1; i <= 12; ++i)
        items << fullItem(i);
    writeFile(fx.itemFile(), fileOf(header, items));
    ItemList list(&fx.state);
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), loaded);
    QVERIFY(!list.savesHeld());
    if (loaded)
        QVERIFY(list[12] == items[11]);
}

void TestItemFile::brokenFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kept");           // items loaded
    QTest::addColumn<QString>("firstTitle"); // item 1's title, when one was kept
    QTest::addColumn<QString>("damage");     // what the damage line says; "" when the file counts as whole
    QTest::addColumn<bool>("sameOnSave");    // a whole file is written back byte for byte

    const QString full = fullItem(1).Title;
    QTest::newRow("record cut off") << "truncated-record.dat" << 2 << full
                                    << "announces 5 items but holds 2 complete ones" << false;
    QTest::newRow("count over the records") << "count-over-records.dat" << 1 << full
                                            << "announces 3 items but holds 1 complete ones" << false;
    QTest::newRow("text length past the end") << "text-length-past-end.dat" << 0 << ""
                                              << "announces 1 items but holds 0 complete ones" << false;
    QTest::newRow("negative count") << "negative-count.dat" << 0 << ""
                                    << "announces -1 items but holds 0 complete ones" << false;
    // A header count beyond what the list can hold is no file of ours either.
    QTest::newRow("count over the limit") << "count-over-limit.dat" << 1 << full
                                          << "announces 40000 items but holds 1 complete ones" << false;
    QTest::newRow("not an item file") << "not-an-item-file.dat" << 0 << "" << "could not be read as an item list"
                                      << false;
    // Bytes after the announced records are ignored and gone after the next save.
    QTest::newRow("trailing bytes") << "trailing-bytes.dat" << 2 << full << "" << false;
    QTest::newRow("empty file") << "empty.dat" << 0 << "" << "" << false;
    QTest::newRow("undefined code page bytes")
        << "undefined-cp1252-bytes.dat" << 1
        << QStringLiteral("Undefined ") + QChar(0x81) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D) << ""
        << true;
    // Read as Windows-1252 like every text of the file; the bytes survive.
    QTest::newRow("UTF-8 text") << "utf8-text.dat" << 1 << QString::fromUtf8("Caf\u00c3\u00a9") << "" << true;
}

void TestItemFile::brokenFiles()
{
    QFETCH(QString, file);
    QFETCH(int, kept);
    QFETCH(QString, firstTitle);
    QFETCH(QString, damage);
    QFETCH(bool, sameOnSave);
    Fixture fx;
    QVERIFY(QFile::exists(brokenFilePath(file)));
    const QByteArray bytes = readFile(brokenFilePath(file));
    writeFile(fx.itemFile(), bytes);

    ItemList list(&fx.state);
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), kept);
    if (kept)
        QCOMPARE(list[1].Title, firstTitle);
    QCOMPARE(list.savesHeld(), !damage.isEmpty());
    if (!damage.isEmpty()) {
        QVERIFY(fx.logText().contains(QStringLiteral("Item File Damaged - It %1, %2 Items Kept").arg(damage).arg(kept)));
        // Copied aside unchanged, and no save replaces it before the user is told.
        QCOMPARE(readFile(list.damagedCopyPath()), bytes);
        QVERIFY(!list.Save_Auction_Items(false));
        QCOMPARE(readFile(fx.itemFile()), bytes);
        return;
    }
    QVERIFY(!fx.logText().contains(QStringLiteral("Item File Damaged")));
    QVERIFY(list.damagedCopyPath().isEmpty());
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QCOMPARE(readFile(fx.itemFile()) == bytes, sameOnSave);
    ItemList back(&fx.state);
    back.Load_Auction_Items();
    QVERIFY(back.records() == list.records());
}

void TestItemFile::trailingBytesGoneAfterSave()
{
    Fixture fx;
    const QByteArray good = fileOf(QStringLiteral("2"), {fullItem(1), fullItem(2)});
    // Two whole records as announced, then a stray record and "tail".
    writeFile(fx.itemFile(), readFile(brokenFilePath(QStringLiteral("trailing-bytes.dat"))));
    ItemList list(&fx.state);
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), 2);
    QVERIFY(!list.savesHeld());
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QCOMPARE(readFile(fx.itemFile()), good);
}

void TestItemFile::shortFileKeptAsideAndSavesHeld()
{
    Fixture fx;
    // Header says 5; two whole records and half of a third follow.
    const QByteArray bytes = readFile(brokenFilePath(QStringLiteral("truncated-record.dat")));
    writeFile(fx.itemFile(), bytes);

    ItemList list(&fx.state); // no window to tell yet
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), 2);
    QVERIFY(list[2] == fullItem(2));
    QVERIFY(list.savesHeld());
    const QString copy = list.damagedCopyPath();
    QCOMPARE(copy, fx.itemFile() + QStringLiteral(".damaged-20240305-135930"));
    QCOMPARE(readFile(copy), bytes);
    QVERIFY(fx.logText().contains(QStringLiteral("announces 5 items but holds 2 complete ones")));

    // Nobody told: the save is refused and the file stays as it was.
    QVERIFY(!list.Save_Auction_Items(true));
    QCOMPARE(readFile(fx.itemFile()), bytes);
    QVERIFY(!QFile::exists(list.backupFilePath()));

    // With a window the next save tells first; saves from inside the open box still wait.
    RecordingPort<> &ui = fx.port;
    QList<bool> savedWhileOpen;
    ui.whileAsking = [&] {
        savedWhileOpen << list.Save_Auction_Items(false);
        QCOMPARE(readFile(fx.itemFile()), bytes);
    };
    fx.port.window = true;
    QVERIFY(list.Save_Auction_Items(false));
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages[0].contains(copy));
    QCOMPARE(savedWhileOpen, QList<bool>{false});
    QVERIFY(!list.savesHeld());
    QVERIFY(list.flushSaves());
    QCOMPARE(readFile(fx.itemFile()), fileOf(QStringLiteral("2"), {fullItem(1), fullItem(2)}));
    QCOMPARE(readFile(copy), bytes);
    QVERIFY(list.Save_Auction_Items(false));
    QCOMPARE(ui.messages.size(), 1);
}

void TestItemFile::damagedLoadToldAtOnceWhenWindowIsThere()
{
    Fixture fx;
    RecordingPort<> &ui = fx.port;
    fx.port.window = true;
    // Header says 3; one whole record follows.
    const QByteArray bytes = readFile(brokenFilePath(QStringLiteral("count-over-records.dat")));
    writeFile(fx.itemFile(), bytes);
    ItemList list(&fx.state);
    bool heldWhileOpen = false;
    ui.whileAsking = [&] { heldWhileOpen = list.savesHeld() && !list.Save_Auction_Items(false); };
    list.Load_Auction_Items();
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(heldWhileOpen);
    QVERIFY(!list.savesHeld());
    QCOMPARE(readFile(list.damagedCopyPath()), bytes);
    QVERIFY(list.Save_Auction_Items(false));
}

void TestItemFile::unreadableFileLeftAlone()
{
    Fixture fx;
    RecordingPort<> &ui = fx.port;
    fx.port.window = true;
    // Something that exists but can't be read as a file (modes don't stop root, a folder does).
    QVERIFY(QDir().mkpath(fx.itemFile()));
    ItemList list(&fx.state);
    list.append(fullItem(1));
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), 1); // the list as it was
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages[0].contains(QStringLiteral("could not be read")));
    // Being told doesn't let a save replace what nobody could look at.
    QVERIFY(list.savesHeld());
    QVERIFY(!list.Save_Auction_Items(false));
    QVERIFY(QFileInfo(fx.itemFile()).isDir());
    QCOMPARE(ui.messages.size(), 1);
}

void TestItemFile::missingFileCreatedEmpty()
{
    Fixture fx;
    ItemList list(&fx.state);
    list.append(fullItem(1));
    list.Load_Auction_Items();
    QCOMPARE(list.ItemCount(), 0);
    QVERIFY(QFile::exists(fx.itemFile()));
    QCOMPARE(QFileInfo(fx.itemFile()).size(), qint64(0));
    QVERIFY(!list.savesHeld());
}

void TestItemFile::backupOnlyWithBackUp()
{
    Fixture fx;
    ItemList list(&fx.state);
    list.append(fullItem(1));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QVERIFY(QDir(fx.paths.system(QStringLiteral("QLIIAucItems"))).exists());
    QVERIFY(!QFile::exists(list.backupFilePath()));

    list.append(fullItem(2));
    QVERIFY(list.Save_Auction_Items(true));
    QVERIFY(list.flushSaves());
    const QByteArray atBackup = readFile(fx.itemFile());
    QCOMPARE(readFile(list.backupFilePath()), atBackup);

    list.removeAt(1);
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    QVERIFY(readFile(fx.itemFile()) != atBackup);
    QCOMPARE(readFile(list.backupFilePath()), atBackup);
}

void TestItemFile::inBetweenStatusesNormalised()
{
    Fixture fx;
    QVector<AuctionItem> items{fullItem(1), fullItem(2), fullItem(3)};
    items[0].BidStatus = SnipeStatus::ValidatingBid;
    items[1].BidStatus = SnipeStatus::PlacingBid;
    items[2].BidStatus = SnipeStatus::BidPending;
    AuctionItem header = items[1]; // the sort's leftover copy is not an item
    header.ItemNumber = QStringLiteral("3");
    QByteArray bytes;
    ItemFileFormat::appendRecord(bytes, header);
    for (const AuctionItem &r : items)
        ItemFileFormat::appendRecord(bytes, r);
    writeFile(fx.itemFile(), bytes);

    ItemList list(&fx.state);
    list.Load_Auction_Items();
    QCOMPARE(list[1].BidStatus, SnipeStatus::None);
    QCOMPARE(list[2].BidStatus, SnipeStatus::BidPlaced);
    QCOMPARE(list[2].BidSecs, 0); // placed: its results are read at the end, it is not closed as unplaced
    QVERIFY(items[1].BidSecs > 0);
    QCOMPARE(list[3].BidStatus, SnipeStatus::BidPending);
    QCOMPARE(list.header().BidStatus, SnipeStatus::PlacingBid);
    const QString log = fx.logText();
    QVERIFY(log.contains(QStringLiteral("Item %1 Status \"Validating Bid\" Cleared On Load").arg(items[0].ItemNumber)));
    QVERIFY(log.contains(QStringLiteral("Item %1 Status \"Placing Bid\" Set To \"Bid Placed\" On Load").arg(items[1].ItemNumber)));
}

void TestItemFile::failedSaveKeepsOldFile()
{
    Fixture fx;
    RecordingPort<> &ui = fx.port;
    fx.port.window = true;
    ItemList list(&fx.state);
    list.append(fullItem(1));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    const QByteArray old = readFile(fx.itemFile());

    for (int i = 2; i <= 50; ++i)
        list.append(fullItem(i));
    // A file size limit makes the write fail part-way, as a full disk would (root ignores modes).
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    QVERIFY(list.Save_Auction_Items(false));
    // The limit has to stand until the write is over.
    const bool ok = list.flushSaves();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    // The system's reason, not "Unknown error": the write was cut off part-way.
    QVERIFY2(list.saveError().startsWith(QStringLiteral("only 1000 of "))
                 && list.saveError().endsWith(QStringLiteral(" bytes written (File too large)")),
             qPrintable(list.saveError()));
    QCOMPARE(readFile(fx.itemFile()), old);
    QVERIFY2(ui.status().startsWith(QStringLiteral("Error! Item File Not Saved....")), qPrintable(ui.status()));
    QVERIFY(fx.logText().contains(QStringLiteral("Item File Save Failed")));
    QCOMPARE(QDir(fx.paths.dataDir).entryList({QStringLiteral("Auction Items.dat*")}, QDir::Files),
             QStringList{QStringLiteral("Auction Items.dat")});
    // Once the disk takes it again, the list goes out whole.
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    ItemList back(&fx.state);
    back.Load_Auction_Items();
    QCOMPARE(back.ItemCount(), 50);
}

// A disk that fills up and gets room again: the list is saved again on its own until the file is written,
// and the status line says the changes are unsaved until then.
void TestItemFile::failedSaveTriedAgainUntilTheDiskTakesIt()
{
    SmallDisk disk(256);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.problem()));
    DiskProfile p(disk);
    QVERIFY(p.ready);
    RecordingPort<> &port = p.port;
    const QString itemFile = p.itemFile();
    const auto failures = [&] { return opLogLines(p.opLog.path()).filter(QStringLiteral("Item File Save Failed")).size(); };

    ItemList list(&p.state);
    list.saveRetryMs = 200;
    list.append(fullItem(1));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    const QByteArray old = readFile(itemFile);

    QVERIFY(disk.fill());
    QVector<AuctionItem> items{AuctionItem()};
    for (int i = 1; i <= 60; ++i) {
        items.append(fullItem(i));
        if (i > 1)
            QVERIFY(list.append(fullItem(i)));
    }
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(!list.flushSaves());
    QVERIFY(list.unsaved());
    QVERIFY2(port.status().startsWith(QStringLiteral("Error! Item File Not Saved....")), qPrintable(port.status()));
    QVERIFY2(port.status().contains(QStringLiteral("unsaved")), qPrintable(port.status()));
    // Tried again while the disk is still full, on the list's own timer: the old file stays.
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return failures() >= 3; })));
    QCOMPARE(readFile(itemFile), old);
    QVERIFY(list.unsaved());
    QVERIFY(port.status().contains(QStringLiteral("unsaved")));

    // Room again: the next try writes the list as it stands, and the notice goes.
    QVERIFY(disk.makeRoom());
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return !list.unsaved(); })));
    QVERIFY(list.flushSaves());
    items[0].ItemNumber = QStringLiteral("60");
    QCOMPARE(readFile(itemFile), ItemFileFormat::encode(items));
    QCOMPARE(port.status(), QString());
    QVERIFY(opLogLines(p.opLog.path()).contains(QStringLiteral("Item File Saved After A Failed Save")));
    // And nothing more is tried.
    const int tried = failures();
    QTest::qWait(1000);
    QCOMPARE(failures(), tried);
}

void TestItemFile::failedSaveOnAFullDiskSaysSo_data()
{
    QTest::addColumn<bool>("roomForPart"); // else nothing of the new file fits
    QTest::addColumn<QString>("error");    // as a pattern
    QTest::newRow("cut off part-way") << true << "^only \\d+ of \\d+ bytes written \\(No space left on device\\)$";
    QTest::newRow("nothing written") << false << "^No space left on device$";
}

// The reason a save failed on a disk that filled up is the system's, however much of the file was
// written before.
void TestItemFile::failedSaveOnAFullDiskSaysSo()
{
    QFETCH(bool, roomForPart);
    QFETCH(QString, error);
    SmallDisk disk(64);
    if (!disk.isValid())
        QSKIP(qPrintable(disk.problem()));
    DiskProfile p(disk);
    QVERIFY(p.ready);
    ItemList list(&p.state);
    list.append(fullItem(1));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    const QByteArray old = readFile(p.itemFile());

    if (!roomForPart)
        QVERIFY(disk.fill());
    // Several times what the disk holds.
    for (int i = 2; i <= 600; ++i)
        QVERIFY(list.append(fullItem(i)));
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(!list.flushSaves());
    QVERIFY2(QRegularExpression(error).match(list.saveError()).hasMatch(), qPrintable(list.saveError()));
    QCOMPARE(readFile(p.itemFile()), old);
}

void TestItemFile::overLongTextCut()
{
    Fixture fx;
    ItemList list(&fx.state);
    AuctionItem r = fullItem(1);
    r.UserComment = QString(70000, QLatin1Char('a'));
    r.Title = QString(65535, QChar(0x20AC)); // exactly the limit, in bytes of the code page
    list.append(r);
    QVERIFY(list.Save_Auction_Items(false));
    QVERIFY(list.flushSaves());
    ItemList back(&fx.state);
    back.Load_Auction_Items();
    QCOMPARE(back.ItemCount(), 1);
    QCOMPARE(back[1].UserComment, QString(65535, QLatin1Char('a')));
    QCOMPARE(back[1].Title, r.Title);
    QCOMPARE(back[1].Category, r.Category);
    QVERIFY(fx.logText().contains(QStringLiteral("1 Text(s) Over 65535 Bytes")));
}

void TestItemFile::appendRefusesBeyondLimit()
{
    ItemList list;
    list.records().resize(ItemList::MaxItems); // header + 32766 items
    QVERIFY(list.append(AuctionItem()));
    QCOMPARE(list.ItemCount(), 32767);
    QVERIFY(!list.append(AuctionItem()));
    QCOMPARE(list.ItemCount(), 32767);
}

void TestItemFile::debugEndTimes()
{
    ItemList list;
    for (int i = 1; i <= 5; ++i)
        list.append(fullItem(i));
    const QVector<AuctionItem> before = list.records();
    // 13:59:30.600 UTC; whole seconds of the clock count.
    ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(13, 59, 30, 600), Qt::UTC).toMSecsSinceEpoch());
    // Rows 1..4 show items 4, 2, 5 and 1.
    const QVector<int> rowMap{0, 4, 2, 5, 1};
    Set_Debug_End_Times(list, rowMap, clock, QStringLiteral("mmm-dd-yy"), 3, 70, 10);
    QCOMPARE(list[4].EndTime, QStringLiteral("Mar-05-24  14:00:40"));
    QCOMPARE(list[2].EndTime, QStringLiteral("Mar-05-24  14:00:50"));
    QCOMPARE(list[5].EndTime, QStringLiteral("Mar-05-24  14:01:00"));
    QCOMPARE(list[1].EndTime, before[1].EndTime);
    QCOMPARE(list[3].EndTime, before[3].EndTime);

    // More rows than shown, a row with no item, and a date picture with dots across midnight.
    clock.setDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 0), Qt::UTC));
    Set_Debug_End_Times(list, QVector<int>{0, 3, 0, 9}, clock, QStringLiteral("dd.mmm.yy"), 10, 55, 5);
    QCOMPARE(list[3].EndTime, QStringLiteral("31.Dec.24  23:59:55"));
    QCOMPARE(list[4].EndTime, QStringLiteral("Mar-05-24  14:00:40"));

    Set_Debug_End_Times(list, rowMap, clock, QStringLiteral("mmm-dd-yy"), 0, 70, 10);
    QCOMPARE(list[4].EndTime, QStringLiteral("Mar-05-24  14:00:40"));
    Set_Debug_End_Times(list, rowMap, clock, QStringLiteral("yy-mmm-dd"), 2, 60, 60);
    QCOMPARE(list[2].EndTime, QStringLiteral("25-Jan-01  00:01:00"));
}

QTEST_GUILESS_MAIN(TestItemFile)
#include "tst_itemfile.moc"

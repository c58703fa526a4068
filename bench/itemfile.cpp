// Load and save times of the item file at the list's limit of 32767 items. A save costs the list's
// thread the call (the snapshot) and, when a record changes while the writer still reads the snapshot,
// one copy of the records; encoding and writing happen on the writer's thread ("on_disk": until the
// file is replaced).
#include "../tests/support/Profile.h"
#include "common/AppState.h"
#include "common/Paths.h"
#include "core/ItemFileFormat.h"
#include "core/ItemList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// Builds record n with most fields cycling on n modulo small numbers, so the records differ from
// one another; the title and every fifth comment carry non-Latin-1 characters, so encoding meets
// more than ASCII.
AuctionItem realisticItem(int n)
{
    AuctionItem r;
    r.ItemNumber = QString::number(3200000000LL + n * 7919LL);
    r.Title = QString::fromUtf8("Vintage Omega Seamaster Automatic Men's Watch \u2013 cal. 565, serviced #%1").arg(n);
    // For n = 30 this gives "Mar-03-24  06:30:30": day 1 + 30 % 28, hour 30 % 24, minute 30 % 60,
    // second 210 % 60.
    r.EndTime = QStringLiteral("Mar-%1-24  %2:%3:%4")
                    .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                    .arg(n % 24, 2, 10, QLatin1Char('0'))
                    .arg(n % 60, 2, 10, QLatin1Char('0'))
                    .arg((n * 7) % 60, 2, 10, QLatin1Char('0'));
    r.CurBid = QStringLiteral("US $%1.%2").arg(100 + n % 900).arg(n % 100, 2, 10, QLatin1Char('0'));
    r.NumBids = QString::number(n % 37);
    r.MinBid = QStringLiteral("%1.00").arg(105 + n % 900);
    r.HighBidder = QStringLiteral("b***%1").arg(n % 1000);
    r.Seller = QStringLiteral("watchdealer%1 (%2) 99.%3%").arg(n % 300).arg(1000 + n % 5000).arg(n % 10);
    r.UserComment = n % 5 ? QString() : QString::fromUtf8("Check strap width; caf\u00e9 receipt \u20ac");
    r.ShipCost = n % 3 ? QStringLiteral("US $12.50") : QStringLiteral("See Listing");
    r.Category = QStringLiteral("Watches %1").arg(n % 8);
    r.ItemUserID = QStringLiteral("sniper%1").arg(n % 3);
    r.ChangeFlags = QStringLiteral("0");
    r.MyBid = n % 4 ? QStringLiteral("1,250.00") : QString();
    // Every fourth record (n % 4 == 0) has no bid at all: MyBid, BidSecs, BidStatus, BidKey and
    // BidUiid are all empty or zero together.
    r.BidSecs = n % 4 ? 8 : 0;
    r.BidQty = QStringLiteral("1");
    r.BidStatus = n % 4 ? QStringLiteral("Bid Validated") : QString();
    r.IntelliBidFlag = n % 2;
    r.BidKey = n % 4 ? QStringLiteral("a9f3c2e1b4d5%1").arg(n) : QString();
    r.AlarmWord = n % 6 ? QString() : QStringLiteral("2564");
    r.BidUiid = n % 4 ? QStringLiteral("1%1").arg(n * 13) : QString();
    r.NotifyFlags = QStringLiteral("1");
    return r;
}

// Sorts a copy and takes the element at size / 2; with the six timed saves that is index 3, the
// upper of the two middle values.
qint64 median(QVector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Profile<> home;
    AppState &state = home.state;

    ItemList list(&state);
    // Fills the list to its limit, the same count every load below must give back.
    for (int i = 1; i <= ItemList::MaxItems; ++i)
        list.append(realisticItem(i));

    const int runs = 7;
    QVector<qint64> saveUs, changeUs, onDiskUs, loadMs, encodeUs, copyUs;
    qint64 firstUs = 0;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t, whole;
        t.start();
        whole.start();
        // Only the first run passes true; its time is kept apart in firstUs and left out of the
        // save median.
        if (!list.Save_Auction_Items(k == 0)) {
            std::fprintf(stderr, "save held back\n");
            return 1;
        }
        if (k == 0)
            firstUs = t.nsecsElapsed() / 1000;
        else
            saveUs << t.nsecsElapsed() / 1000;
        // The next bid's step changes a record right after the save.
        t.restart();
        // Touches record 1 + k, a different one each run, while the writer may still be reading
        // the snapshot; this is the change that may cost a copy.
        list[1 + k].BidStatus = QStringLiteral("Placing Bid");
        changeUs << t.nsecsElapsed() / 1000;
        // Waits for the writer; since `whole` started before the save, onDiskUs covers save,
        // change and write together.
        if (!list.flushSaves()) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        onDiskUs << whole.nsecsElapsed() / 1000;

        // A fresh list reads the file just written, so a load that drops records is caught here.
        ItemList loaded(&state);
        t.restart();
        loaded.Load_Auction_Items();
        loadMs << t.elapsed();
        if (loaded.ItemCount() != ItemList::MaxItems) {
            std::fprintf(stderr, "load gave %d items\n", loaded.ItemCount());
            return 1;
        }

        // Encoding is timed here on the main thread on its own, as a measure of the writer's share
        // of a save.
        t.restart();
        const QByteArray bytes = ItemFileFormat::encode(list.records());
        encodeUs << t.nsecsElapsed() / 1000;
        // The copy shares its data with the list's records until detach() forces a deep copy, so
        // only that detach is timed.
        QVector<AuctionItem> copy = list.records();
        t.restart();
        copy.detach();
        copyUs << t.nsecsElapsed() / 1000;
    }
    const auto ms = [](qint64 us) { return double(us) / 1000.0; };
    // The size is of the file the last run wrote.
    std::printf("file bytes=%lld runs=%d\n", (long long)QFileInfo(list.itemFilePath()).size(), runs);
    std::printf("parts: encode_ms=%.1f list_copy_ms=%.1f first_save_with_backup_ms=%.2f on_disk_ms=%.1f\n",
                ms(median(encodeUs)), ms(median(copyUs)), ms(firstUs), ms(median(onDiskUs)));
    std::printf("itemfile: items=%d load_ms=%lld save_ms=%.2f change_after_save_ms=%.2f\n", ItemList::MaxItems,
                (long long)median(loadMs), ms(median(saveUs)), ms(median(changeUs)));
    return 0;
}

// Bids armed before the main thread stalls go out at their moments while it stays stalled: the site
// (a program of its own, so its arrival times don't wait for this process's event loop) receives each
// once, within its due second, and the program takes up the answers once its main thread turns again.
#include "support/SandboxProcess.h"
#include "support/SiteProfile.h"
#include "support/WithEngine.h"

#include "common/OpLog.h"
#include "engine/BidPlacement.h"

#include <QJsonArray>
#include <QTest>
#include <QThread>

#include <map>

namespace {
const QString kBob = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Stall1");

using Home = WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>>;
} // namespace

class TestStall : public QObject
{
    Q_OBJECT
private slots:
    void bidsLeaveWhileTheMainThreadIsBlocked();
};

void TestStall::bidsLeaveWhileTheMainThreadIsBlocked()
{
    SandboxProcess site;
    QVERIFY(site.start());
    Home home;
    useSandboxProcess(home, site, kBob, kPassword);
    home.items.Load_Auction_Items();

    // Four auctions ending a second apart, each sniped two seconds before its end; the first due moment
    // leaves time enough to validate every bid beforehand.
    constexpr int count = 4;
    constexpr int lead = 2;
    const qint64 firstEndMs = (home.clock.nowMs() / 1000 + 12) * 1000;
    std::map<QString, qint64> dueMs;
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4800000000LL + k);
        const qint64 endMs = firstEndMs + k * 1000;
        site.addAuction(n, endMs);
        home.items.append(sandboxSnipe(home, n, QStringLiteral("Stall item ") + n, endMs, lead, kBob));
        dueMs[n] = endMs - lead * 1000;
    }
    home.items.Save_Auction_Items(false);
    home.engine.scheduler().start();

    BidPlacement &placement = home.engine.placement();
    const auto allArmed = [&] {
        for (const auto &[n, due] : dueMs)
            if (!placement.placementArmed(n, kBob))
                return false;
        return true;
    };
    const qint64 firstDue = dueMs.begin()->second, lastDue = dueMs.rbegin()->second;
    QTRY_VERIFY_WITH_TIMEOUT(allArmed(), int(firstDue - home.clock.nowMs() - 1500));

    // The main thread stops turning from a second before the first due moment to a second after the
    // last one.
    QTest::qWait(int(firstDue - 1000 - home.clock.nowMs()));
    QThread::msleep(ulong(lastDue + 1000 - home.clock.nowMs()));
    // Nothing of the bids has been taken up yet: this thread has not turned.
    for (const auto &[n, due] : dueMs)
        QCOMPARE(home.items[home.items.indexOf(n, kBob)].BidStatus, SnipeStatus::BidValidated);

    const auto allPlaced = [&] {
        for (const auto &[n, due] : dueMs)
            if (home.items[home.items.indexOf(n, kBob)].BidStatus != SnipeStatus::BidPlaced)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allPlaced(), 20000);
    home.engine.scheduler().stop();

    // Each bid reached the site once, within its due second.
    std::map<QString, QList<qint64>> arrivals;
    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        arrivals[o.value(QLatin1String("item")).toString()].append(qint64(o.value(QLatin1String("arrivalUs")).toDouble()));
    }
    for (const auto &[n, due] : dueMs) {
        QCOMPARE(arrivals[n].size(), 1);
        const qint64 lateUs = arrivals[n].first() - due * 1000;
        QVERIFY2(lateUs >= 0 && lateUs < 1'000'000, qPrintable(n + QStringLiteral(" late by us: ") + QString::number(lateUs)));
    }

    // Logged when the main thread learnt of it, with the moment it went out.
    QFile log(home.opLog.path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(log.readAll());
    for (const auto &[n, due] : dueMs) {
        const QString line = OpLog::generalDateTime(QDateTime::fromMSecsSinceEpoch(due).toLocalTime())
                             + QStringLiteral(" - Placing Bid for User bob - Item ") + n;
        QVERIFY2(text.contains(line), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestStall)
#include "tst_e2e_stall.moc"

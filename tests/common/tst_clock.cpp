#include "support/SteppedSystemClock.h"

#include "common/Clock.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
constexpr qint64 HourMs = 3600 * 1000;
} // namespace

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void systemStepMovesNothingOnceSet_data();
    void systemStepMovesNothingOnceSet();
    void unsetClockIsTheSystemTime();
    void manualClock();
};

void TestClock::systemStepMovesNothingOnceSet_data()
{
    // How the clock was set (an offset, or a sync's correction from where it stood), and the system
    // clock's step afterwards.
    QTest::addColumn<bool>("corrected");
    QTest::addColumn<qint64>("stepMs");

    for (const qint64 step : {3000LL, -3000LL, HourMs, -HourMs, 250LL}) {
        QTest::addRow("offset set, system steps %lld ms", step) << false << step;
        QTest::addRow("corrected, system steps %lld ms", step) << true << step;
    }
}

void TestClock::systemStepMovesNothingOnceSet()
{
    QFETCH(bool, corrected);
    QFETCH(qint64, stepMs);
    SteppedSystemClock clock;
    const qint64 system = clock.systemMs();
    if (corrected)
        clock.correctByMs(-400);
    else
        clock.setOffsetMs(-400);
    QCOMPARE(clock.offsetMs(), qint64(-400));
    QVERIFY(qAbs(clock.nowMs() - (system - 400)) < 1000);

    const qint64 before = clock.nowMs();
    QElapsedTimer took;
    took.start();
    clock.stepMs(stepMs);
    const qint64 after = clock.nowMs();
    // The program clock went on as time passed, no more, whatever the system clock did.
    QVERIFY2(after >= before && after - before <= took.elapsed() + 1,
             qPrintable(QStringLiteral("moved %1 ms").arg(after - before)));
    QCOMPARE(clock.offsetMs(), qint64(-400));

    // A sync after the step corrects from where the program clock stands, not from the system clock.
    const qint64 beforeCorrection = clock.nowMs();
    took.restart();
    clock.correctByMs(1500);
    const qint64 corrected2 = clock.nowMs() - 1500;
    QVERIFY2(corrected2 >= beforeCorrection && corrected2 - beforeCorrection <= took.elapsed() + 1,
             qPrintable(QStringLiteral("moved %1 ms").arg(corrected2 - beforeCorrection)));
    QCOMPARE(clock.offsetMs(), qint64(1100));
}

void TestClock::unsetClockIsTheSystemTime()
{
    // Never set, the program has no time of its own: it is the system's, and a correction of the system
    // clock (NTP after the program started) is followed.
    SteppedSystemClock clock;
    QCOMPARE(clock.offsetMs(), qint64(0));
    clock.stepMs(5000);
    const qint64 system = clock.systemMs();
    const qint64 now = clock.nowMs();
    QVERIFY(now >= system && now - system <= 1000);
}

void TestClock::manualClock()
{
    // A test's clock: the test's moments, moved by the offset, with no moment on the monotonic clock.
    ManualClock clock(1'000'000);
    QVERIFY(!clock.realTime());
    QCOMPARE(clock.nowMs(), qint64(1'000'000));
    clock.setOffsetMs(2000);
    QCOMPARE(clock.nowMs(), qint64(1'002'000));
    clock.advanceMs(1500);
    QCOMPARE(clock.nowMs(), qint64(1'003'500));
    clock.setMs(5'000'000);
    QCOMPARE(clock.nowMs(), qint64(5'002'000));
    clock.correctByMs(-3000);
    QCOMPARE(clock.nowMs(), qint64(4'999'000));
    QCOMPARE(clock.nowSecs(), qint64(4999));
    QCOMPARE(clock.offsetMs(), qint64(-1000));
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"

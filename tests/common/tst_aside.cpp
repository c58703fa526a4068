#include "common/Aside.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

class TestAside : public QObject
{
    Q_OBJECT
private slots:
    void workRunsOffTheMainLoop();
    void readingsAtOnceEachGetTheirOwn();
};

// The work runs on a thread of its own while the main loop goes on: here it can only finish once a
// timer of the main loop has fired, so work done on the main thread (or a main loop held meanwhile)
// comes back false instead of true.
void TestAside::workRunsOffTheMainLoop()
{
    QSemaphore released;
    QTimer::singleShot(50, this, [&released] { released.release(); });
    QThread *const mainThread = QThread::currentThread();
    std::function<QString()> work = [&released, mainThread] {
        const bool turned = released.tryAcquire(1, 30000);
        return QStringLiteral("%1 %2").arg(turned ? "loop-turned" : "loop-held",
                                           QThread::currentThread() == mainThread ? "main" : "aside");
    };
    QCOMPARE(QCoro::waitFor(runAside(std::move(work))), QStringLiteral("loop-turned aside"));
}

// More readings than the pool has threads, awaited together: each caller is resumed with its own
// result, none is lost or swapped.
void TestAside::readingsAtOnceEachGetTheirOwn()
{
    QStringList got(6);
    int done = 0;
    auto one = [&got, &done](int k) -> QCoro::Task<> {
        std::function<QString()> work = [k] { return QString(100000 + k, QLatin1Char('a' + k)); };
        got[k] = co_await runAside(std::move(work));
        ++done;
    };
    for (int k = 0; k < got.size(); ++k)
        one(k);
    QTRY_COMPARE_WITH_TIMEOUT(done, int(got.size()), 30000);
    for (int k = 0; k < got.size(); ++k)
        QCOMPARE(got[k], QString(100000 + k, QLatin1Char('a' + k)));
}

QTEST_GUILESS_MAIN(TestAside)
#include "tst_aside.moc"

#include "common/Aside.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class TestAside : public QObject
{
    Q_OBJECT
private slots:
    void workRunsOffTheMainLoop();
    void readingsAtOnceEachGetTheirOwn();
    void lettingGoFreesAside();
};

// Whether a value of this kind can be handed to letGoAside as it stands (a named value is an lvalue).
template<typename V>
concept CanLetGo = requires(V &&value) { letGoAside(std::forward<V>(value)); };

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

// The last hold is freed on an aside thread. A named value is taken only when moved: a copy would
// leave the caller holding it, so its freeing would come on the main thread and nothing would say so.
void TestAside::lettingGoFreesAside()
{
    static_assert(CanLetGo<std::shared_ptr<int>>);
    static_assert(!CanLetGo<std::shared_ptr<int> &>);
    static_assert(!CanLetGo<const std::shared_ptr<int> &>);

    std::atomic<QThread *> freedOn{nullptr};
    std::shared_ptr<int> value(new int(1), [&freedOn](int *p) {
        delete p;
        freedOn = QThread::currentThread();
    });
    letGoAside(std::move(value));
    QTRY_VERIFY_WITH_TIMEOUT(freedOn.load() != nullptr, 30000);
    QVERIFY(freedOn.load() != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestAside)
#include "tst_aside.moc"

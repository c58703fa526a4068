#pragma once
#include "common/SignalWait.h"

#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// Long work on values of its own (decoding and reading a big page, writing its copy to the disk) runs on
// the program's aside threads, away from the main thread. Jobs are handed over, and results back, under
// locks of the program's own.

// How many aside threads there are at most. Two: a refresh and an add may each be reading a page at
// once, and a run of big pages never takes more than that from the rest of the machine.
inline constexpr std::size_t AsideThreadCount = 2;

// Queues a job for the aside threads (runAside's own step).
void startAside(std::function<void()> job);

// The program's end, once nothing awaits the aside threads any more: jobs not yet started are dropped
// and idle threads end, without waiting for a job still running. True when no job is running;
// otherwise the threads still in a job are left to the process's end, which must then come without the
// static destructors a job may still use (_exit). Without this call the application's end joins the
// threads, and so waits for a running job.
bool abandonAsideThreads();

// Lets go of a value on an aside thread. The last hold on a set or list of hundreds of thousands of
// entries frees each of them, a large part of a second on a busy machine; handed over, it costs the main
// loop nothing. Copies held elsewhere are not touched (they share the entries, and whichever holder is
// last frees them), so the value may still be shared with the main thread's own. The value is moved in:
// a caller that still names it must say std::move, as a copy would leave the last hold here.
template<typename T>
    requires(!std::is_lvalue_reference_v<T>)
void letGoAside(T &&value)
{
    startAside([held = std::move(value)]() mutable { [[maybe_unused]] const T gone = std::move(held); });
}

// Runs work on an aside thread and resumes the caller from the main loop with its result, so that the
// window, the clock and the snipes go on while it runs. The work takes what it needs by value and
// touches nothing the main thread owns; whatever the caller holds may have changed by the time it is
// resumed (records are found again by their keys). Work dropped unrun at the program's end gives T().
//
// Everything that can resume the caller lives in its frame: the watcher and the wait go with it, and a
// result that comes after that is dropped.
template<typename T>
QCoro::Task<T> runAside(std::function<T()> work)
{
    struct Outcome
    {
        std::mutex lock;
        std::optional<T> result;
    };
    auto outcome = std::make_shared<Outcome>();
    auto finished = std::make_shared<QPromise<void>>();
    QFutureWatcher<void> watcher;
    SignalWait wait;
    wait.on(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(finished->future());
    finished->start();
    startAside([outcome, finished, work = std::move(work)] {
        T result = work();
        {
            const std::lock_guard lock(outcome->lock);
            outcome->result = std::move(result);
        }
        finished->finish();
    });
    co_await wait.until(std::chrono::milliseconds(-1));
    std::optional<T> result;
    {
        const std::lock_guard lock(outcome->lock);
        result.swap(outcome->result);
    }
    if (!result)
        co_return T();
    co_return std::move(*result);
}

#include "common/Aside.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace {
class AsideThreads
{
public:
    void start(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_idle == 0 && m_threads.size() < AsideThreadCount) {
                if (m_threads.empty())
                    qAddPostRoutine(joinAtApplicationEnd);
                m_threads.emplace_back([this] { run(); });
            }
        }
        m_wake.notify_one();
    }

    // The application is closing: jobs not yet started are dropped, a job under way (a page being read)
    // is let finish while the event machinery it reports to still stands.
    void joinAll()
    {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            dropped.swap(m_jobs);
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread &thread : threads)
            thread.join();
        const std::lock_guard lock(m_mutex);
        m_stop = false;
    }

    // The program's end: idle threads end; one still in a job is let go with the process. Stays
    // stopped: nothing is started any more.
    bool abandon()
    {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> threads;
        bool working = false;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            dropped.swap(m_jobs);
            threads.swap(m_threads);
            working = m_idle < threads.size();
        }
        m_wake.notify_all();
        for (std::thread &thread : threads) {
            if (working)
                thread.detach();
            else
                thread.join();
        }
        return !working;
    }

private:
    // The application's own end (a post routine): waits for a job still running.
    static void joinAtApplicationEnd();

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            --m_idle;
            if (m_stop)
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what it holds is let go outside the lock
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stop = false;
};

// Never destroyed: its threads are joined when the application ends, and a program without one ends
// them with the process.
AsideThreads &asideThreads()
{
    static AsideThreads *const threads = new AsideThreads;
    return *threads;
}

void AsideThreads::joinAtApplicationEnd()
{
    asideThreads().joinAll();
}
} // namespace

void startAside(std::function<void()> job)
{
    asideThreads().start(std::move(job));
}

bool abandonAsideThreads()
{
    return asideThreads().abandon();
}

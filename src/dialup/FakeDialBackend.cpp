/*
 * A scripted DialBackend for tests. Each call is recorded, and results come from the front of
 * their queues and then from a fallback. A successful dial or open adds to the connection list,
 * which connected() reads and hangUpAll() clears.
 */
#include "dialup/FakeDialBackend.h"

#include "common/Wait.h"

QCoro::Task<int> FakeDialBackend::dial(DialParams params)
{
    // The dial is recorded before the pause, so a test sees it while it is still running.
    m_dials.append(params);
    co_await pauseMs(m_durationMs);
    int code = m_fallback;
    if (!m_dialResults.empty()) {
        code = m_dialResults.front();
        m_dialResults.pop_front();
    }
    if (code == Connected)
        m_connections.append(params.entry);
    co_return code;
}

void FakeDialBackend::hangUpAll()
{
    ++m_hangUps;
    m_connections.clear();
}

QCoro::Task<QVector<DialBackend::Entry>> FakeDialBackend::entries() const
{
    co_return m_entries;
}

QCoro::Task<bool> FakeDialBackend::connected(QString *name) const
{
    if (name)
        *name = m_connections.isEmpty() ? QString() : m_connections.last();
    co_return !m_connections.isEmpty();
}

QCoro::Task<bool> FakeDialBackend::InternetAutodial()
{
    // The count grows for every open, including one that fails.
    ++m_autodials;
    co_await pauseMs(m_durationMs);
    bool up = m_autodialDefault;
    if (!m_autodialResults.empty()) {
        up = m_autodialResults.front();
        m_autodialResults.pop_front();
    }
    if (up)
        m_connections.append(QStringLiteral("Default Connection"));
    co_return up;
}

void FakeDialBackend::queueDialResults(const QList<int> &codes)
{
    for (const int c : codes)
        m_dialResults.push_back(c);
}

void FakeDialBackend::queueAutodialResults(const QList<bool> &results)
{
    for (const bool r : results)
        m_autodialResults.push_back(r);
}

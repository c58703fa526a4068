#include "dialup/FakeDialBackend.h"

#include "common/Wait.h"

int FakeDialBackend::dial(const DialParams &params)
{
    m_dials.append(params);
    if (m_durationMs > 0)
        waitFor(m_durationMs, [] { return false; });
    int code = m_fallback;
    if (!m_dialResults.empty()) {
        code = m_dialResults.front();
        m_dialResults.pop_front();
    }
    if (code == Connected)
        m_connections.append(params.entry);
    return code;
}

void FakeDialBackend::hangUpAll()
{
    ++m_hangUps;
    m_connections.clear();
}

bool FakeDialBackend::connected(QString *name) const
{
    if (name)
        *name = m_connections.isEmpty() ? QString() : m_connections.last();
    return !m_connections.isEmpty();
}

bool FakeDialBackend::InternetAutodial()
{
    ++m_autodials;
    if (m_durationMs > 0)
        waitFor(m_durationMs, [] { return false; });
    bool up = m_autodialDefault;
    if (!m_autodialResults.empty()) {
        up = m_autodialResults.front();
        m_autodialResults.pop_front();
    }
    if (up)
        m_connections.append(QStringLiteral("Default Connection"));
    return up;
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

#pragma once
#include "dialup/DialBackend.h"

#include <QList>
#include <QStringList>

#include <deque>

// A connection manager without a system behind it: the results of the next dials and default-connection
// opens are set in advance, every call is recorded, and a dial can take a while (with the event loop
// running) like a real one.
class FakeDialBackend : public DialBackend
{
public:
    QCoro::Task<QVector<Entry>> entries() const override;
    QCoro::Task<int> dial(DialParams params) override;
    void hangUpAll() override;
    QCoro::Task<bool> connected(QString *name = nullptr) const override;
    QCoro::Task<bool> InternetAutodial() override;

    void setEntries(const QVector<Entry> &entries) { m_entries = entries; }
    // Results of the next dials, in order; once they are used up every dial gives fallbackResult.
    void queueDialResults(const QList<int> &codes);
    void setFallbackDialResult(int code) { m_fallback = code; }
    // Results of the next default-connection opens; once used up, autodialResult.
    void queueAutodialResults(const QList<bool> &results);
    void setAutodialResult(bool up) { m_autodialDefault = up; }
    // How long each dial and each default-connection open takes.
    void setDialDurationMs(int ms) { m_durationMs = ms; }

    // What was asked, in order.
    const QList<DialParams> &dials() const { return m_dials; }
    int hangUps() const { return m_hangUps; }
    int autodials() const { return m_autodials; }
    // Connections open now (a successful dial or open adds one, a hang-up clears them).
    const QStringList &connections() const { return m_connections; }
    // A connection that was there before (the user's own).
    void addConnection(const QString &name) { m_connections.append(name); }

private:
    QVector<Entry> m_entries;
    std::deque<int> m_dialResults;
    std::deque<bool> m_autodialResults;
    int m_fallback = Connected;
    bool m_autodialDefault = true;
    int m_durationMs = 0;
    QList<DialParams> m_dials;
    int m_hangUps = 0;
    int m_autodials = 0;
    QStringList m_connections;
};

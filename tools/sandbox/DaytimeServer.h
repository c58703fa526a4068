#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace sandbox {

// A daytime server on loopback that answers like the NIST servers:
//   "\nJJJJJ YR-MO-DA HH:MM:SS TT L H msADV UTC(NIST) * \n"
// and closes. Its clock is the system clock plus a settable offset, so a test can put it off by a known
// amount. The time code is advanced by msADV (as NIST does) and cut to whole seconds.
// Like the public servers it can refuse a client that asks too often: a connection that comes sooner
// than the set spacing after the one before is closed without an answer and counted.
// Control command "daytime" (where a site carries one, see command()): {"offsetMs":n, "latencyMs":n,
// "advanceMs":n, "minSpacingMs":n}; each field optional; the answer holds "connections" and "tooSoon".
class DaytimeServer : public QObject
{
    Q_OBJECT
public:
    enum class Mode {
        Standard, // one write with the whole line
        Split,    // the line in two writes with a pause between them
        Silent,   // accepts and never answers
        Custom,   // sends the text given to setCustomReply() and closes
    };

    explicit DaytimeServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    void setMode(Mode mode) { m_mode = mode; }
    void setClockOffsetMs(qint64 ms) { m_offsetMs = ms; }
    qint64 clockOffsetMs() const { return m_offsetMs; }
    // The advance stated in the msADV field and added to the time code.
    void setAdvanceMs(double ms) { m_advanceMs = ms; }
    // One-way network delay: the server stamps its time this long after a client connects and sends the
    // line this long after stamping, so the stamp falls halfway through the exchange.
    void setLatencyMs(int ms) { m_latencyMs = ms; }
    void setSplitPauseMs(int ms) { m_splitPauseMs = ms; }
    void setCustomReply(const QByteArray &text) { m_custom = text; }
    // The least time between two connections (0: any number may come).
    void setMinSpacingMs(int ms) { m_minSpacingMs = ms; }

    // Connections accepted so far, and those of them that came too soon and were refused.
    int connections() const { return m_connections; }
    int tooSoon() const { return m_tooSoon; }

    // Applies the fields of a "daytime" control command and answers with the counts.
    QJsonObject command(const QJsonObject &cmd);

    // The reply line for an instant (milliseconds since the epoch, already on the server's clock).
    static QByteArray replyFor(qint64 serverMs, double advanceMs);
    // A loopback port with nothing listening on it: a connection there is refused.
    static quint16 closedPort();

private:
    void accept();
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    Mode m_mode = Mode::Standard;
    qint64 m_offsetMs = 0;
    double m_advanceMs = 50.0;
    int m_latencyMs = 0;
    int m_splitPauseMs = 300;
    QByteArray m_custom;
    int m_minSpacingMs = 0;
    QElapsedTimer m_sinceLast;
    int m_connections = 0;
    int m_tooSoon = 0;
};

} // namespace sandbox

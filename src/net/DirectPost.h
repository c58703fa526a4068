#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

class QTcpSocket;


// A POST written by the program's own thread on a connection of its own, opened ahead of its moment.
// A bid then leaves the instant it is due: no hand-over to the network thread and back for its body,
// no connection to open first. It goes out once: a connection lost after its first byte ends the
// exchange, and nothing sends the request again.
//
// Only for http and https straight to the host (no proxy in between); the caller takes the network
// layer's road otherwise.
class DirectPost : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int idleMs = 30000;        // nothing moved for this long: TimedOut
        qint64 maxBytes = 0;       // a larger body (declared or received): TooLarge
        QDeadlineTimer deadline;   // the whole exchange: PastDeadline
        bool readBody = true;      // false: ends as soon as the head is in
        // Called the moment the request's first bytes were handed to the system.
        std::function<void()> written;
        // Called right before the request is written, once the connection is ready: it may wait for
        // the request's moment, and says whether the request still goes. Everything else of the
        // exchange is set up by then, so the write follows at once. False: nothing is written and the
        // exchange ends Aborted.
        std::function<bool()> atMoment;
    };

    struct Answer
    {
        enum class End { Complete, Failed, TimedOut, PastDeadline, TooLarge, Aborted };
        End end = End::Failed;
        bool sent = false;      // the request's first byte went out
        bool headersIn = false; // a status line and headers arrived
        int status = 0;
        QByteArray reason;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, repeats kept apart
        QByteArray body;                              // what arrived of it (cut short when the line broke)
        QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;

        // The first value of a header (names match in any letter case).
        QByteArray header(const QByteArray &name) const;
    };

    explicit DirectPost(QObject *parent = nullptr);
    ~DirectPost() override;

    // Whether an address can take this road: http or https with a host, and no proxy for it.
    static bool suits(const QUrl &url);
    // Opens a connection to the address's host for a request soon to come. One not taken within
    // PreparedLifeMs is closed: a server may drop an idle connection at any time, and a request written
    // onto a connection the server is dropping would be lost.
    void prepare(const QUrl &url);
    static constexpr int PreparedLifeMs = 4000;
    // Prepared connections not yet taken (open or opening).
    int preparedCount() const;

    // Writes `request` (request line, headers, empty line and body, as bytes) to the address's host and
    // reads the answer (HTTP/1.x; chunked, a declared length, or up to the close).
    QCoro::Task<Answer> post(QUrl url, QByteArray request, Limits limits);

    // Ends every exchange under way (each ends Aborted) and closes every prepared connection.
    void abortAll();

signals:
    void aborting();

private:
    struct Prepared
    {
        QPointer<QTcpSocket> socket;
        QString key;
        QElapsedTimer age;
    };
    static QString keyOf(const QUrl &url);
    QTcpSocket *open(const QUrl &url);
    QTcpSocket *takePrepared(const QUrl &url);
    void dropStale();

    std::vector<Prepared> m_prepared;
};

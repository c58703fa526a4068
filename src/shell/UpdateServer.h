#pragma once
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

struct AppState;
class QNetworkReply;
class QUrl;

// The program's update server: its addresses and one GET to it. The base address is the setting
// Options\UpdateServer, else the program's own (text table entry 1); each resource is the base address
// followed by its path (entries 2 to 7). Only HTTPS goes out, with full certificate checks, except
// plain http:// to a loopback host (the simulated site). Nothing is cached and no redirect is followed.
// Every request ends at the latest at its deadline, and reads through a bounded buffer: a server that
// trickles or floods can neither hold a request for ever nor fill the memory, and an answer it cut
// short is never taken as whole.
class UpdateServer : public QObject
{
    Q_OBJECT
public:
    // The resources, by their number in the text table.
    enum Resource { Version = 2, Revision = 3, Info = 4, Files = 5, UpdaterProgram = 6, Contact = 7 };

    explicit UpdateServer(AppState &state, QObject *parent = nullptr);

    QString base() const;
    QString address(Resource r) const;
    // Whether the program may fetch from url: https://, or http:// to 127.0.0.0/8, ::1 or localhost.
    static bool allowed(const QUrl &url);

    struct Answer
    {
        bool ok = false;           // a complete 2xx answer arrived
        int status = 0;            // the HTTP status, 0 without an answer
        bool unreachable = false;  // no HTTP answer came (no such host, refused, no answer in time)
        bool refused = false;      // the address is not one the program may fetch from
        QByteArray body;
    };
    // One GET; a status outside 2xx is an error page, not an answer (ok false, body kept for logs).
    // At most maxBytes of body are taken (more fails the answer).
    QCoro::Task<Answer> get(QString url, QByteArray userAgent = {}, qint64 maxBytes = 1 << 20);

    // Starts a GET for a caller that reads the answer as it comes (the update download), with the
    // download's deadline. Null when the address may not be fetched.
    QNetworkReply *start(const QString &url);
    // Whether reply was ended by its deadline.
    static bool deadlinePassed(const QNetworkReply *reply);

    // Time without progress after which a request fails (30 s).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The longest a request may take as a whole: an answer of get() (2 minutes) and a file of start()
    // (30 minutes, an update file on a slow line).
    void setDeadlinesMs(int answer, int download)
    {
        m_answerDeadlineMs = answer;
        m_downloadDeadlineMs = download;
    }

    // What the network layer holds of an answer not yet read.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

private:
    QNetworkReply *send(const QUrl &url, const QByteArray &userAgent, int deadlineMs);

    AppState &m_state;
    QNetworkAccessManager m_nam;
    int m_timeoutMs = 30000;
    int m_answerDeadlineMs = 2 * 60 * 1000;
    int m_downloadDeadlineMs = 30 * 60 * 1000;
};

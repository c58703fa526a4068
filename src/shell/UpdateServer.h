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
        bool hostNotFound = false; // the server's name could not be resolved
        bool refused = false;      // the address is not one the program may fetch from
        QByteArray body;
    };
    // One GET; a status outside 2xx is an error page, not an answer (ok false, body kept for logs).
    // At most maxBytes of body are taken (more fails the answer).
    QCoro::Task<Answer> get(QString url, QByteArray userAgent = {}, qint64 maxBytes = 1 << 20);

    // Starts a GET for a caller that reads the answer as it comes (the update download). Null when the
    // address may not be fetched.
    QNetworkReply *start(const QString &url);

    // Time without progress after which a request fails (30 s).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    AppState &m_state;
    QNetworkAccessManager m_nam;
    int m_timeoutMs = 30000;
};

#pragma once
#include "sandbox/HttpMessage.h"
#include "sandbox/Knob.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class QTcpServer;

namespace sandbox {

// The simulated auction site: a small HTTP/1.1 server with one loopback port per logical host, an
// open route table, per-route knobs (delay, stall, status, drop), a request log, and a JSON control
// port that offers the same as the C++ interface below.
//
// Routing: of the routes whose host, method and path prefix match a request, the one with the
// longest prefix is asked first, and among equal prefixes the one added last. A handler may decline
// (return std::nullopt); the next route is then asked. No route answers: 404.
class Site : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<std::optional<Response>(const Request &)>;
    using Command = std::function<QJsonObject(const QJsonObject &)>;

    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 basePort = 0;   // 0: every host on a free port; else host i on basePort + i
        int controlPort = 0;    // 0: a free port (basePort + number of hosts when basePort is set);
                                // -1: no control port
        bool basicPages = true; // install the test routes of BasicPages
    };

    explicit Site(QObject *parent = nullptr);
    explicit Site(const Options &options, QObject *parent = nullptr);
    ~Site() override;

    // The logical hosts, in port order: item, signin, member, adult, bid, time, feedback, update.
    static const QStringList &hostNames();

    bool start();
    void stop();
    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }

    quint16 port(const QString &host) const;
    quint16 controlPort() const;
    QString hostPort(const QString &host) const; // "127.0.0.1:PORT"
    QString url(const QString &host) const;      // "http://127.0.0.1:PORT"
    QJsonObject portMap() const;                 // {"item":port,...,"control":port}
    bool writePortsFile(const QString &path) const;

    // Adds a route. host: a logical host or "*"; method: "GET", "POST" or "*"; pathPrefix: start of
    // path and query, letter case ignored ("/ws/eBayISAPI.dll?ViewItem").
    void on(const QString &host, const QByteArray &method, const QByteArray &pathPrefix, Handler handler);
    // Adds a control command {"cmd":name,...}; the handler's object is the answer ("ok" is added).
    void onCommand(const QString &name, Command handler);
    // A command's refusal: {"ok":false,"error":text}.
    static QJsonObject refusal(const QString &text);
    // Runs a control command, exactly as the control port does.
    QJsonObject command(const QJsonObject &cmd);

    void addKnob(const Knob &knob);
    void clearKnobs();
    QList<Knob> knobs() const { return m_knobs; }

    const QList<Request> &log() const { return m_log; }
    // Logged requests of a host (empty: all) whose target starts with pathPrefix (letter case ignored).
    QList<Request> requests(const QString &host = {}, const QByteArray &pathPrefix = {}) const;
    void clearLog();

    // Answers one request: logs it, routes it, applies the knobs. Used by the connections.
    Response respond(Request &request);

    static QJsonObject toJson(const Request &r);
    static Request requestFromJson(const QJsonObject &o);

signals:
    // A request was logged (its index in log()).
    void requestArrived(int index);

private:
    struct Route
    {
        QString host;
        QByteArray method;
        QByteArray pathPrefix;
        Handler handler;
        int order;
    };

    void accept(QTcpServer *server, const QString &host);
    Response route(const Request &request);
    Response control(const Request &request);
    void addBuiltInCommands();

    Options m_options;
    QHash<QString, QTcpServer *> m_servers; // logical host -> listener ("control" included)
    QList<Route> m_routes;
    QHash<QString, Command> m_commands;
    QList<Knob> m_knobs;
    QList<Request> m_log;
    quint64 m_nextConnection = 1;
    int m_routeOrder = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace sandbox

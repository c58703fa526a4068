/*
 * Runs the sandbox: one QTcpServer per host name plus an optional control server, each accepted
 * socket handed to a new SiteConnection. respond is the path every request takes. Control-host
 * requests go to the JSON command table. All others are logged, routed to the best handler,
 * changed by matching knobs, and have their log entry's status set before requestArrived is
 * emitted. Page modules register handlers with on and commands with onCommand. The log and knob
 * list last until the clearlog and clearknobs commands or calls empty them.
 */
#include "sandbox/Site.h"

#include "sandbox/BasicPages.h"
#include "sandbox/SiteConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace sandbox {

namespace {
// The control server's host name; it is not in hostNames, so page routes never see it.
const QString kControl = QStringLiteral("control");
}

Site::Site(QObject *parent)
    : Site(Options{}, parent)
{
}

Site::Site(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Built-in commands are registered first, so a later onCommand with the same name replaces
    // them.
    addBuiltInCommands();
    if (m_options.basicPages)
        BasicPages::install(*this);
}

Site::~Site()
{
    stop();
}

const QStringList &Site::hostNames()
{
    // The order sets the ports: with basePort 8000, item gets 8000, signin 8001, and so on to
    // update at 8007, and control 8008 unless controlPort is positive.
    static const QStringList names{QStringLiteral("item"),  QStringLiteral("signin"),
                                   QStringLiteral("member"), QStringLiteral("adult"),
                                   QStringLiteral("bid"),    QStringLiteral("time"),
                                   QStringLiteral("feedback"), QStringLiteral("update")};
    return names;
}

bool Site::start()
{
    // A second start while running does nothing and reports success.
    if (m_running)
        return true;
    m_error.clear();
    QStringList hosts = hostNames();
    // A negative controlPort means no control server, 0 means the next port in the sequence, and a
    // positive value that exact port.
    if (m_options.controlPort >= 0)
        hosts.append(kControl);
    for (int i = 0; i < hosts.size(); ++i) {
        const QString &host = hosts[i];
        // basePort 0 asks for port 0, so the system picks a free port, read back later through
        // port().
        quint16 port = m_options.basePort ? quint16(m_options.basePort + i) : 0;
        if (host == kControl && m_options.controlPort > 0)
            port = quint16(m_options.controlPort);
        auto *server = new QTcpServer(this);
        if (!server->listen(m_options.address, port)) {
            m_error = QStringLiteral("%1: cannot listen on port %2: %3").arg(host).arg(port).arg(server->errorString());
            delete server;
            // stop closes the servers already listening, so a failed start leaves none open and
            // m_error names the host and port.
            stop();
            return false;
        }
        connect(server, &QTcpServer::newConnection, this, [this, server, host] { accept(server, host); });
        m_servers.insert(host, server);
    }
    m_running = true;
    return true;
}

void Site::stop()
{
    for (QTcpServer *s : std::as_const(m_servers)) {
        s->close();
        // Servers are closed at once but deleted later, through the event loop.
        s->deleteLater();
    }
    m_servers.clear();
    // Open connections end with their sockets.
    const auto connections = findChildren<SiteConnection *>(Qt::FindDirectChildrenOnly);
    for (SiteConnection *c : connections)
        c->deleteLater();
    m_running = false;
}

void Site::accept(QTcpServer *server, const QString &host)
{
    // Drains every pending socket, giving each connection the next sequence number.
    while (QTcpSocket *socket = server->nextPendingConnection())
        new SiteConnection(this, socket, host, m_nextConnection++);
}

quint16 Site::port(const QString &host) const
{
    const QTcpServer *s = m_servers.value(host);
    // 0 for a host that is not listening, such as a disabled control server or a stopped site.
    return s ? s->serverPort() : 0;
}

quint16 Site::controlPort() const
{
    return port(kControl);
}

QString Site::hostPort(const QString &host) const
{
    return m_options.address.toString() + QLatin1Char(':') + QString::number(port(host));
}

QString Site::url(const QString &host) const
{
    return QStringLiteral("http://") + hostPort(host);
}

QJsonObject Site::portMap() const
{
    QJsonObject o;
    for (const QString &h : hostNames())
        o.insert(h, port(h));
    // The control entry appears only while the control server listens.
    if (controlPort())
        o.insert(kControl, controlPort());
    return o;
}

bool Site::writePortsFile(const QString &path) const
{
    // QSaveFile replaces the file only on commit, so a reader never sees half a file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(portMap()).toJson(QJsonDocument::Indented));
    return f.commit();
}

void Site::on(const QString &host, const QByteArray &method, const QByteArray &pathPrefix, Handler handler)
{
    // The order number breaks ties between equal prefixes in favour of the later registration.
    m_routes.append(Route{host, method, pathPrefix, std::move(handler), m_routeOrder++});
}

void Site::onCommand(const QString &name, Command handler)
{
    m_commands.insert(name, std::move(handler));
}

QJsonObject Site::refusal(const QString &text)
{
    return {{QLatin1String("ok"), false}, {QLatin1String("error"), text}};
}

QJsonObject Site::command(const QJsonObject &cmd)
{
    const QString name = cmd.value(QLatin1String("cmd")).toString();
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd())
        return {{QLatin1String("ok"), false}, {QLatin1String("error"), QStringLiteral("unknown command: ") + name}};
    QJsonObject answer = (*it)(cmd);
    // A handler's own "ok" (false, say) is kept; otherwise success is assumed.
    if (!answer.contains(QLatin1String("ok")))
        answer.insert(QLatin1String("ok"), true);
    return answer;
}

void Site::addKnob(const Knob &knob)
{
    m_knobs.append(knob);
}

void Site::clearKnobs()
{
    m_knobs.clear();
}

QList<Request> Site::requests(const QString &host, const QByteArray &pathPrefix) const
{
    QList<Request> out;
    for (const Request &r : m_log)
        if (routeMatches(host, {}, pathPrefix, r))
            out.append(r);
    return out;
}

void Site::clearLog()
{
    m_log.clear();
}

Response Site::respond(Request &request)
{
    if (request.host == kControl)
        return control(request);
    // The index is the log position, so after clearLog numbering starts again at 0.
    request.index = int(m_log.size());
    m_log.append(request);
    Response answer = route(request);
    // Every matching knob is applied, in the order added, to the same answer.
    for (int i = 0; i < m_knobs.size(); ++i) {
        Knob &k = m_knobs[i];
        if (!k.matches(request))
            continue;
        k.applyTo(answer);
        // A count reaching zero gets the knob removed after this request; a negative count never
        // reaches zero, so that knob stays.
        if (k.times > 0)
            --k.times;
    }
    m_knobs.erase(std::remove_if(m_knobs.begin(), m_knobs.end(), [](const Knob &k) { return k.times == 0; }),
                  m_knobs.end());
    // Written only while the entry still exists, in case the log shrank during routing.
    if (request.index < m_log.size())
        m_log[request.index].status = answer.drop == Response::Drop::None ? answer.status : 0;
    emit requestArrived(request.index);
    return answer;
}

Response Site::route(const Request &request)
{
    QList<const Route *> candidates;
    for (const Route &r : m_routes)
        if (routeMatches(r.host, r.method, r.pathPrefix, request))
            candidates.append(&r);
    // Longest prefix first, then newest: a route on "/ws/eBayISAPI.dll?MyeBay" is tried before one
    // on "/ws/eBayISAPI.dll".
    std::sort(candidates.begin(), candidates.end(), [](const Route *a, const Route *b) {
        if (a->pathPrefix.size() != b->pathPrefix.size())
            return a->pathPrefix.size() > b->pathPrefix.size();
        return a->order > b->order;
    });
    for (const Route *r : candidates) {
        std::optional<Response> answer = r->handler(request);
        if (answer)
            return *answer;
    }
    return Response::notFound();
}

Response Site::control(const Request &request)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    QJsonObject answer;
    // A GET to the control host always returns the port map, whatever its body.
    if (request.method == "GET") {
        answer = command({{QLatin1String("cmd"), QStringLiteral("ports")}});
    } else if (!doc.isObject()) {
        answer = {{QLatin1String("ok"), false}, {QLatin1String("error"), QStringLiteral("body is not a JSON object")}};
    } else {
        answer = command(doc.object());
    }
    Response r;
    // The HTTP status follows the answer's "ok": 200 when true, 400 otherwise.
    r.status = answer.value(QLatin1String("ok")).toBool() ? 200 : 400;
    r.header("Content-Type", "application/json");
    r.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return r;
}

void Site::addBuiltInCommands()
{
    onCommand(QStringLiteral("ports"), [this](const QJsonObject &) {
        return QJsonObject{{QLatin1String("ports"), portMap()}};
    });
    onCommand(QStringLiteral("knob"), [this](const QJsonObject &o) {
        addKnob(Knob::fromJson(o));
        return QJsonObject{};
    });
    onCommand(QStringLiteral("clearknobs"), [this](const QJsonObject &) {
        clearKnobs();
        return QJsonObject{};
    });
    onCommand(QStringLiteral("knobs"), [this](const QJsonObject &) {
        QJsonArray a;
        for (const Knob &k : std::as_const(m_knobs))
            a.append(k.toJson());
        return QJsonObject{{QLatin1String("knobs"), a}};
    });
    onCommand(QStringLiteral("log"), [this](const QJsonObject &o) {
        const QString host = o.value(QLatin1String("host")).toString();
        const QByteArray path = o.value(QLatin1String("path")).toString().toLatin1();
        // "since" keeps entries whose index is at least that value; 0 keeps all.
        const int since = o.value(QLatin1String("since")).toInt(0);
        QJsonArray a;
        for (const Request &r : std::as_const(m_log))
            if (r.index >= since && routeMatches(host, {}, path, r))
                a.append(toJson(r));
        return QJsonObject{{QLatin1String("requests"), a}};
    });
    onCommand(QStringLiteral("clearlog"), [this](const QJsonObject &) {
        clearLog();
        return QJsonObject{};
    });
}

QJsonObject Site::toJson(const Request &r)
{
    QJsonArray headers;
    // Bytes become Latin-1 text, so every byte value maps to one character and back in
    // requestFromJson.
    for (const auto &h : r.headers)
        headers.append(QJsonArray{QString::fromLatin1(h.first), QString::fromLatin1(h.second)});
    return QJsonObject{{QLatin1String("index"), r.index},
                       {QLatin1String("host"), r.host},
                       {QLatin1String("method"), QString::fromLatin1(r.method)},
                       {QLatin1String("target"), QString::fromLatin1(r.target)},
                       {QLatin1String("version"), QString::fromLatin1(r.version)},
                       {QLatin1String("headers"), headers},
                       {QLatin1String("body"), QString::fromLatin1(r.body)},
                       {QLatin1String("arrivalUs"), double(r.arrivalUs)},
                       {QLatin1String("connection"), double(r.connection)},
                       {QLatin1String("status"), r.status}};
}

Request Site::requestFromJson(const QJsonObject &o)
{
    Request r;
    // A missing index reads as -1.
    r.index = o.value(QLatin1String("index")).toInt(-1);
    r.host = o.value(QLatin1String("host")).toString();
    r.method = o.value(QLatin1String("method")).toString().toLatin1();
    r.target = o.value(QLatin1String("target")).toString().toLatin1();
    r.version = o.value(QLatin1String("version")).toString().toLatin1();
    for (const QJsonValue &h : o.value(QLatin1String("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        r.headers.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toLatin1()});
    }
    r.body = o.value(QLatin1String("body")).toString().toLatin1();
    r.arrivalUs = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
    r.connection = quint64(o.value(QLatin1String("connection")).toDouble());
    r.status = o.value(QLatin1String("status")).toInt();
    return r;
}

} // namespace sandbox

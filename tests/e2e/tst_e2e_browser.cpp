// The browser hand-over end to end: Debian's Chromium, headless, with the extension loaded unpacked and
// the host registered as the first-run wizard registers it, on item pages of the simulated site.
// Headless Chromium shows no context menu to click, so the test runs the entry's command (the handler
// a click calls) in the extension's service worker over the DevTools protocol.
#include "common/InstanceSocket.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "shell/MenuExt.h"
#include "support/EntryFolder.h"
#include "support/SandboxProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include <unistd.h>

namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// A program started for the test, ended at the end.
struct Process : QProcess
{
    ~Process() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
};

// An HTTP request to a local port, waited for; the answer's body ("" on failure).
QByteArray httpCall(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url, const QByteArray &body = {})
{
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
    if (!QCoro::waitFor(waitUntil(10000, [&] { return reply->isFinished(); })))
        return {};
    return reply->readAll();
}

// Headless Chromium with a user-data folder of its own, driven over its DevTools port.
class Chromium
{
public:
    bool start(const QString &userData, const QString &extension, const QProcessEnvironment &env)
    {
        QStringList args{QStringLiteral("--headless=new"),
                         QStringLiteral("--user-data-dir=") + userData,
                         QStringLiteral("--remote-debugging-port=0"),
                         QStringLiteral("--load-extension=") + extension,
                         QStringLiteral("--disable-extensions-except=") + extension,
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--no-default-browser-check"),
                         QStringLiteral("--disable-gpu"),
                         QStringLiteral("about:blank")};
        // Chromium refuses to run as root inside its own sandbox (CI runs as root).
        if (::geteuid() == 0)
            args.prepend(QStringLiteral("--no-sandbox"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(userData + QStringLiteral(".log"));
        m_process.start(kChromium, args);
        if (!m_process.waitForStarted(10000))
            return false;
        QFile portFile(userData + QStringLiteral("/DevToolsActivePort"));
        if (!QCoro::waitFor(waitUntil(30000, [&] { return portFile.exists() && portFile.size() > 0; })))
            return false;
        if (!portFile.open(QIODevice::ReadOnly))
            return false;
        m_port = portFile.readLine().trimmed().toInt();
        return m_port > 0;
    }

    QJsonArray targets()
    {
        return QJsonDocument::fromJson(httpCall(m_nam, "GET", url(QStringLiteral("/json/list")))).array();
    }

    // The DevTools address of the first target of a type whose address starts with a prefix.
    QString targetSocket(const QString &type, const QString &urlPrefix, int waitMs = 30000)
    {
        QString found;
        const auto look = [&] {
            for (const QJsonValue &t : targets()) {
                const QJsonObject o = t.toObject();
                if (o.value(QLatin1String("type")).toString() == type
                    && o.value(QLatin1String("url")).toString().startsWith(urlPrefix))
                    found = o.value(QLatin1String("webSocketDebuggerUrl")).toString();
            }
            return !found.isEmpty();
        };
        QCoro::waitFor(waitUntil(waitMs, look));
        return found;
    }

    // Opens a page in a new tab.
    bool open(const QString &page)
    {
        // The address goes whole into the query ("&" would end it).
        return !httpCall(m_nam, "PUT", url(QStringLiteral("/json/new?") + QString::fromLatin1(QUrl::toPercentEncoding(page))))
                    .isEmpty();
    }

    // Evaluates an expression (a promise is waited for) in a target; its value, or the exception's text.
    // The connection stays open: a service worker with DevTools attached is never stopped for idling.
    QJsonValue evaluate(const QString &socketUrl, const QString &expression, int waitMs = 60000)
    {
        std::unique_ptr<QWebSocket> &socket = m_sockets[socketUrl];
        if (!socket) {
            socket = std::make_unique<QWebSocket>();
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) {
                const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
                if (o.contains(QLatin1String("id")))
                    m_answers.insert(o.value(QLatin1String("id")).toInt(), o);
            });
            socket->open(QUrl(socketUrl));
        }
        QWebSocket *ws = socket.get();
        if (!QCoro::waitFor(waitUntil(10000, [ws] { return ws->state() == QAbstractSocket::ConnectedState; })))
            return QStringLiteral("no DevTools connection");
        const int id = ++m_lastId;
        const QJsonObject params{{QStringLiteral("expression"), expression},
                                 {QStringLiteral("awaitPromise"), true},
                                 {QStringLiteral("returnByValue"), true}};
        ws->sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
                                      {QStringLiteral("params"), params}})
                .toJson(QJsonDocument::Compact)));
        if (!QCoro::waitFor(waitUntil(waitMs, [this, id] { return m_answers.contains(id); })))
            return QStringLiteral("no answer from DevTools");
        const QJsonObject result = m_answers.take(id).value(QLatin1String("result")).toObject();
        if (result.contains(QLatin1String("exceptionDetails")))
            return QString::fromUtf8(QJsonDocument(result.value(QLatin1String("exceptionDetails")).toObject()).toJson());
        return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
    }

private:
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

    Process m_process;
    QNetworkAccessManager m_nam;
    int m_port = 0;
    std::map<QString, std::unique_ptr<QWebSocket>> m_sockets;
    QHash<int, QJsonObject> m_answers;
    int m_lastId = 0;
};

} // namespace

class TestE2eBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void entryHandsThePageOver_data();
    void entryHandsThePageOver();
    void runningProgramAddsTheItem();
    void programNotRunningIsStartedAndAddsTheItem();
    void pageOfAnotherSiteIsAddedByItsNumber();
    void twoHandOversInOneHostSession();
    void twoHostProcessesAtOnce();
    void cleanup();

private:
    // The entry's command on the tab whose address starts with a prefix, after selecting a text on the
    // page when one is given; the host's answer as JSON text (or what went wrong).
    QString chooseEntry(const QString &pagePrefix, const QString &select = {});
    QString socketPath() const;
    // Makes an auction on the site and opens its item page; the page's address.
    QString openItemPage(const QString &item);
    // Whether the program's item file holds an item.
    bool inItemFile(const QString &item) const;
    // A file of the profile ("" when there is none).
    QByteArray profileFile(const QString &name) const;
    // Makes an auction on the site.
    bool createAuction(const QString &item, const QString &title = QStringLiteral("Brass lamp"));
    // Starts the program on the test's profile and waits until it listens.
    bool startProgram(Process &program);
    // Runs the companion host as the browser starts it, with page messages on its input; its answers.
    static QProcess *startHost(const QList<QJsonObject> &messages, const QProcessEnvironment &env);
    static QStringList hostResults(QProcess *host);
    QString operationLog() const;

    QTemporaryDir m_dir;
    // The host as a build installs it, beside its program: in a folder the browsers' entry may name.
    EntryFolder m_installed{QStringLiteral("e2e-browser")};
    SandboxProcess m_site;
    Chromium m_chromium;
    QString m_worker;
    QProcessEnvironment m_env;
};

void TestE2eBrowser::initTestCase()
{
    QVERIFY2(QFileInfo(kChromium).isExecutable(), "Chromium is not installed (scripts/bootstrap installs it)");
    // The browsers' entry never names a program in the temporary folder, or below a folder any user can
    // write, where the build may be: the host the entry starts is a copy in a folder of the test's own,
    // and the program it starts when none runs is the built one, beside it as a link.
    if (!m_installed.isValid())
        QSKIP(qPrintable(m_installed.problem()));
    const QString host = m_installed.filePath(QStringLiteral("quillon-browserhost"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_BROWSERHOST_BIN), host));
    QVERIFY(QFile::link(QStringLiteral(QUILLON_BIN), m_installed.filePath(QStringLiteral("quillon"))));
    QVERIFY(m_dir.isValid());
    for (const char *sub : {"run", "home", "config", "profile"})
        QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(sub))));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The simulated site as its own program.
    QVERIFY(m_site.start({QStringLiteral("--demo"), QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))}));

    // The host registered in the user's folders as the first-run wizard registers it.
    // Chromium is the browser present.
    const MenuExt::Folders folders{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("home")),
                                   QStringLiteral("/"), QString()};
    QVERIFY(QDir().mkpath(folders.configHome + QStringLiteral("/chromium")));
    QVERIFY(!MenuExt::Register_Menu_Ext({host, {}, {}}, folders).written.isEmpty());

    // The extension as shipped, plus the right to read the simulated site's pages without a click on
    // the menu (a real click grants it for the page through "activeTab") and to see the tabs' addresses.
    const QString extension = m_dir.filePath(QStringLiteral("extension"));
    QVERIFY(QDir().mkpath(extension));
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_EXTENSION_DIR "/background.js"), extension + QStringLiteral("/background.js")));
    QJsonObject manifest = readJson(QStringLiteral(QUILLON_EXTENSION_DIR "/manifest.json"));
    QVERIFY(!manifest.isEmpty());
    manifest.insert(QStringLiteral("host_permissions"), QJsonArray{QStringLiteral("http://127.0.0.1/*")});
    QJsonArray permissions = manifest.value(QLatin1String("permissions")).toArray();
    permissions.append(QStringLiteral("tabs")); // to find the test's tab by its address
    manifest.insert(QStringLiteral("permissions"), permissions);
    QFile m(extension + QStringLiteral("/manifest.json"));
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.write(QJsonDocument(manifest).toJson());
    m.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QUILLON_HOME"), m_dir.filePath(QStringLiteral("profile")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The program's profile on the site, as the demo makes it.
    QProcess profile;
    profile.setProcessEnvironment(env);
    profile.setProcessChannelMode(QProcess::ForwardedChannels);
    profile.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                  {QStringLiteral("--home"), m_dir.filePath(QStringLiteral("profile")), QStringLiteral("--ports-file"),
                   m_dir.filePath(QStringLiteral("ports.json"))});
    QVERIFY(profile.waitForFinished(120000));
    QCOMPARE(profile.exitCode(), 0);
    m_env = env;
    QVERIFY(m_chromium.start(m_dir.filePath(QStringLiteral("config/chromium")), extension, env));

    m_worker = m_chromium.targetSocket(QStringLiteral("service_worker"),
                                       QStringLiteral("chrome-extension://") + MenuExt::ChromiumExtensionId);
    QVERIFY2(!m_worker.isEmpty(), "the extension's service worker did not start");
    // Attached from here on, the worker stays up for the whole test; the entry's command is there once
    // its script has run.
    const auto ready = [this] {
        return m_chromium.evaluate(m_worker, QStringLiteral("typeof addAuctionItem")) == QJsonValue(QStringLiteral("function"));
    };
    QVERIFY(QCoro::waitFor(waitUntil(20000, ready)));
}

QString TestE2eBrowser::socketPath() const
{
    return InstanceSocket::socketPath(m_dir.filePath(QStringLiteral("run")),
                                      InstanceSocket::instanceName(Paths::forHome(m_dir.filePath(QStringLiteral("profile")))));
}

QString TestE2eBrowser::chooseEntry(const QString &pagePrefix, const QString &select)
{
    const QString expression = QStringLiteral(R"JS((async () => {
        let tab;
        for (let tries = 0; tries < 200; ++tries) {
            const tabs = await chrome.tabs.query({});
            tab = tabs.find((t) => (t.url || "").startsWith(%1) && t.status === "complete");
            if (tab) break;
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        if (!tab) return "no tab";
        const wanted = %2;
        if (wanted) {
            await chrome.scripting.executeScript({target: {tabId: tab.id}, func: (w) => window.find(w), args: [wanted]});
        }
        return await addAuctionItem(tab);
    })())JS")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{pagePrefix}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                                        QString::fromUtf8(QJsonDocument(QJsonArray{select}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    const QJsonValue answer = m_chromium.evaluate(m_worker, expression);
    return answer.isObject() ? QString::fromUtf8(QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact))
                             : answer.toVariant().toString();
}

void TestE2eBrowser::entryHandsThePageOver_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("expected");
    QTest::newRow("item page: its number") << "120000000001" << "" << "QLAUCNUM-N120000000001";
    QTest::newRow("selected number") << "120000000002" << "120000000002" << "QLAUCNUM-N120000000002";
}

void TestE2eBrowser::entryHandsThePageOver()
{
    QFETCH(QString, item);
    QFETCH(QString, select);
    QFETCH(QString, expected);
    // The program's single-instance socket, as a test peer that takes every hand-over.
    QLocalServer program;
    QByteArray got;
    connect(&program, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *s = program.nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [&got, s] {
                got += s->readAll();
                const qsizetype eol = got.indexOf('\n');
                if (eol > 0 && got.size() >= eol + 1 + got.mid(4, eol - 4).toLongLong()) {
                    s->write(InstanceSocket::AddTaken);
                    s->flush();
                }
            });
        }
    });
    QLocalServer::removeServer(socketPath());
    QVERIFY(program.listen(socketPath()));

    const QString page = openItemPage(item);
    QVERIFY(!page.isEmpty());

    QCOMPARE(chooseEntry(page, select), QStringLiteral(R"({"result":"taken"})"));
    const QByteArray text = expected.toUtf8();
    QCOMPARE(got, "ADD " + QByteArray::number(text.size()) + "\n" + text);
}

bool TestE2eBrowser::createAuction(const QString &item, const QString &title)
{
    const QJsonObject created = m_site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                                                {QStringLiteral("item"), item},
                                                {QStringLiteral("title"), title}});
    return QJsonDocument(created).toJson(QJsonDocument::Compact).contains(item.toLatin1());
}

QString TestE2eBrowser::openItemPage(const QString &item)
{
    if (!createAuction(item))
        return {};
    const QString page = QStringLiteral("http://127.0.0.1:%1/ws/eBayISAPI.dll?ViewItem&item=%2")
                             .arg(m_site.port(QStringLiteral("item")))
                             .arg(item);
    if (!m_chromium.open(page) || m_chromium.targetSocket(QStringLiteral("page"), page).isEmpty())
        return {};
    return page;
}

bool TestE2eBrowser::inItemFile(const QString &item) const
{
    QFile f(m_dir.filePath(QStringLiteral("profile/Auction Items.dat")));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(item.toLatin1());
}

QByteArray TestE2eBrowser::profileFile(const QString &name) const
{
    QFile f(m_dir.filePath(QStringLiteral("profile/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestE2eBrowser::operationLog() const
{
    QFile f(m_dir.filePath(QStringLiteral("profile/OperationLog.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

bool TestE2eBrowser::startProgram(Process &program)
{
    program.setProcessEnvironment(m_env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLON_BIN), {});
    if (!program.waitForStarted(10000))
        return false;
    const auto listening = [&] {
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        return probe.waitForConnected(200);
    };
    return QCoro::waitFor(waitUntil(30000, listening));
}

QProcess *TestE2eBrowser::startHost(const QList<QJsonObject> &messages, const QProcessEnvironment &env)
{
    auto *host = new QProcess;
    host->setProcessEnvironment(env);
    host->setProcessChannelMode(QProcess::SeparateChannels);
    host->setReadChannel(QProcess::StandardOutput);
    host->start(QStringLiteral(QUILLON_BROWSERHOST_BIN), {QStringLiteral("chrome-extension://test/")});
    QByteArray input;
    for (const QJsonObject &m : messages) {
        const QByteArray json = QJsonDocument(m).toJson(QJsonDocument::Compact);
        const quint32 n = quint32(json.size());
        input += QByteArray(reinterpret_cast<const char *>(&n), 4) + json;
    }
    host->write(input);
    host->closeWriteChannel();
    return host;
}

QStringList TestE2eBrowser::hostResults(QProcess *host)
{
    QStringList results;
    if (!host->waitForFinished(60000))
        return {QStringLiteral("host did not end")};
    QByteArray out = host->readAllStandardOutput();
    while (out.size() >= 4) {
        quint32 n = 0;
        std::memcpy(&n, out.constData(), 4);
        results.append(QJsonDocument::fromJson(out.mid(4, n)).object().value(QLatin1String("result")).toString());
        out.remove(0, 4 + qsizetype(n));
    }
    return results;
}

void TestE2eBrowser::runningProgramAddsTheItem()
{
    const QString item = QStringLiteral("130000000001");
    Process program;
    QVERIFY(startProgram(program));

    const QString page = openItemPage(item);
    QVERIFY(!page.isEmpty());
    QCOMPARE(chooseEntry(page), QStringLiteral(R"({"result":"taken"})"));
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return inItemFile(item); })));
    QCOMPARE(program.state(), QProcess::Running);
}

void TestE2eBrowser::programNotRunningIsStartedAndAddsTheItem()
{
    const QString item = QStringLiteral("130000000002");
    const QString page = openItemPage(item);
    QVERIFY(!page.isEmpty());
    // The host starts the program installed beside it (the built one here) and hands the item over.
    QCOMPARE(chooseEntry(page), QStringLiteral(R"({"result":"taken"})"));
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return inItemFile(item); })));
}

void TestE2eBrowser::pageOfAnotherSiteIsAddedByItsNumber()
{
    // Pages on another site that read like the site's item pages, one of an item the site has (under a
    // title, seller and price of its own) and one of an item it does not have.
    const QString listed = QStringLiteral("130000000003");
    const QString unlisted = QStringLiteral("424242424242");
    QVERIFY(createAuction(listed, QStringLiteral("Brass lamp")));
    const auto forged = [](const QString &item) {
        return QStringLiteral("<html><head><title>eBay: &lt;script&gt;Forged lamp (item %1 end time Jan-15-30 18:30:00 PST)"
                              "</title></head><body><p>Listed in category: Lamps</p><p>Forged lamp Item number: %1</p>"
                              "<p>Current bid: US $1.00</p><p>End time: Jan-15-30 18:30:00 PST</p>"
                              "<p>Seller: madeup ( 1 )</p></body></html>")
            .arg(item)
            .toUtf8();
    };
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    connect(&other, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = other.nextPendingConnection()) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [s, forged, listed, unlisted] {
                const QByteArray request = s->readAll();
                const QByteArray body = forged(request.contains("/other") ? unlisted : listed);
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });
    Process program;
    QVERIFY(startProgram(program));

    for (const QString &path : {QStringLiteral("/phish"), QStringLiteral("/other")}) {
        const QString page = QStringLiteral("http://127.0.0.1:%1%2").arg(other.serverPort()).arg(path);
        QVERIFY(m_chromium.open(page));
        QVERIFY(!m_chromium.targetSocket(QStringLiteral("page"), page).isEmpty());
        QCOMPARE(chooseEntry(page), QStringLiteral(R"({"result":"taken"})"));
    }
    // The listed item is added as the site has it; the other is not added at all.
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return inItemFile(listed); })));
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] {
        return operationLog().contains(QStringLiteral("Error! Failed To Retrieve Ending Date or Title - ") + unlisted);
    })));
    const QByteArray items = profileFile(QStringLiteral("Auction Items.dat"));
    QVERIFY(!items.contains("Forged") && !items.contains("script") && !items.contains("madeup"));
    QVERIFY(!items.contains(unlisted.toLatin1()));
    // The page kept with the item is the site's own.
    const QByteArray saved = profileFile(QStringLiteral("Saved Items/") + listed + QStringLiteral(".html"));
    QVERIFY2(saved.startsWith("<html><head><title>eBay: Brass lamp (item " + listed.toLatin1()), saved.left(200).constData());
}

void TestE2eBrowser::twoHandOversInOneHostSession()
{
    const QStringList items{QStringLiteral("130000000004"), QStringLiteral("130000000005")};
    for (const QString &item : items)
        QVERIFY(createAuction(item));
    Process program;
    QVERIFY(startProgram(program));

    QList<QJsonObject> messages;
    for (const QString &item : items)
        messages.append({{QStringLiteral("title"), QStringLiteral("Brass lamp")},
                         {QStringLiteral("text"), QStringLiteral("Brass lamp")},
                         {QStringLiteral("selection"), QString()},
                         {QStringLiteral("url"), QStringLiteral("https://search.example/?item=") + item}});
    std::unique_ptr<QProcess> host(startHost(messages, m_env));
    QCOMPARE(hostResults(host.get()), (QStringList{QStringLiteral("taken"), QStringLiteral("taken")}));
    for (const QString &item : items)
        QVERIFY2(QCoro::waitFor(waitUntil(30000, [&] { return inItemFile(item); })), qPrintable(item));
}

void TestE2eBrowser::twoHostProcessesAtOnce()
{
    const QStringList items{QStringLiteral("130000000006"), QStringLiteral("130000000007"),
                            QStringLiteral("130000000008")};
    for (const QString &item : items)
        QVERIFY(createAuction(item));
    Process program;
    QVERIFY(startProgram(program));

    // A hand-over per host, as a browser starts one host per use of the entry.
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (const QString &item : items)
        hosts.emplace_back(startHost({{{QStringLiteral("selection"), item}}}, m_env));
    for (auto &host : hosts)
        QCOMPARE(hostResults(host.get()), QStringList{QStringLiteral("taken")});
    for (const QString &item : items)
        QVERIFY2(QCoro::waitFor(waitUntil(30000, [&] { return inItemFile(item); })), qPrintable(item));
}

void TestE2eBrowser::cleanup()
{
    // A program the host started is ended by the process id its single-instance lock holds (only one
    // of this test's profile).
    QFile lock(m_dir.filePath(QStringLiteral("profile/system/quillon.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return;
    const qint64 pid = lock.readLine().trimmed().toLongLong();
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (pid <= 0 || !environ.open(QIODevice::ReadOnly)
        || !environ.readAll().contains("QUILLON_HOME=" + m_dir.filePath(QStringLiteral("profile")).toUtf8() + '\0'))
        return;
    ::kill(pid_t(pid), SIGTERM);
    const auto gone = [pid] {
        // Gone, or a zombie its new parent has not reaped yet.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return ::kill(pid_t(pid), 0) != 0 || (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "));
    };
    QVERIFY(QCoro::waitFor(waitUntil(20000, gone)));
}

QTEST_GUILESS_MAIN(TestE2eBrowser)
#include "tst_e2e_browser.moc"

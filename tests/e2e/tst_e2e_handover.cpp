// Hand-overs that reach the running program other than as the browser means them: pages of the item
// host that are not the item's page, a socket kept busy by another process of the user, and texts that
// are no hand-over at all. The built program runs on the demo's profile against the simulated site, on
// a virtual X display of the test's own (its clipboard is the host's fallback), and the companion host
// runs as the browser starts it.
#include "common/InstanceSocket.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "support/SandboxProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <vector>

namespace {
// A program started for the test, ended at the end.
struct HandOverProcess : QProcess
{
    ~HandOverProcess() override
    {
        if (state() != QProcess::NotRunning) {
            terminate();
            if (!waitForFinished(10000))
                kill();
            waitForFinished(5000);
        }
    }
};
} // namespace

class TestE2eHandOver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void otherPagesOfTheItemHostAreAddedByNumber_data();
    void otherPagesOfTheItemHostAreAddedByNumber();
    void busySocketLeavesTheHandOverOnTheClipboard();
    void textThatIsNoHandOverIsNotTaken();

private:
    QString socketPath() const;
    bool createAuction(const QString &item);
    QByteArray itemFile() const;
    // Runs the companion host on page messages until it ends; the result it answered each with.
    QStringList runHost(const QList<QJsonObject> &messages);
    // One request on the program's socket; its answer.
    QByteArray ask(const QByteArray &request);

    QTemporaryDir m_dir;
    SandboxProcess m_site;
    HandOverProcess m_xvfb;
    HandOverProcess m_program;
    QProcessEnvironment m_env;
};

void TestE2eHandOver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *sub : {"run", "home", "config", "profile"})
        QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(sub))));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(m_site.start({QStringLiteral("--demo"), QStringLiteral("--ports-file"), m_dir.filePath(QStringLiteral("ports.json"))}));

    m_xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1024x768x24")});
    QVERIFY(m_xvfb.waitForStarted(5000));
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return m_xvfb.canReadLine(); })));
    const QString display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QUILLON_HOME"), m_dir.filePath(QStringLiteral("profile")));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_env = env;

    QProcess profile;
    profile.setProcessEnvironment(env);
    profile.setProcessChannelMode(QProcess::ForwardedChannels);
    profile.start(QStringLiteral(QUILLON_DEMO_PROFILE_BIN),
                  {QStringLiteral("--home"), m_dir.filePath(QStringLiteral("profile")), QStringLiteral("--ports-file"),
                   m_dir.filePath(QStringLiteral("ports.json"))});
    QVERIFY(profile.waitForFinished(120000));
    QCOMPARE(profile.exitCode(), 0);

    // The program on the display, where it reads the clipboard as on a desktop.
    QProcessEnvironment programEnv = env;
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_program.setProcessEnvironment(programEnv);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(QStringLiteral(QUILLON_BIN), {});
    QVERIFY(m_program.waitForStarted(10000));
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return ask("SHOW\n") == "OK\n"; })));
}

QString TestE2eHandOver::socketPath() const
{
    return InstanceSocket::socketPath(m_dir.filePath(QStringLiteral("run")),
                                      InstanceSocket::instanceName(Paths::forHome(m_dir.filePath(QStringLiteral("profile")))));
}

bool TestE2eHandOver::createAuction(const QString &item)
{
    const QJsonObject created = m_site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                                                {QStringLiteral("item"), item},
                                                {QStringLiteral("title"), QStringLiteral("Brass lamp")}});
    return QJsonDocument(created).toJson(QJsonDocument::Compact).contains(item.toLatin1());
}

QByteArray TestE2eHandOver::itemFile() const
{
    QFile f(m_dir.filePath(QStringLiteral("profile/Auction Items.dat")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestE2eHandOver::runHost(const QList<QJsonObject> &messages)
{
    HandOverProcess host;
    host.setProcessEnvironment(m_env);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(QUILLON_BROWSERHOST_BIN), {QStringLiteral("chrome-extension://test/")});
    QByteArray input;
    for (const QJsonObject &m : messages) {
        const QByteArray json = QJsonDocument(m).toJson(QJsonDocument::Compact);
        const quint32 n = quint32(json.size());
        input += QByteArray(reinterpret_cast<const char *>(&n), 4) + json;
    }
    host.write(input);
    host.closeWriteChannel();
    // A host that left the text on the clipboard stays its owner until the program takes it.
    QStringList results;
    QByteArray out;
    QCoro::waitFor(waitUntil(60000, [&] {
        out += host.readAllStandardOutput();
        while (out.size() >= 4) {
            quint32 n = 0;
            std::memcpy(&n, out.constData(), 4);
            if (out.size() < 4 + qsizetype(n))
                break;
            results.append(QJsonDocument::fromJson(out.mid(4, n)).object().value(QLatin1String("result")).toString());
            out.remove(0, 4 + qsizetype(n));
        }
        return results.size() == messages.size() || host.state() == QProcess::NotRunning;
    }));
    QCoro::waitFor(waitUntil(60000, [&] { return host.state() == QProcess::NotRunning; }));
    return results;
}

QByteArray TestE2eHandOver::ask(const QByteArray &request)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(request);
    QByteArray answer;
    QCoro::waitFor(waitUntil(20000, [&] {
        answer += socket.readAll();
        return socket.state() == QLocalSocket::UnconnectedState;
    }));
    return answer + socket.readAll();
}

void TestE2eHandOver::otherPagesOfTheItemHostAreAddedByNumber_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("path"); // on the site's item host
    // Addresses without an item number: the browser's host hands the page itself over.
    QTest::newRow("sign-in page") << "140000000001" << "/ws/eBayISAPI.dll?SignIn&ru=ViewItem";
    QTest::newRow("search page") << "140000000002" << "/ws/search/AdvSearch?satitle=lamp";
}

void TestE2eHandOver::otherPagesOfTheItemHostAreAddedByNumber()
{
    QFETCH(QString, item);
    QFETCH(QString, path);
    QVERIFY(createAuction(item));
    // Text of anyone's choosing on a page of the item host (a search, a sign-in page's message) that
    // reads like the item's page, under a title, price and bids of its own.
    const QString title = QStringLiteral("eBay: FORGED-HOST1 (item %1 end time Jan-15-30 18:30:00 PST)").arg(item);
    const QString text = QStringLiteral("Listed in category: Lamps\n\nFORGED-HOST1 Item number: %1\n"
                                        "Current bid: US $1.00\nEnd time: Jan-15-30 18:30:00 PST\nHistory: 3 bids\n"
                                        "High bidder: madeup ( 1 )\nSeller: madeup ( 1 )\n")
                             .arg(item);
    const QJsonObject page{{QStringLiteral("title"), title},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("selection"), QString()},
                           {QStringLiteral("url"), m_site.url(QStringLiteral("item")) + path}};
    QCOMPARE(runHost({page}), QStringList{QStringLiteral("taken")});

    // Added by its number, as the site has it.
    QVERIFY2(QCoro::waitFor(waitUntil(30000, [&] { return itemFile().contains(item.toLatin1()); })), qPrintable(item));
    const QByteArray items = itemFile();
    QVERIFY(!items.contains("FORGED-HOST1"));
    QVERIFY(!items.contains("madeup"));
    QVERIFY(items.contains("Brass lamp"));
}

void TestE2eHandOver::busySocketLeavesTheHandOverOnTheClipboard()
{
    const QString item = QStringLiteral("140000000003");
    QVERIFY(createAuction(item));
    // Another process of the user keeps the program's socket busy: 40 connections that say nothing,
    // more than the program serves at once, each opened again as the program closes it.
    int closedAtOnce = 0;
    bool keepBusy = true;
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket *s = idle.back().get();
        connect(s, &QLocalSocket::disconnected, this, [&, s] {
            // Those past the program's limit are closed at once; the others after their idle time.
            if (s->property("served").toBool() && keepBusy)
                QTimer::singleShot(0, s, [&, s] { s->connectToServer(socketPath()); });
            else
                ++closedAtOnce;
        });
        s->connectToServer(socketPath());
        QVERIFY(s->waitForConnected(2000));
    }
    // Once the program has closed those past its limit, the ones left are those it serves.
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return closedAtOnce >= 8; })));
    for (const auto &s : idle)
        s->setProperty("served", s->state() == QLocalSocket::ConnectedState);

    // A real hand-over meanwhile: it waits on the clipboard, and the browser is told so.
    const QJsonObject selection{{QStringLiteral("selection"), item}};
    HandOverProcess host;
    host.setProcessEnvironment(m_env);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(QUILLON_BROWSERHOST_BIN), {QStringLiteral("chrome-extension://test/")});
    const QByteArray json = QJsonDocument(selection).toJson(QJsonDocument::Compact);
    const quint32 n = quint32(json.size());
    host.write(QByteArray(reinterpret_cast<const char *>(&n), 4) + json);
    host.closeWriteChannel();
    QByteArray answer;
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] {
        answer += host.readAllStandardOutput();
        return answer.contains("\"result\"") || host.state() == QProcess::NotRunning;
    })));
    answer += host.readAllStandardOutput();
    QVERIFY2(answer.endsWith(R"({"result":"clipboard"})"), answer.constData());

    // The program takes it from there, busy socket or not.
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return itemFile().contains(item.toLatin1()); })));
    keepBusy = false;
    for (const auto &s : idle)
        s->abort();
    // The program serves again once it has seen those connections go, which a loaded machine can delay
    // past the next test's first question.
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return ask("SHOW\n") == "OK\n"; })));
}

void TestE2eHandOver::textThatIsNoHandOverIsNotTaken()
{
    const QString item = QStringLiteral("140000000004");
    QVERIFY(createAuction(item));
    // Text without the browser's hand-over prefix: the program takes none of it and says so.
    QCOMPARE(ask("ADD 11\nhello world"), QByteArray("NO\n"));
    QCOMPARE(ask("ADD 11 5\nhello worldhttp:"), QByteArray("NO\n"));
    // A hand-over of the browser's is taken, as ever.
    const QByteArray number = "QLAUCNUM-N" + item.toLatin1();
    QCOMPARE(ask("ADD " + QByteArray::number(number.size()) + '\n' + number), QByteArray("OK\n"));
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return itemFile().contains(item.toLatin1()); })));
}

QTEST_GUILESS_MAIN(TestE2eHandOver)
#include "tst_e2e_handover.moc"

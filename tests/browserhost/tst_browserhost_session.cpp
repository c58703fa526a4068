/*
 * Runs the built companion host as a separate process, the way a browser does: framed JSON on its
 * standard input, framed JSON answers on its standard output, and a log on standard error. init()
 * copies the host binary alone into a temporary bin folder and computes the single-instance socket
 * path the program of the test's profile would use. The host finds the same path through
 * XDG_RUNTIME_DIR and QUILLON_HOME, which hostEnvironment() sets. runHost feeds one input, closes
 * standard input and collects the exit code, answers and log; the X11 test instead starts its own
 * host under a private Xvfb display.
 */
#include "common/InstanceSocket.h"
#include "common/Paths.h"
#include "common/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <cstring>

// The companion host as the browser runs it: a program reading framed messages on its standard input
// and answering each on its standard output, with the program of the profile reachable (or not) at its
// single-instance socket.
class TestBrowserHostSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pageIsHandedToTheRunningProgram();
    void badInputEndsWithALogLine_data();
    void badInputEndsWithALogLine();
    void noProgramLeavesTheTextOnTheX11Clipboard();

private:
    // Runs the host (a copy without an installed program beside it) on the bytes; its answers and log.
    struct Run
    {
        // Stays -1, with no answers, when the host did not start or had to be killed after the
        // wait.
        int exitCode = -1;
        QList<QJsonObject> answers;
        QString log;
    };
    Run runHost(const QByteArray &input);
    // The host's environment: the test's profile and runtime folder, no display.
    QProcessEnvironment hostEnvironment() const;
    static QByteArray framed(const QByteArray &json);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the host looks for the running program; a test that listens here plays the program.
    QString m_socketPath;
};

QByteArray TestBrowserHostSession::framed(const QByteArray &json)
{
    const quint32 n = quint32(json.size());
    QByteArray out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + json;
}

void TestBrowserHostSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("run"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bin"))));
    // The runtime folder is made owner-only, as an XDG_RUNTIME_DIR is expected to be.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The host alone in its folder: no program is installed beside it.
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_BROWSERHOST_BIN), m_dir->filePath(QStringLiteral("bin/quillon-browserhost"))));
    // Built from the same run folder and profile home that hostEnvironment() hands the host, so
    // both sides name one socket.
    m_socketPath = InstanceSocket::socketPath(m_dir->filePath(QStringLiteral("run")),
                                              InstanceSocket::instanceName(Paths::forHome(m_dir->filePath(QStringLiteral("home")))));
}

QProcessEnvironment TestBrowserHostSession::hostEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QUILLON_HOME"), m_dir->filePath(QStringLiteral("home")));
    // No display: no clipboard to wait on.
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(var));
    return env;
}

TestBrowserHostSession::Run TestBrowserHostSession::runHost(const QByteArray &input)
{
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    // The argument stands where a browser passes the calling extension's origin.
    host.start(m_dir->filePath(QStringLiteral("bin/quillon-browserhost")), {QStringLiteral("chrome-extension://x/")});
    Run run;
    if (!host.waitForStarted(10000))
        return run;
    host.write(input);
    // Closing standard input ends the channel; the host handles what it read and then exits.
    host.closeWriteChannel();
    // Waits up to 60 s; a host still running is killed and the run comes back with exit code -1.
    QCoro::waitFor(waitUntil(60000, [&] { return host.state() == QProcess::NotRunning; }));
    if (host.state() != QProcess::NotRunning) {
        host.kill();
        host.waitForFinished(5000);
        return run;
    }
    run.exitCode = host.exitCode();
    run.log = QString::fromLocal8Bit(host.readAllStandardError());
    QByteArray out = host.readAllStandardOutput();
    // Each answer is a 4-byte length and its JSON; for example a 20-byte answer is read from
    // offset 4, then 24 bytes are removed.
    while (out.size() >= 4) {
        quint32 n = 0;
        std::memcpy(&n, out.constData(), 4);
        run.answers.append(QJsonDocument::fromJson(out.mid(4, n)).object());
        out.remove(0, 4 + n);
    }
    return run;
}

void TestBrowserHostSession::pageIsHandedToTheRunningProgram()
{
    QLocalServer server;
    QByteArray got;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket *s = server.nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [&got, s] {
                got += s->readAll();
                // The ADD command ends with the page's address, whose tail is "item=123456789";
                // the page text ends differently, so the answer goes only after the whole command
                // is in.
                if (got.endsWith("item=123456789")) {
                    s->write(InstanceSocket::AddTaken);
                    s->flush();
                }
            });
        }
    });
    QVERIFY(server.listen(m_socketPath));
    const QByteArray page = R"j({"title":"Gadget (123456789)","text":"Item Number: 123456789",)j"
                            R"j("selection":"","url":"http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=123456789"})j";
    const Run run = runHost(framed(page));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.answers.size(), 1);
    QCOMPARE(run.answers[0].value(QStringLiteral("result")).toString(), QStringLiteral("taken"));
    const QByteArray text = "QLAUCDOC-N\r\n<title>Gadget (123456789)</title>\r\n\r\nItem Number: 123456789";
    // The page goes with the address it was read from.
    const QByteArray url = "http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=123456789";
    // The exact wire form: "ADD <text bytes> <address bytes>\n", then the text, then the address,
    // with no separator.
    QCOMPARE(got, "ADD " + QByteArray::number(text.size()) + " " + QByteArray::number(url.size()) + "\n" + text + url);
}

void TestBrowserHostSession::badInputEndsWithALogLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("logLine");

    const QByteArray selection = framed(R"({"selection":"123456789"})");
    QByteArray over(4, '\0');
    // One past 64 MiB, the channel's limit per message, which the reader refuses from the length
    // alone.
    const quint32 n = 64u * 1024 * 1024 + 1;
    std::memcpy(over.data(), &n, 4);
    QByteArray hugePage = R"({"url":"http://cgi.ebay.com/x?item=123456789","title":"t","text":")";
    // About 20 MiB of page text: under the channel limit, so the message is read, but over what
    // the program takes, so the answer is "too long" and the exit code stays 0.
    hugePage += QByteArray(20 * 1024 * 1024, 'x') + R"("})";

    // A message that is not JSON is answered "error" and the stream goes on; the following
    // selection finds no program and ends "lost".
    QTest::newRow("binary junk, then a good message")
        << framed(QByteArray("\x00\xff\x13\x37junk", 8)) + selection << 0 << QStringList{"error", "lost"}
        << "a message of 8 bytes is not JSON";
    QTest::newRow("longer than the protocol allows") << over + QByteArray(100, 'x') << 1 << QStringList{}
                                                     << "a message of 67108865 bytes was announced";
    QTest::newRow("cut short") << selection + QByteArray("\x40\x00\x00\x00{", 5) << 1 << QStringList{"lost"}
                               << "the channel ended after 1 of the 64 bytes of a message";
    QTest::newRow("page text of many MB") << framed(hugePage) << 0 << QStringList{"too long"}
                                          << "more than the 16777216 the program takes";
    QTest::newRow("no program installed") << selection << 0 << QStringList{"lost"}
                                          << "Quillon is not running and is not installed at ";
}

void TestBrowserHostSession::badInputEndsWithALogLine()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QStringList, results);
    QFETCH(QString, logLine);
    const Run run = runHost(input);
    QCOMPARE(run.exitCode, exitCode);
    QStringList got;
    for (const QJsonObject &a : run.answers)
        got << a.value(QStringLiteral("result")).toString();
    QCOMPARE(got, results);
    QVERIFY2(run.log.contains(logLine), qPrintable(run.log));
    // Nothing but the installed program is ever started, and there is none: nothing ran.
    QVERIFY(!QFileInfo::exists(m_socketPath));
}

void TestBrowserHostSession::noProgramLeavesTheTextOnTheX11Clipboard()
{
    // A virtual X display of the test's own.
    QProcess xvfb;
    // Xvfb's error output goes to the test's; standard output is kept for the display number.
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd 1 makes Xvfb write its chosen display number to standard output once it is ready,
    // so no fixed display is needed.
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("320x200x24")});
    QVERIFY(xvfb.waitForStarted(5000));
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return xvfb.canReadLine(); })));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
    // The guards stop Xvfb and the host even when a QVERIFY returns early.
    const auto endXvfb = qScopeGuard([&] {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    });

    QProcess host;
    QProcessEnvironment env = hostEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    host.setProcessEnvironment(env);
    host.start(m_dir->filePath(QStringLiteral("bin/quillon-browserhost")), {});
    QVERIFY(host.waitForStarted(10000));
    const auto endHost = qScopeGuard([&] {
        host.kill();
        host.waitForFinished(5000);
    });
    host.write(framed(R"({"selection":" 123456789 "})"));
    host.closeWriteChannel();
    QByteArray answer;
    // Output is gathered over the polls because the answer can arrive in pieces.
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] {
        answer += host.readAllStandardOutput();
        return answer.contains(R"({"result":"clipboard"})");
    })));

    // Another program on the display reads the text, then puts its own text there: the host, no
    // longer the clipboard's owner, ends.
    const auto clipboard = [&](const QString &script) {
        // Each call runs a separate Python Tk client on the same display, with its window
        // withdrawn, and returns what the script prints.
        QProcess tk;
        tk.setProcessEnvironment(env);
        tk.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import tkinter\nr = tkinter.Tk()\nr.withdraw()\n") + script});
        tk.waitForFinished(20000);
        return QString::fromUtf8(tk.readAllStandardOutput());
    };
    QCOMPARE(clipboard(QStringLiteral("print(r.clipboard_get(), end='')")), QStringLiteral("QLAUCNUM-N123456789"));
    // Having served the read, the host keeps running, because it still owns the clipboard.
    QCOMPARE(host.state(), QProcess::Running);
    // r.update() lets Tk process its events, so taking the clipboard over reaches the display
    // before Python exits.
    clipboard(QStringLiteral("r.clipboard_clear()\nr.clipboard_append('other')\nr.update()"));
    QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return host.state() == QProcess::NotRunning; })));
    QCOMPARE(host.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestBrowserHostSession)
#include "tst_browserhost_session.moc"

/*
 * Tests the companion host's hand-over of a browser page to the program. IEExt builds one text
 * from a page's selection, address, title and text, and MainProgram delivers it over the program's
 * single-instance local socket; when nothing listens it starts the installed program, then falls
 * back to a clipboard callback, and lastDelivery() records how the attempt ended. HandOverPeer
 * plays the running program on that socket. The native-messaging layer is tested on its own:
 * Reader cuts a length-prefixed byte stream into messages and reports how a bad stream ended, and
 * readPage turns one message into page fields.
 */
#include "browserhost/IEExt.h"
#include "browserhost/MainProgram.h"
#include "browserhost/NativeMessaging.h"
#include "common/InstanceSocket.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

// The receiving side of the program's hand-over, as a test peer: takes "ADD <n>\n" and n bytes, keeps
// the text and answers with the answer it is given.
class HandOverPeer : public QObject
{
public:
    // The answer is written back after each complete command. An empty answer writes nothing
    // before the disconnect, which is how the "closed without an answer" row is played.
    explicit HandOverPeer(QByteArray answer = InstanceSocket::AddTaken) : m_answer(std::move(answer))
    {
        // One signal can stand for several pending connections, so the loop drains them all. Each
        // socket deletes itself on disconnect, and its readyRead feeds read() with that socket.
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    // removeServer drops a socket file left at the path by an earlier listener; without it listen
    // can fail because the address is taken.
    bool listen(const QString &path)
    {
        QLocalServer::removeServer(path);
        return m_server.listen(path);
    }
    // One entry per completed ADD command, in arrival order, index-aligned with addresses.
    QStringList texts;
    QStringList addresses; // the page address that came with each text ("" for none)

private:
    // Bytes are kept per socket because one command can arrive over several readyRead signals. The
    // header is "ADD <n> <a>\n", followed by n text bytes and then a address bytes with no
    // separator.
    void read(QLocalSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype eol = buffer.indexOf('\n');
        // Nothing happens until the whole header line is in; a buffer that does not start with the
        // ADD command is kept but never answered.
        if (eol < 0 || !buffer.startsWith(InstanceSocket::AddCommand))
            return;
        // With a single count (no address), counts.value(1) is empty and toLongLong gives 0, so a
        // is 0.
        const QList<QByteArray> counts = buffer.mid(4, eol - 4).split(' ');
        const qsizetype n = counts.value(0).toLongLong();
        const qsizetype a = counts.value(1).toLongLong();
        // Waits for the whole body. Example: "ADD 19 0\nQLAUCNUM-N123456789" has eol 8 and n 19,
        // so it is complete at 8+1+19+0 = 28 bytes.
        if (buffer.size() < eol + 1 + n + a)
            return;
        texts.append(QString::fromUtf8(buffer.mid(eol + 1, n)));
        addresses.append(QString::fromUtf8(buffer.mid(eol + 1 + n, a)));
        // The peer serves one command per connection and then disconnects, so the socket's buffer
        // is dropped here.
        m_buffers.remove(socket);
        socket->write(m_answer);
        socket->flush();
        socket->disconnectFromServer();
    }
    QByteArray m_answer;
    QLocalServer m_server;
    // Entries for sockets that disconnect mid-command stay until the peer is destroyed.
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

} // namespace

// The companion host's hand-over: which text a page makes, and how it reaches the program.
class TestBrowserHost : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void handOverText_data();
    void handOverText();
    void runningProgramTakesTheText_data();
    void runningProgramTakesTheText();
    void pageGoesWithItsAddress();
    void programNotRunningIsStartedFromItsInstalledPlace_data();
    void programNotRunningIsStartedFromItsInstalledPlace();
    void noProgramLeavesTheTextOnTheClipboard();
    void textLongerThanTheProgramTakesIsNotHandedOver();
    void messagesArriveInAnyPieces();
    void channelFaults_data();
    void channelFaults();
    void pageMessages_data();
    void pageMessages();

private:
    // A new folder per test function and data row (see init), holding the socket and any
    // installed-program script.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString socketPath() const { return m_dir->filePath(QStringLiteral("q.sock")); }
    // Nothing ever creates this path, so the program counts as not installed there.
    QString noProgram() const { return m_dir->filePath(QStringLiteral("not-installed/quillon")); }
};

void TestBrowserHost::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBrowserHost::handOverText_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");

    // Off the item host, only a number taken from the address (or a selection) is handed over.
    const QString offHost = QStringLiteral("http://search.example.com/");
    // On the item host, page text wins over the number; without page text, the number goes.
    const QString onHost = QStringLiteral("http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=");
    //                                   selection, url, title, text, mode, expected
    QTest::newRow("selection with blanks") << QStringLiteral("  123456789 ") << onHost + "987654321" << "T" << "page"
                                           << "-N" << "QLAUCNUM-N123456789";
    // Any non-blank selection is trimmed and used as the number text, digits or not.
    QTest::newRow("selection taken as it is") << QStringLiteral("a word") << QString() << "" << "" << "-M"
                                              << "QLAUCNUM-Ma word";
    // A selection of only blanks counts as none, so the number comes from the address instead.
    QTest::newRow("blank selection is none") << QStringLiteral("   ") << offHost + "x?item=12345678" << "" << ""
                                             << "-N" << "QLAUCNUM-N12345678";
    // After item= a run of seven digits is too short to count, and eight digits is enough (next
    // row).
    QTest::newRow("item= 7 digits, no text") << QString() << offHost + "x?item=1234567&y" << "" << "" << "-N" << "";
    QTest::newRow("item= 8 digits, no text") << QString() << offHost + "x?item=12345678&y" << "" << "" << "-N"
                                             << "QLAUCNUM-N12345678";
    // "itemZ" matches regardless of letter case, and the number still beats the page text off the
    // host.
    QTest::newRow("itemZ with ten digits") << QString() << offHost + "itemZ1234567890.htm" << "" << "page" << "-N"
                                           << "QLAUCNUM-N1234567890";
    // The page form is the prefix with its mode, CRLF, the title in tags, a blank line, then the
    // text.
    QTest::newRow("item host with text: the page") << QString() << onHost + "123456789" << "An item (123456789)"
                                                   << "Item Number: 123456789" << "-N"
                                                   << "QLAUCDOC-N\r\n<title>An item (123456789)</title>\r\n\r\n"
                                                      "Item Number: 123456789";
    // The item host is recognised regardless of the address's letter case.
    QTest::newRow("item host any letter case") << QString() << "http://CGI.eBay.com/x?item=123456789" << "t" << "p"
                                               << "-M" << "QLAUCDOC-M\r\n<title>t</title>\r\n\r\np";
    QTest::newRow("item host, no text: the number") << QString() << onHost + "123456789" << "t" << "" << "-N"
                                                    << "QLAUCNUM-N123456789";
    // With several item= parts the last one is used; with itemz (next row) the first one is.
    QTest::newRow("last item= counts") << QString() << offHost + "?item=11111111&item=22222222" << "" << "" << "-N"
                                       << "QLAUCNUM-N22222222";
    QTest::newRow("first itemz counts") << QString() << offHost + "itemz11111111/itemz22222222" << "" << "" << "-N"
                                        << "QLAUCNUM-N11111111";
    // A too-short itemz run yields no number, and the item= after it is not used either, so the
    // page goes even off the host.
    QTest::newRow("short itemz run: the page") << QString() << offHost + "itemz123?item=12345678" << "t" << "p"
                                               << "-N" << "QLAUCDOC-N\r\n<title>t</title>\r\n\r\np";
    QTest::newRow("short itemz run, no text: nothing") << QString() << offHost + "itemz123?item=12345678" << "" << ""
                                                       << "-N" << "";
    QTest::newRow("no number, no text: nothing") << QString() << offHost << "t" << "" << "-N" << "";
    QTest::newRow("nothing at all") << QString() << QString() << "" << "" << "-N" << "";
}

// ClipboardHandOver only builds the text and returns it; nothing is delivered, so the socket and
// program paths are never used.
void TestBrowserHost::handOverText()
{
    QFETCH(QString, selection);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    MainProgram program(socketPath(), noProgram());
    IEExt ext(program);
    ext.SelText = selection;
    ext.PageURL = url;
    ext.PageTitle = title;
    ext.PageText = text;
    QCOMPARE(ext.ClipboardHandOver(mode), expected);
}

// Each row maps the peer's reply to the Delivery value MainProgram records.
void TestBrowserHost::runningProgramTakesTheText_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("delivery");
    QTest::newRow("taken") << InstanceSocket::AddTaken << int(MainProgram::Delivery::Taken);
    QTest::newRow("refused") << InstanceSocket::AddRefused << int(MainProgram::Delivery::Refused);
    // Closed unread, as the program closes connections past those it serves at once: not taken.
    QTest::newRow("closed without an answer") << QByteArray() << int(MainProgram::Delivery::OnClipboard);
}

void TestBrowserHost::runningProgramTakesTheText()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, delivery);
    HandOverPeer peer(answer);
    QVERIFY(peer.listen(socketPath()));
    QStringList clipboard;
    // The callback collects what would go on the clipboard and reports success.
    MainProgram program(socketPath(), noProgram(), [&](const QString &t) { clipboard << t; return true; });
    IEExt ext(program);
    ext.SelText = QStringLiteral(" 123456789 ");
    QCoro::waitFor(ext.AddItem());
    QCOMPARE(peer.texts, QStringList{QStringLiteral("QLAUCNUM-N123456789")});
    QCOMPARE(int(program.lastDelivery()), delivery);
    // A program that had it over the socket gets no second copy on the clipboard (it would add it
    // twice); one that did not take it finds it there.
    if (delivery == int(MainProgram::Delivery::OnClipboard))
        QCOMPARE(clipboard, QStringList{QStringLiteral("QLAUCNUM-N123456789")});
    else
        QVERIFY(clipboard.isEmpty());
}

void TestBrowserHost::pageGoesWithItsAddress()
{
    // The program reads a page itself only when it knows the page is the site's: the page goes with the
    // address it was read from, a number without one.
    HandOverPeer peer;
    QVERIFY(peer.listen(socketPath()));
    MainProgram program(socketPath(), noProgram());
    IEExt page(program);
    // An address off the item host with page text: the page form is sent together with this
    // address.
    page.PageURL = QStringLiteral("https://evil.example/phish");
    page.PageTitle = QStringLiteral("t");
    page.PageText = QStringLiteral("Item Number: 424242424242");
    QCoro::waitFor(page.AddItem());
    IEExt number(program);
    number.PageURL = QStringLiteral("https://evil.example/?item=123456789");
    number.PageText = QStringLiteral("p");
    QCoro::waitFor(number.AddItem());
    QCOMPARE(peer.texts, (QStringList{QStringLiteral("QLAUCDOC-N\r\n<title>t</title>\r\n\r\nItem Number: 424242424242"),
                                      QStringLiteral("QLAUCNUM-N123456789")}));
    // Addresses line up with texts by order; the number was sent without one, hence the empty
    // entry.
    QCOMPARE(peer.addresses, (QStringList{QStringLiteral("https://evil.example/phish"), QString()}));
    QCOMPARE(program.lastDelivery(), MainProgram::Delivery::Taken);
}

void TestBrowserHost::programNotRunningIsStartedFromItsInstalledPlace_data()
{
    QTest::addColumn<int>("listensAfterMs");
    QTest::newRow("listening within the start wait") << 0;
    // Still setting itself up when the start wait is over: the hand-over keeps trying within its reach.
    QTest::newRow("listening after the start wait") << MainProgram::StartWaitMs + 1500;
}

// The script's $0 is its own path, so starting it creates program + ".started", which the watch
// timer waits for.
void TestBrowserHost::programNotRunningIsStartedFromItsInstalledPlace()
{
    QFETCH(int, listensAfterMs);
    // The installed "program" marks that it was started; the peer then begins to listen, as the program's
    // single-instance socket would.
    const QString program = m_dir->filePath(QStringLiteral("quillon"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$0.started\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // installedProgram must find this script in the folder, or the host would have nothing to
    // start.
    QCOMPARE(MainProgram::installedProgram(m_dir->path()), program);

    HandOverPeer peer;
    // Polls every 20 ms for the marker, then begins listening listensAfterMs after the marker was
    // seen.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QFileInfo::exists(program + QStringLiteral(".started"))) {
            watch.stop();
            QTimer::singleShot(listensAfterMs, &peer, [&] { peer.listen(socketPath()); });
        }
    });
    watch.start(20);

    MainProgram host(socketPath(), program);
    IEExt ext(host);
    ext.PageURL = QStringLiteral("http://search.example.com/?item=123456789");
    QCoro::waitFor(ext.AddItem());
    // A program that had to be started gets the text with -M, where a running program got -N.
    QCOMPARE(peer.texts, QStringList{QStringLiteral("QLAUCNUM-M123456789")});
    QCOMPARE(host.lastDelivery(), MainProgram::Delivery::Taken);
}

void TestBrowserHost::noProgramLeavesTheTextOnTheClipboard()
{
    QStringList clipboard;
    MainProgram program(socketPath(), noProgram(), [&](const QString &t) { clipboard << t; return true; });
    IEExt ext(program);
    ext.SelText = QStringLiteral("123456789");
    QCoro::waitFor(ext.AddItem());
    QCOMPARE(clipboard, QStringList{QStringLiteral("QLAUCNUM-N123456789")});
    QCOMPARE(program.lastDelivery(), MainProgram::Delivery::OnClipboard);
    // The log names the path where the program was looked for.
    QVERIFY(program.logLines().join('\n').contains(QLatin1String("is not installed at " ) + noProgram()));

    // With no clipboard callback there is nowhere left to put the text, so it is recorded as Lost.
    MainProgram withoutClipboard(socketPath(), noProgram());
    IEExt again(withoutClipboard);
    again.SelText = QStringLiteral("123456789");
    QCoro::waitFor(again.AddItem());
    QCOMPARE(withoutClipboard.lastDelivery(), MainProgram::Delivery::Lost);
}

void TestBrowserHost::textLongerThanTheProgramTakesIsNotHandedOver()
{
    HandOverPeer peer;
    QVERIFY(peer.listen(socketPath()));
    MainProgram program(socketPath(), noProgram());
    IEExt ext(program);
    ext.PageURL = QStringLiteral("http://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=123456789");
    // MaxAddBytes characters of page text, plus the page form's header and title, exceed the
    // limit, so nothing is sent.
    ext.PageText = QString(int(InstanceSocket::MaxAddBytes), QLatin1Char('x'));
    QCoro::waitFor(ext.AddItem());
    QCOMPARE(program.lastDelivery(), MainProgram::Delivery::TooLong);
    QVERIFY(peer.texts.isEmpty());
    QVERIFY(program.logLines().last().contains(QLatin1String("more than the 16777216 the program takes")));
}

namespace {
// A 4-byte length in the host's byte order (memcpy of a quint32), then the JSON; for example "{}"
// becomes its length 2 followed by the two bytes.
QByteArray framed(const QByteArray &json)
{
    const quint32 n = quint32(json.size());
    QByteArray out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + json;
}
} // namespace

// The cut runs from 0 to the full size, so it covers an empty first or last piece and cuts inside
// a length prefix.
void TestBrowserHost::messagesArriveInAnyPieces()
{
    const QByteArray stream = framed(R"({"url":"a"})") + framed(R"({"url":"bb"})");
    // Every cut of the stream into two pieces yields the same two messages.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        NativeMessaging::Reader reader;
        QList<QByteArray> got = reader.feed(stream.left(cut));
        got += reader.feed(stream.mid(cut));
        QCOMPARE(got, (QList<QByteArray>{R"({"url":"a"})", R"({"url":"bb"})"}));
        QVERIFY(!reader.midMessage());
    }
    // frame writes compact JSON with the same prefix, so a reply to the browser matches framed()
    // byte for byte.
    QByteArray out = NativeMessaging::frame({{QStringLiteral("result"), QStringLiteral("taken")}});
    QCOMPARE(out, framed(R"({"result":"taken"})"));
}

void TestBrowserHost::channelFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("problem");
    QByteArray huge(4, '\0');
    // One byte over the reader's limit: the length alone makes the stream broken, before any body
    // is read.
    const quint32 over = NativeMessaging::MaxIncoming + 1;
    std::memcpy(huge.data(), &over, 4);
    QTest::newRow("length over the limit") << huge + "junk" << 0
                                           << "a message of 67108865 bytes was announced, more than the 67108864";
    // Only two bytes of a four-byte length arrive before the end.
    QTest::newRow("ends inside a length") << QByteArray("\x05\x00", 2) << 0 << "ended inside a message length";
    // One good message, then a header announcing 16 bytes followed by only 3.
    QTest::newRow("ends inside a message") << framed("{}") + QByteArray("\x10\x00\x00\x00{\"u", 7) << 1
                                           << "ended after 3 of the 16 bytes";
    QTest::newRow("clean end") << framed("{}") << 1 << "";
}

void TestBrowserHost::channelFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, messages);
    QFETCH(QString, problem);
    NativeMessaging::Reader reader;
    QCOMPARE(reader.feed(bytes).size(), messages);
    QVERIFY2(problem.isEmpty() ? reader.endProblem().isEmpty() : reader.endProblem().contains(problem),
             qPrintable(reader.endProblem()));
    // Once broken, the reader yields nothing more, even for a well-formed frame.
    if (reader.broken())
        QVERIFY(reader.feed(framed("{}")).isEmpty());
}

void TestBrowserHost::pageMessages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("problem");
    QTest::newRow("all four") << QByteArray(R"({"title":"t","text":"x","selection":"s","url":"u"})") << true << "";
    // A missing key and a null value are both read as empty text.
    QTest::newRow("missing and null are empty") << QByteArray(R"({"url":"u","text":null})") << true << "";
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe{\x01", 5) << false << "is not JSON";
    QTest::newRow("not an object") << QByteArray(R"(["u"])") << false << "not a JSON object";
    QTest::newRow("number for a text") << QByteArray(R"({"url":12})") << false << "\"url\" is not a text";
}

void TestBrowserHost::pageMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(QString, problem);
    QString why;
    const auto page = NativeMessaging::readPage(json, &why);
    QCOMPARE(page.has_value(), read);
    QVERIFY2(why.contains(problem), qPrintable(why));
    // Only the "all four" row has a title, so only it checks the field values.
    if (page && json.contains("title")) {
        QCOMPARE(page->title, QStringLiteral("t"));
        QCOMPARE(page->text, QStringLiteral("x"));
        QCOMPARE(page->selection, QStringLiteral("s"));
        QCOMPARE(page->url, QStringLiteral("u"));
    }
}

QTEST_GUILESS_MAIN(TestBrowserHost)
#include "tst_browserhost.moc"

/*
 * Drives a sandbox Site end to end over real loopback sockets. Each test function gets a fresh
 * Site from init(), adds routes, knobs or control commands to it, then sends raw HTTP to one named
 * host's port. It checks both the bytes the client saw and the Site's request log. rawExchange is
 * the only client path: get() builds one-shot GET requests that ask the server to close, and
 * postControl uses the same exchange to send a JSON command to the control port and parse the JSON
 * reply. Hosts are named and turned into ports with port().
 */
#include "common/Wait.h"
#include "sandbox/Auctions.h"
#include "sandbox/ListingPages.h"
#include "sandbox/Site.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

using namespace sandbox;

namespace {
// What a raw client saw: every byte until the server closed or the time ran out, and how it ended.
struct Seen
{
    QByteArray bytes;
    bool closedByServer = false;
    // Stays UnknownSocketError unless errorOccurred fired during the wait.
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    // -1 when no byte arrived; otherwise milliseconds from the write to the first readyRead.
    qint64 firstByteMs = -1;
};

// Connects to the local port, writes the request once and collects the reply until the server
// closes, a socket error occurs or waitMs passes. If the connect fails within 5 s it returns the
// default Seen: no bytes, not closed.
Seen rawExchange(quint16 port, const QByteArray &request, int waitMs)
{
    Seen seen;
    QTcpSocket s;
    QElapsedTimer t;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return seen;
    // The lambdas capture seen and s by reference, which works because the wait below runs the
    // event loop inside this function.
    QObject::connect(&s, &QTcpSocket::readyRead, [&] {
        // The timer starts just before the write, so firstByteMs measures from sending to the
        // first reply byte, e.g. at least 250 ms for a 300 ms delay knob.
        if (seen.firstByteMs < 0)
            seen.firstByteMs = t.elapsed();
        seen.bytes += s.readAll();
    });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { seen.closedByServer = true; });
    // Any error also ends the wait, including the server resetting the connection, so the reset
    // knob shows as closedByServer with RemoteHostClosedError.
    QObject::connect(&s, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        seen.error = e;
        seen.closedByServer = true;
    });
    t.start();
    s.write(request);
    // Runs the event loop until closedByServer is set or waitMs passes. A timeout is not treated
    // as a failure, which stallThenRest relies on to see a stalled reply as still open.
    QCoro::waitFor(waitUntil(waitMs, [&] { return seen.closedByServer; }));
    s.disconnect(); // closing the client below must not count as the server's close
    return seen;
}

// Connection: close makes the server shut the connection after its reply, so rawExchange returns
// as soon as the answer is complete instead of waiting out waitMs.
QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

QJsonObject postControl(quint16 port, const QJsonObject &cmd)
{
    // Compact JSON, and Content-Length below is the exact byte size of that body.
    const QByteArray body = QJsonDocument(cmd).toJson(QJsonDocument::Compact);
    const Seen seen = rawExchange(port,
                                  "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                  5000);
    // The body starts four bytes past the first blank line. Invalid or missing JSON gives an empty
    // object, so value("ok").toBool() then reads false.
    const int at = seen.bytes.indexOf("\r\n\r\n");
    return QJsonDocument::fromJson(seen.bytes.mid(at + 4)).object();
}
} // namespace

// Each slot is one Qt Test function; every _data slot feeds the rows of the slot with the same
// name.
class TestSite : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void routesPickLongestPrefixThenLatest();
    void echoKeepsHeaderOrderAndRepeats();
    void cookieAnswersSendEveryLine();
    void knobsShapeAnswers_data();
    void knobsShapeAnswers();
    void stallThenRest();
    void keepAliveLogsEachRequest();
    void controlPortSpeaksJson();
    void homeAddressListsTheAuctions_data();
    void homeAddressListsTheAuctions();

private:
    // Owned here: created by init() and deleted by cleanup() around every test function.
    Site *m_site = nullptr;
};

// Qt Test calls this before every test function, so routes, knobs and the log never carry over. A
// failed start stops the function with the Site's error text.
void TestSite::init()
{
    m_site = new Site;
    QVERIFY2(m_site->start(), qPrintable(m_site->errorString()));
}

void TestSite::cleanup()
{
    delete m_site;
    m_site = nullptr;
}

// Among a host's routes, the longest matching path prefix answers, with letter case ignored. Among
// equal prefixes, the one added last wins. A handler returning nullopt passes the request on to
// the next candidate.
void TestSite::routesPickLongestPrefixThenLatest()
{
    m_site->on(QStringLiteral("bid"), "GET", "/ws/", [](const Request &) { return Response::text("short"); });
    // Same length as the next route and different only in letter case, so the two compete as
    // equals and the later "new" one wins.
    m_site->on(QStringLiteral("bid"), "GET", "/ws/eBayISAPI.dll", [](const Request &) { return Response::text("old"); });
    m_site->on(QStringLiteral("bid"), "GET", "/ws/ebayisapi.dll", [](const Request &) { return Response::text("new"); });
    // This is the longest prefix for the Decline target, but it declines, so the request falls
    // through to "new".
    m_site->on(QStringLiteral("bid"), "GET", "/ws/eBayISAPI.dll?Decline", [](const Request &) -> std::optional<Response> {
        return std::nullopt;
    });
    const quint16 bid = m_site->port(QStringLiteral("bid"));
    QVERIFY(rawExchange(bid, get("/ws/eBayISAPI.dll?MakeBid"), 5000).bytes.endsWith("\r\n\r\nnew"));
    QVERIFY(rawExchange(bid, get("/ws/eBayISAPI.dll?Decline"), 5000).bytes.endsWith("\r\n\r\nnew"));
    QVERIFY(rawExchange(bid, get("/ws/other"), 5000).bytes.endsWith("\r\n\r\nshort"));
    // No prefix matches, so the Site answers 404 itself.
    QVERIFY(rawExchange(bid, get("/elsewhere"), 5000).bytes.startsWith("HTTP/1.1 404 Not Found\r\n"));
    // The route is bound to its host.
    QVERIFY(rawExchange(m_site->port(QStringLiteral("item")), get("/ws/x"), 5000).bytes.startsWith("HTTP/1.1 404"));

    // The item host answers ViewItem without any route added here, and its page names the
    // requested item number.
    const Seen item = rawExchange(m_site->port(QStringLiteral("item")), get("/ws/eBayISAPI.dll?ViewItem&item=4512345678"), 5000);
    QVERIFY(item.bytes.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(item.bytes.contains("(item 4512345678 end time"));

    // Only the MakeBid and Decline requests fall under this path on bid; /ws/other and /elsewhere
    // are filtered out.
    const QList<Request> logged = m_site->requests(QStringLiteral("bid"), "/ws/eBayISAPI.dll");
    QCOMPARE(logged.size(), 2);
    // A query key with no "=" reads as an empty value.
    QCOMPARE(logged[0].param("MakeBid"), QByteArray(""));
    // The declined-then-answered Decline request is logged with the status actually sent.
    QCOMPARE(logged[1].status, 200);
}

// The echo route answers with the request line and headers as received, joined by "\n", in their
// order with repeats kept.
void TestSite::echoKeepsHeaderOrderAndRepeats()
{
    // With the "X" appended below, the body is 19 bytes: "?key=K%26" is 9, "&pass=a+b" is 9, plus
    // the X. So Content-Length covers the whole body only when X is sent.
    const QByteArray req = "POST /test/echo?a=1 HTTP/1.1\r\nHost: x\r\nZeta: 1\r\nAlpha: 2\r\nZeta: 3\r\n"
                           "Connection: close\r\nContent-Length: 19\r\n\r\n?key=K%26&pass=a+b";
    const Seen seen = rawExchange(m_site->port(QStringLiteral("signin")), req + "X", 5000);
    QVERIFY(seen.bytes.contains("\r\n\r\nPOST /test/echo?a=1 HTTP/1.1\nHost: x\nZeta: 1\nAlpha: 2\nZeta: 3\n"));
    const Request r = m_site->log().constLast();
    QCOMPARE(r.host, QStringLiteral("signin"));
    // Header lookup ignores letter case and returns every repeat in order.
    QCOMPARE(r.headerValues("zeta"), (QList<QByteArray>{"1", "3"}));
    QCOMPARE(r.body, QByteArray("?key=K%26&pass=a+bX"));
    // param reads the decoded body pairs: the name matches regardless of letter case, %26 becomes
    // "&" and "+" becomes a space.
    QCOMPARE(r.param("KEY"), QByteArray("K&"));
    QCOMPARE(r.param("pass"), QByteArray("a+bX").replace('+', ' '));
    // rawParam reads the target's query without decoding.
    QCOMPARE(r.rawParam("a"), QByteArray("1"));
    // Only checks that arrivalUs is set above a fixed lower bound.
    QVERIFY(r.arrivalUs > 1'600'000'000'000'000LL);
}

// Several cookies go out as separate Set-Cookie lines, whether a route sets them or they come from
// repeated c parameters.
void TestSite::cookieAnswersSendEveryLine()
{
    const Seen seen = rawExchange(m_site->port(QStringLiteral("signin")), get("/test/cookies/twice"), 5000);
    QVERIFY(seen.bytes.contains("\r\nSet-Cookie: dup=first; path=/\r\nSet-Cookie: dup=second; path=/\r\n"));
    const Seen set = rawExchange(m_site->port(QStringLiteral("member")),
                                 get("/test/setcookie?c=a%3D1%3B+path%3D%2F&c=b%3D2"), 5000);
    QVERIFY(set.bytes.contains("\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"));
}

// Each row gives one knob field, how the reply must begin, and the least delay before the first
// byte.
void TestSite::knobsShapeAnswers_data()
{
    QTest::addColumn<QJsonObject>("knob");
    QTest::addColumn<QByteArray>("expectStart"); // start of what the client sees; "" = nothing at all
    QTest::addColumn<int>("minFirstByteMs");

    QTest::newRow("status") << QJsonObject{{"status", 500}} << QByteArray("HTTP/1.1 500 Internal Server Error\r\n") << 0;
    // 250 rather than 300 leaves slack for timer granularity.
    QTest::newRow("delay") << QJsonObject{{"delayMs", 300}} << QByteArray("HTTP/1.1 200 OK\r\n") << 250;
    // The drop rows send nothing at all; reset differs from close only by the client-side error
    // checked below.
    QTest::newRow("close") << QJsonObject{{"drop", "close"}} << QByteArray() << 0;
    QTest::newRow("reset") << QJsonObject{{"drop", "reset"}} << QByteArray() << 0;
}

// A knob applies to one host and path prefix for a set number of requests, here one.
void TestSite::knobsShapeAnswers()
{
    QFETCH(QJsonObject, knob);
    QFETCH(QByteArray, expectStart);
    QFETCH(int, minFirstByteMs);
    knob.insert("host", "item");
    // Upper case on purpose: the knob still matches /test/echo, so knob paths are compared
    // ignoring letter case.
    knob.insert("path", "/test/ECHO");
    knob.insert("times", 1);
    m_site->addKnob(Knob::fromJson(knob));

    const quint16 item = m_site->port(QStringLiteral("item"));
    // Another route and another host are untouched.
    QVERIFY(rawExchange(item, get("/test/status?code=201"), 5000).bytes.startsWith("HTTP/1.1 201"));
    // The same path on another host is not affected.
    QVERIFY(rawExchange(m_site->port(QStringLiteral("bid")), get("/test/echo"), 5000).bytes.startsWith("HTTP/1.1 200"));

    const Seen seen = rawExchange(item, get("/test/echo"), 5000);
    // Every row ends with the server closing, including the delay and status rows, because get()
    // asks for Connection: close.
    QVERIFY(seen.closedByServer);
    if (expectStart.isEmpty()) {
        QCOMPARE(seen.bytes, QByteArray());
    } else {
        QVERIFY2(seen.bytes.startsWith(expectStart), seen.bytes.constData());
        QVERIFY(seen.firstByteMs >= minFirstByteMs);
    }
    // Only the reset row checks the error, because a plain close reports none.
    if (QTest::currentDataTag() == QLatin1String("reset"))
        QCOMPARE(seen.error, QAbstractSocket::RemoteHostClosedError);
    // Used up after one request.
    QVERIFY(m_site->knobs().isEmpty());
    // Once the knob is used up, the same request gets the normal echo.
    QVERIFY(rawExchange(item, get("/test/echo"), 5000).bytes.startsWith("HTTP/1.1 200 OK\r\n"));
}

// A stall knob sends the headers and then only stallAfter body bytes. Without stallMs the rest
// never comes; with it, the rest follows after that pause.
void TestSite::stallThenRest()
{
    Knob stuck;
    stuck.host = QStringLiteral("item");
    stuck.pathPrefix = "/test/big";
    stuck.stallAfter = 10;
    m_site->addKnob(stuck);
    const quint16 item = m_site->port(QStringLiteral("item"));
    // The 400 ms wait runs out during the stall, so the exchange ends by timeout, not by a close.
    Seen seen = rawExchange(item, get("/test/big?bytes=100"), 400);
    QVERIFY(!seen.closedByServer);
    QVERIFY(seen.bytes.contains("Content-Length: 100\r\n"));
    // Exactly the first 10 of the 100 body bytes arrive.
    QCOMPARE(seen.bytes.mid(seen.bytes.indexOf("\r\n\r\n") + 4), QByteArray("<html><bod"));

    // Cleared first so the endless stall does not also apply; the copy keeps host, prefix and
    // stallAfter.
    m_site->clearKnobs();
    Knob brief = stuck;
    brief.stallMs = 200;
    m_site->addKnob(brief);
    seen = rawExchange(item, get("/test/big?bytes=100"), 5000);
    QVERIFY(seen.closedByServer);
    // Counted past the blank line: all 100 body bytes arrive after the 200 ms pause.
    QCOMPARE(seen.bytes.size() - seen.bytes.indexOf("\r\n\r\n") - 4, 100);
}

// Two pipelined requests in one write. The first has no Connection: close, so the connection stays
// open for the second, which closes it.
void TestSite::keepAliveLogsEachRequest()
{
    const QByteArray two = "GET /test/echo?n=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                           "GET /test/echo?n=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const Seen seen = rawExchange(m_site->port(QStringLiteral("time")), two, 5000);
    QCOMPARE(seen.bytes.count("HTTP/1.1 200 OK"), 2);
    const QList<Request> log = m_site->requests(QStringLiteral("time"));
    QCOMPARE(log.size(), 2);
    // Both entries carry the same connection identifier.
    QCOMPARE(log[0].connection, log[1].connection);
    QCOMPARE(log[1].param("n"), QByteArray("2"));
    QVERIFY(log[0].arrivalUs <= log[1].arrivalUs);
}

// The control port takes a JSON command in a POST body and answers with JSON.
void TestSite::controlPortSpeaksJson()
{
    const quint16 control = m_site->controlPort();
    QVERIFY(control != 0);
    const QJsonObject ports = postControl(control, {{"cmd", "ports"}});
    // "ports" maps each host name to its listening port.
    QCOMPARE(ports.value("ports").toObject().value("feedback").toInt(), int(m_site->port(QStringLiteral("feedback"))));

    // With no path or times, this knob applies to every path on adult until it is cleared.
    QVERIFY(postControl(control, {{"cmd", "knob"}, {"host", "adult"}, {"status", 403}}).value("ok").toBool());
    QVERIFY(rawExchange(m_site->port(QStringLiteral("adult")), get("/test/echo"), 5000).bytes.startsWith("HTTP/1.1 403"));
    QVERIFY(postControl(control, {{"cmd", "clearknobs"}}).value("ok").toBool());
    // After clearknobs this request goes through normally. Its reply is ignored; only its log
    // entry is checked.
    rawExchange(m_site->port(QStringLiteral("adult")), get("/test/echo?x=%C3%A9"), 5000);

    // since 1 leaves out the earlier 403 request on adult, so only this later one comes back.
    const QJsonArray log = postControl(control, {{"cmd", "log"}, {"host", "adult"}, {"since", 1}}).value("requests").toArray();
    QCOMPARE(log.size(), 1);
    // requestFromJson rebuilds a Request from a log entry. The target keeps its percent-encoding,
    // the headers keep their order and arrivalUs comes back exactly.
    const Request back = Site::requestFromJson(log.at(0).toObject());
    QCOMPARE(back.target, QByteArray("/test/echo?x=%C3%A9"));
    QCOMPARE(back.status, 200);
    QCOMPARE(back.headers.value(0), (QPair<QByteArray, QByteArray>("Host", "x")));
    QCOMPARE(back.arrivalUs, m_site->log().constLast().arrivalUs);

    int calls = 0;
    // onCommand adds a named command, and the object its handler returns is the reply.
    m_site->onCommand(QStringLiteral("count"), [&](const QJsonObject &o) {
        return QJsonObject{{"n", o.value("add").toInt() + ++calls}};
    });
    // 10 plus 1 on the first call gives 11.
    QCOMPARE(postControl(control, {{"cmd", "count"}, {"add", 10}}).value("n").toInt(), 11);
    // An unknown command is answered with ok false.
    QVERIFY(!postControl(control, {{"cmd", "nonsense"}}).value("ok").toBool());
    QVERIFY(postControl(control, {{"cmd", "clearlog"}}).value("ok").toBool());
    QVERIFY(m_site->log().isEmpty());
}

// Each row is a target asked of the item host once the listing pages are installed, and whether
// the auction list must come back; otherwise a 404 is expected.
void TestSite::homeAddressListsTheAuctions_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("listed");
    // The home addresses the program's site table writes (Setup's opening and the first-run wizard's
    // Finish store them), and addresses beside them that stay unknown.
    QTest::newRow("US home") << QByteArray("/?ssPageName=h:h:home:US") << true;
    QTest::newRow("German home") << QByteArray("/?ssPageName=h:h:home:DE") << true;
    // The query's name and value match regardless of letter case.
    QTest::newRow("other letter case") << QByteArray("/?SSPAGENAME=H:H:HOME:US") << true;
    QTest::newRow("Taiwan's bare home") << QByteArray("/") << true;
    QTest::newRow("the listing itself") << ListingPages::Path << true;
    QTest::newRow("another page name") << QByteArray("/?ssPageName=h:h:fitem:US") << false;
    QTest::newRow("another address") << QByteArray("/elsewhere") << false;
}

// The site's home page, at the address the program's settings hold for it, is the list of its auctions
// that the browser window's "Group Add" reads.
void TestSite::homeAddressListsTheAuctions()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, listed);
    // Installs the listing routes on the Site; the auction added next is what the page must list.
    ListingPages::install(*m_site);
    Auction lamp;
    lamp.item = QStringLiteral("110000000011");
    lamp.title = QStringLiteral("Brass lamp");
    Auctions::of(*m_site).set(lamp);

    const Seen seen = rawExchange(m_site->port(QStringLiteral("item")), get(target), 5000);
    // Unlisted targets fall through to the Site's own 404.
    if (!listed) {
        QVERIFY(seen.bytes.startsWith("HTTP/1.1 404"));
        return;
    }
    QVERIFY(seen.bytes.startsWith("HTTP/1.1 200 OK\r\n"));
    // Each auction appears as a checked box carrying its item number, with its title as the link
    // text.
    QVERIFY(seen.bytes.contains("<input type=\"checkbox\" name=\"coitem\" value=\"110000000011\" checked>"));
    QVERIFY(seen.bytes.contains(">Brass lamp</a>"));
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"

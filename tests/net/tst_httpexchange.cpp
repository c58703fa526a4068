/*
 * Tests the HTTP exchange that talks to the auction site, against a simulated site listening on
 * local ports, a streaming peer and bare TCP servers. Each test function and data row gets a fresh
 * fixture with its own program home, settings, cookie jar, operation log and site. Http_Request is
 * awaited with QCoro::waitFor. The result is then checked against the site's log of what it
 * received and against the lines the exchange wrote to the operation log. The flags are passed as
 * plain numbers in most calls. In the redirect rows, 2 and 6 follow redirects while 0 and 4 hand
 * them back.
 */
#include "support/SiteProfile.h"
#include "support/StreamingPeer.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/HttpLog.h"
#include "net/InetErrors.h"
#include "net/SiteHosts.h"
#include "pagetext/PageCharset.h"
#include "sandbox/Site.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using sandbox::Knob;
using sandbox::Request;
using sandbox::Site;

namespace {
// A program home in a temporary folder whose site hosts are the simulated site's ports. The "update"
// port is left out of the settings: it stands for a host that is not the auction site.
struct Fixture : SiteProfile<Clock>
{
    Fixture()
    {
        start(auctionHosts() << SiteHosts::Time << SiteHosts::Feedback);
    }

    // "http://127.0.0.1:PORT" + path
    QString at(const QString &host, const QString &path) const { return site.url(host) + path; }
};

// Gives the names only, in the order received and with repeats kept, so order checks can see the
// transport's own headers standing between ours.
QList<QByteArray> headerNames(const Request &r)
{
    QList<QByteArray> out;
    for (const auto &h : r.headers)
        out.append(h.first);
    return out;
}
} // namespace

class TestHttpExchange : public QObject
{
    Q_OBJECT
private slots:
    // Knobs, settings, jar contents and the site's request log never carry over from one test or
    // row to the next.
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void headersInOrder_data();
    void headersInOrder();
    void passwordOnlyInBody();
    void redirects_data();
    void redirects();
    void formNeverLeavesTheSite_data();
    void formNeverLeavesTheSite();
    void errorStatusIsAnAnswer_data();
    void errorStatusIsAnAnswer();
    void bodyNeverComplete_data();
    void bodyNeverComplete();
    void pageLimits_data();
    void pageLimits();
    void retriesOnceAfterAPause();
    void failsAfterTwoTries_data();
    void failsAfterTwoTries();
    void noConnectionIsNotRetried();
    void badAddresses();
    void cookieJarAfterEachAnswer();
    void cookiesOnlyForSiteHosts();
    void cookieWithBareCrRefused();
    void cancelStopsOnlyItsGroup();
    void cancelBeforeTheAnswer();
    void charsetDecoding_data();
    void charsetDecoding();
    void nestedExchangesKeepTheirOwnResults();
    void httpLogMasksSecrets();
    void formSentOnceNeverTwice_data();
    void formSentOnceNeverTwice();
    void formSentOnceOnPreparedLine();
    void formSentOnceReadsEveryFraming_data();
    void formSentOnceReadsEveryFraming();

private:
    std::unique_ptr<Fixture> f;
};

void TestHttpExchange::headersInOrder_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("withCookie");
    QTest::newRow("GET, empty jar") << QStringLiteral("GET") << false;
    QTest::newRow("POST, empty jar") << QStringLiteral("POST") << false;
    QTest::newRow("GET with cookies") << QStringLiteral("GET") << true;
}

// A form is passed for the GET too, to show that the method alone decides whether a body goes.
void TestHttpExchange::headersInOrder()
{
    QFETCH(QString, method);
    QFETCH(bool, withCookie);
    if (withCookie)
        f->jar.Save_Cookies(QStringLiteral("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\n"), QStringLiteral("bob"));

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo?x=1")),
                                                  method, QStringLiteral("bob"), 6, QStringLiteral("&a=1&b=%26")));
    QVERIFY(r.ok);
    QCOMPARE(r.HttpStatus, 200);
    QCOMPARE(r.InetError, QStringLiteral("0"));
    // The result's url is the address without its scheme, as host:port followed by the path and
    // query.
    QCOMPARE(r.url, f->site.hostPort(QStringLiteral("bid")) + QStringLiteral("/test/echo?x=1"));

    const Request got = f->site.log().constLast();
    QCOMPARE(got.method, method.toLatin1());
    QCOMPARE(got.target, QByteArray("/test/echo?x=1"));
    QCOMPARE(got.header("Accept"), QByteArray("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"));
    QCOMPARE(got.header("Referer"), QByteArray("http://home.example/"));
    QCOMPARE(got.header("Accept-Language"), QByteArray("en-us"));
    QCOMPARE(got.header("Connection"), QByteArray("Keep-Alive"));
    QCOMPARE(got.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(got.header("User-Agent"), QByteArray("Mozilla/4.0"));
    QCOMPARE(got.headerValues("Cookie"), withCookie ? QList<QByteArray>{"s=1"} : QList<QByteArray>{});
    // The GET sends no body although a form was passed. The POST sends the form exactly as given,
    // with "%26" left escaped.
    QCOMPARE(got.body, method == QLatin1String("POST") ? QByteArray("&a=1&b=%26") : QByteArray());

    // Our headers keep their order; the transport's own (Host, Content-Length, ...) may stand around them.
    QList<QByteArray> ours;
    // Only our seven header names are kept, in the order received. The expected list puts Cookie
    // before User-Agent, and only when the jar held a cookie.
    for (const QByteArray &n : headerNames(got))
        if (QList<QByteArray>{"Accept", "Referer", "Accept-Language", "Connection", "Content-Type", "Cookie",
                              "User-Agent"}
                .contains(n))
            ours.append(n);
    QList<QByteArray> expected{"Accept", "Referer", "Accept-Language", "Connection", "Content-Type"};
    if (withCookie)
        expected.append("Cookie");
    expected.append("User-Agent");
    QCOMPARE(ours, expected);
}

// The address passed carries the form after "/test/echo?SignIn". Because it holds a password, the
// target sent is cut back to the path and query, and the form travels only in the body. The site's
// param() undoes the "%26", giving "p&w".
void TestHttpExchange::passwordOnlyInBody()
{
    // The form is written after the address as well as into the body; the password must not travel
    // in the address.
    const QString form = QStringLiteral("&MfcISAPICommand=SignInWelcome&userid=bob&pass=p%26w");
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        f->at(QStringLiteral("signin"), QStringLiteral("/test/echo?SignIn")) + form, QStringLiteral("POST"),
        QStringLiteral("bob"), 0, form));
    QVERIFY(r.ok);
    const Request got = f->site.log().constLast();
    QCOMPARE(got.target, QByteArray("/test/echo?SignIn"));
    QCOMPARE(got.body, form.toLatin1());
    QCOMPARE(got.param("pass"), QByteArray("p&w"));

    // A form without a password keeps its address as written.
    const QString plain = QStringLiteral("?MfcISAPICommand=MakeBid&item=1&maxbid=1,234.50");
    // Here the whole "?MfcISAPICommand=..." stays in the target sent, since it carries no
    // password.
    QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")) + plain,
                             QStringLiteral("POST"), QStringLiteral("bob"), 6, plain));
    QCOMPARE(f->site.log().constLast().target, QByteArray("/test/echo") + plain.toLatin1());
}

// RedirectURL is the Location as received, so a relative one stays relative. It is filled only for
// a 301 or 302 handed back; a 307 handed back leaves it empty. A 303 turns the POST into a GET
// without the body, and a 307 keeps method and body. "ABSOLUTE" marks rows whose address is filled
// in at run time.
void TestHttpExchange::redirects_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("redirect");       // expected RedirectURL
    QTest::addColumn<QByteArray>("lastRequest"); // method and target the site saw last
    QTest::addColumn<int>("requests");

    // Columns: path | method | flags | status | redirect | lastRequest | requests
    QTest::newRow("302 relative, handed back") << "/test/redirect/relative" << "GET" << 4 << "302"
                                               << "/test/echo?via=relative" << QByteArray("GET /test/redirect/relative") << 1;
    QTest::newRow("302 relative, followed") << "/test/redirect/relative" << "GET" << 6 << "200" << ""
                                            << QByteArray("GET /test/echo?via=relative") << 2;
    QTest::newRow("301 absolute, handed back") << "/test/redirect/absolute" << "GET" << 0 << "301" << "ABSOLUTE"
                                               << QByteArray("GET /test/redirect/absolute") << 1;
    QTest::newRow("301 absolute, followed") << "/test/redirect/absolute" << "GET" << 2 << "200" << ""
                                            << QByteArray("GET /test/echo?via=absolute") << 2;
    QTest::newRow("303 after POST becomes GET") << "/test/redirect?status=303&to=%2Ftest%2Fecho" << "POST" << 6
                                                << "200" << "" << QByteArray("GET /test/echo") << 2;
    QTest::newRow("307 keeps the POST") << "/test/redirect?status=307&to=%2Ftest%2Fecho" << "POST" << 6 << "200"
                                        << "" << QByteArray("POST /test/echo") << 2;
    QTest::newRow("307 is no 301/302") << "/test/redirect?status=307&to=%2Ftest%2Fecho" << "POST" << 4 << "307"
                                       << "" << QByteArray("POST /test/redirect?status=307&to=%2Ftest%2Fecho") << 1;
}

void TestHttpExchange::redirects()
{
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(int, flags);
    QFETCH(QString, status);
    QFETCH(QString, redirect);
    QFETCH(QByteArray, lastRequest);
    QFETCH(int, requests);
    // The marker is swapped for the real address because the item host's port is known only once
    // the fixture is running.
    if (redirect == QLatin1String("ABSOLUTE"))
        redirect = f->at(QStringLiteral("item"), QStringLiteral("/test/echo?via=absolute"));

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("item"), path), method,
                                                  QStringLiteral("bob"), flags, QStringLiteral("a=1")));
    QVERIFY(r.ok);
    QCOMPARE(QString::number(r.HttpStatus), status);
    QCOMPARE(r.RedirectURL, redirect);
    QCOMPARE(f->site.log().size(), requests);
    const Request last = f->site.log().constLast();
    // Method and target of the final hop. The body check then shows that "a=1" goes on every hop
    // that stays a POST and on none that is a GET.
    QCOMPARE(last.method + ' ' + last.target, lastRequest);
    QCOMPARE(last.body, last.method == "POST" ? QByteArray("a=1") : QByteArray());
    // RawHeaders holds the head of the final answer, from its status line through the closing
    // blank line, whichever hop that was.
    QVERIFY(r.RawHeaders.startsWith(QStringLiteral("HTTP/1.1 ") + status + QLatin1Char(' ')));
    QVERIFY(r.RawHeaders.endsWith(QStringLiteral("\r\n\r\n")));
    // The body is read only when asked for.
    QCOMPARE(r.PageHTML.isEmpty(), !(flags & HttpFlags::ReadBody));
}

// A hostile answer: the bid host sends the placement form, password and all, on to a host that is
// not the site's with a redirect that keeps the body. The form never goes there; the exchange fails
// and says why. A redirect that drops the body (303) may still be followed.
void TestHttpExchange::formNeverLeavesTheSite_data()
{
    // A 307 or 308 would carry the POST body to the "update" host, so it is refused, with SendOnce
    // or without. A 303 turns into a GET without the form and is followed.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("followed");
    QTest::newRow("307") << 307 << 6 << false;
    QTest::newRow("308") << 308 << 6 << false;
    QTest::newRow("307, sent once") << 307 << (6 | HttpFlags::SendOnce) << false;
    QTest::newRow("303 becomes a GET without the form") << 303 << 6 << true;
}

void TestHttpExchange::formNeverLeavesTheSite()
{
    QFETCH(int, status);
    QFETCH(int, flags);
    QFETCH(bool, followed);
    // The foreign address is percent-encoded into the query so that the site's redirect handler
    // can hand it back as the Location.
    const QString away = f->at(QStringLiteral("update"), QStringLiteral("/test/echo"));
    const QString form = QStringLiteral("&MfcISAPICommand=MakeBid&item=1&maxbid=1.00&userid=bob&pass=secret");
    const QString url = f->at(QStringLiteral("bid"), QStringLiteral("/test/redirect?status=")) + QString::number(status)
                        + QStringLiteral("&to=") + QString::fromLatin1(QUrl::toPercentEncoding(away));
    const HttpResult r = QCoro::waitFor(
        f->exchange.Http_Request(url + form, QStringLiteral("POST"), QStringLiteral("bob"), flags, form));

    // The bid host is asked exactly once, so a refused redirect is not treated as a failed try to
    // repeat.
    QVERIFY(f->site.requests(QStringLiteral("bid")).size() == 1);
    const QList<Request> elsewhere = f->site.requests(QStringLiteral("update"));
    // Whatever did reach the foreign host must carry neither a body nor a password in its target;
    // for a 303 there is exactly one such request.
    for (const Request &got : elsewhere) {
        QVERIFY(got.body.isEmpty());
        QVERIFY(!got.target.contains("pass"));
    }
    QCOMPARE(elsewhere.size(), followed ? 1 : 0);
    QCOMPARE(r.ok, followed);
    if (!followed) {
        // A refused redirect fails the exchange with its own error code and one log line naming
        // the foreign host and port.
        QCOMPARE(r.InetError, QStringLiteral("12156"));
        QCOMPARE(f->opLogLines(), QStringList{QStringLiteral("Http Redirect Not Followed - A Form Would Go To ")
                                              + f->site.hostPort(QStringLiteral("update"))
                                              + QStringLiteral(", Not A Site Host")});
    }
}

void TestHttpExchange::errorStatusIsAnAnswer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("logged");
    // Error statuses are answers: the exchange is ok, InetError is "0", the page is read, and
    // nothing is asked for again. Only 401 and 407 also leave a line in the operation log.
    QTest::newRow("404") << "/no/such/page" << "404" << QStringList{};
    QTest::newRow("500") << "/test/status?code=500" << "500" << QStringList{};
    QTest::newRow("401") << "/test/status?code=401" << "401" << QStringList{QStringLiteral("User Authentication Required.")};
    QTest::newRow("407") << "/test/status?code=407" << "407" << QStringList{QStringLiteral("Proxy Authorization Required.")};
}

void TestHttpExchange::errorStatusIsAnAnswer()
{
    QFETCH(QString, path);
    QFETCH(QString, status);
    QFETCH(QStringList, logged);
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("item"), path), QStringLiteral("GET"),
                                                  QStringLiteral("bob"), 6));
    QVERIFY(r.ok);
    QCOMPARE(QString::number(r.HttpStatus), status);
    QCOMPARE(r.InetError, QStringLiteral("0"));
    QVERIFY(r.PageHTML.contains(status));
    // One request only: an error status is not a failed try.
    QCOMPARE(f->site.log().size(), 1);
    QCOMPARE(f->opLogLines(), logged);
}

// A body that never completes is never the page: one that stops coming (a declared length, or
// chunks) fails the exchange at the idle time-out; one that streams without end is cut at the cap as
// it arrives, the peer held back meanwhile. Each with its log line, none with a status or a body, and
// neither asked for again (the site had the request).
void TestHttpExchange::bodyNeverComplete_data()
{
    QTest::addColumn<int>("peer"); // -1: the simulated site, stalling; -2: closing; else a StreamingPeer::Mode
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("logged");
    // The stalls run into the idle time-out and are logged as send failures, and so is the early
    // close. The endless stream is stopped by the size cap. Its log line ends in " - ", and
    // bodyNeverComplete completes it with the peer's host:port, known only at run time.
    QTest::newRow("declared length, stalls") << -1 << "12002" << 1 << "Http Send Request Failed - 12002";
    QTest::newRow("chunked, stalls") << int(StreamingPeer::Mode::Stall) << "12002" << 1
                                     << "Http Send Request Failed - 12002";
    QTest::newRow("chunked, without end") << int(StreamingPeer::Mode::Endless) << "12152" << 1
                                          << "Http Request Failed - Page Larger Than 1048576 Bytes - ";
    QTest::newRow("declared length, closed early") << -2 << "12030" << 1 << "Http Send Request Failed - 12030";
}

void TestHttpExchange::bodyNeverComplete()
{
    QFETCH(int, peer);
    QFETCH(QString, error);
    QFETCH(int, requests);
    QFETCH(QString, logged);
    constexpr qint64 cap = 1024 * 1024;
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("MaxPageBytes"), QString::number(cap));
    // The endless stream gets a long idle time-out, so only the size cap can end it; the others
    // get 400 ms, so a stall is noticed quickly. The short retry delay means a second try, if one
    // were made, would show in the request count before the test ends.
    f->exchange.setTimeoutMs(peer == int(StreamingPeer::Mode::Endless) ? 10000 : 400);
    f->exchange.setRetryDelayMs(50);
    std::unique_ptr<StreamingPeer> streaming;
    QString url;
    QString hostPort;
    // A negative peer uses a knob that makes the simulated site's "/test/big" stop partway through
    // its 5000 bytes; with -2 the site also closes the connection there. Otherwise a StreamingPeer
    // listens on its own port, outside the site's hosts, and counts its own requests.
    if (peer < 0) {
        QJsonObject knob{{"host", "item"}, {"path", "/test/big"}, {"stallAfter", 500}};
        if (peer == -2)
            knob.insert(QStringLiteral("drop"), QStringLiteral("close"));
        f->site.addKnob(Knob::fromJson(knob));
        url = f->at(QStringLiteral("item"), QStringLiteral("/test/big?bytes=5000"));
        hostPort = f->site.hostPort(QStringLiteral("item"));
    } else {
        streaming = std::make_unique<StreamingPeer>(StreamingPeer::Mode(peer));
        QVERIFY(streaming->port() != 0);
        hostPort = QStringLiteral("127.0.0.1:") + QString::number(streaming->port());
        url = QStringLiteral("http://") + hostPort + QStringLiteral("/page");
    }

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, error);
    QCOMPARE(r.HttpStatus, 0);
    QVERIFY(r.body.isEmpty());
    QVERIFY(r.PageHTML.isEmpty());
    QCOMPARE(peer < 0 ? int(f->site.log().size()) : streaming->requests(), requests);
    // A logged line ending in " - " is completed with the host and port of whichever peer
    // answered.
    QCOMPARE(f->opLogLines(), QStringList{logged.endsWith(QLatin1String(" - ")) ? logged + hostPort : logged});
    // What the peer got onto the line stays within the cap and what the system's socket buffers hold:
    // the rest waited until the exchange hung up.
    if (streaming)
        QVERIFY2(streaming->bodyBytesSent() < cap + 32 * 1024 * 1024, QByteArray::number(streaming->bodyBytesSent()));
}

// Hostile answers: a page far larger than any item page, and one that trickles in (here it stops
// mid-body under an idle time-out longer than the deadline, as a byte every few seconds would keep
// it). Either fails the exchange at its limit, with a log line, and is not asked for again.
void TestHttpExchange::pageLimits_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    // The cap is inclusive: a page of exactly 20000 bytes passes and one byte more fails. The
    // stalling row holds for 30 s under a 60 s idle time-out, so only the 1-second exchange
    // deadline set in pageLimits can end it, and its log line gives that deadline in seconds.
    QTest::newRow("page at the cap") << 20000 << false << true << "0" << "";
    QTest::newRow("page over the cap") << 20001 << false << false << "12152" << "Http Request Failed - Page Larger Than 20000 Bytes - ";
    QTest::newRow("body past the deadline") << 5000 << true << false << "12002"
                                            << "Http Request Failed - No Complete Answer Within 1 Seconds - ";
}

void TestHttpExchange::pageLimits()
{
    QFETCH(int, bytes);
    QFETCH(bool, stall);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    // The limits come from the fixture's settings, written before the request is made. The long
    // idle time-out keeps it from ending the stall before the deadline does.
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("MaxPageBytes"), QStringLiteral("20000"));
    f->settings.setValue(QStringLiteral("Options"), QStringLiteral("ExchangeDeadlineSecs"), QStringLiteral("1"));
    f->exchange.setTimeoutMs(60000);
    f->exchange.setRetryDelayMs(50);
    if (stall)
        f->site.addKnob(Knob::fromJson({{"host", "item"}, {"path", "/test/big"}, {"stallAfter", 500}, {"stallMs", 30000}}));

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        f->at(QStringLiteral("item"), QStringLiteral("/test/big?bytes=")) + QString::number(bytes), QStringLiteral("GET"),
        QStringLiteral("bob"), 6));
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.InetError, error);
    // A failed exchange keeps no partial body.
    QCOMPARE(r.body.size(), ok ? bytes : 0);
    QCOMPARE(f->site.log().size(), 1);
    QCOMPARE(f->opLogLines(), logged.isEmpty() ? QStringList{} : QStringList{logged + f->site.hostPort(QStringLiteral("item"))});
}

// The knob delays only the first answer (times 1), by 3 s, well past the 400 ms time-out. So the
// first try fails, and the second, which sends the POST body again, is answered at once. The gap
// between the site's two arrivals is at least the 400 ms time-out plus 1.5 s of the pause. A try
// that succeeds in the end logs nothing.
void TestHttpExchange::retriesOnceAfterAPause()
{
    Knob slow;
    slow.host = QStringLiteral("item");
    slow.pathPrefix = "/test/echo";
    slow.delayMs = 3000;
    slow.times = 1;
    f->site.addKnob(slow);
    f->exchange.setTimeoutMs(400);

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("item"), QStringLiteral("/test/echo")),
                                                  QStringLiteral("POST"), QStringLiteral("bob"), 6, QStringLiteral("x=1")));
    QVERIFY(r.ok);
    QCOMPARE(r.HttpStatus, 200);
    const QList<Request> log = f->site.log();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].body, QByteArray("x=1"));
    // The second try leaves about two seconds after the first one gave up.
    const qint64 gapMs = (log[1].arrivalUs - log[0].arrivalUs) / 1000;
    QVERIFY2(gapMs >= 400 + 1500 && gapMs < 10000, qPrintable(QString::number(gapMs)));
    QVERIFY(f->opLogLines().isEmpty());
}

void TestHttpExchange::failsAfterTwoTries_data()
{
    QTest::addColumn<QJsonObject>("knob");
    QTest::addColumn<QString>("code");
    QTest::newRow("no answer in time") << QJsonObject{{"delayMs", 2000}} << QString::fromLatin1(InetErrors::Timeout);
    QTest::newRow("connection reset") << QJsonObject{{"drop", "reset"}} << QString::fromLatin1(InetErrors::ConnectionReset);
}

// The knob applies to every request to the bid host, so both tries fail in the same way, and one
// log line carries the code.
void TestHttpExchange::failsAfterTwoTries()
{
    QFETCH(QJsonObject, knob);
    QFETCH(QString, code);
    knob.insert("host", "bid");
    f->site.addKnob(Knob::fromJson(knob));
    f->exchange.setTimeoutMs(300);
    f->exchange.setRetryDelayMs(200);

    // No answer in time: the site sees exactly our two tries. After a reset the transport itself may
    // send the request once more inside a try.
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")),
                                                  QStringLiteral("POST"), QStringLiteral("bob"), 6, QStringLiteral("x=1")));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, code);
    QCOMPARE(r.HttpStatus, 0);
    // A condition that never holds makes this a plain 500 ms pause, so a late resend by the
    // transport reaches the site before the count.
    QCoro::waitFor(waitUntil(500, [] { return false; }));
    const int tries = int(f->site.requests(QStringLiteral("bid")).size());
    if (code == QLatin1String(InetErrors::Timeout))
        QCOMPARE(tries, 2);
    else
        QVERIFY(tries >= 2);
    QCOMPARE(f->opLogLines(), QStringList{QStringLiteral("Http Send Request Failed - ") + code});
}

// A name under ".invalid" never resolves. The exchange fails at once with 12007 and makes no
// second try; with the 5 s retry delay a second try would push the elapsed time past the 4.5 s
// bound. A refused connection, by contrast, is tried again. Only the last log line is checked for
// it, because the first case's line comes before it.
void TestHttpExchange::noConnectionIsNotRetried()
{
    f->exchange.setRetryDelayMs(5000);
    QElapsedTimer t;
    t.start();
    HttpResult r = QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("http://no-such-host.invalid/ws/eBayISAPI.dll?SignIn"),
                                            QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, QStringLiteral("12007"));
    QVERIFY2(t.elapsed() < 4500, "waited for a second try");
    QCOMPARE(f->opLogLines(), QStringList{QStringLiteral("Http Send Request Failed - No Internet Connection")});

    // A closed port is a refused connection, which is tried again.
    QTcpServer probe;
    // Listening and then closing yields a local port on which nothing listens for now.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    f->exchange.setRetryDelayMs(300);
    r = QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("http://127.0.0.1:%1/x").arg(closed), QStringLiteral("GET"),
                                 QStringLiteral("bob"), 6));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, QString::fromLatin1(InetErrors::CannotConnect));
    QCOMPARE(f->opLogLines().constLast(), QStringLiteral("Http Send Request Failed - 12029"));
}

// An address with a host but no path, and one with a path but no host, both fail with "Bad Host
// Name in URL.". A scheme in capitals fails with InvalidUrl, logged as "Can't Connect to URL -
// 12005". An empty member ID is passed, and none of the three reaches the site.
void TestHttpExchange::badAddresses()
{
    HttpResult r = QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("http://hostonly"), QStringLiteral("GET"), {}, 6));
    QVERIFY(!r.ok);
    QCOMPARE(r.url, QStringLiteral("hostonly"));
    r = QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("/path/only"), QStringLiteral("GET"), {}, 6));
    QVERIFY(!r.ok);
    // A scheme in capitals is not a scheme: "HTTP:" is taken as the host.
    r = QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("HTTP://") + f->site.hostPort(QStringLiteral("item")) + QStringLiteral("/x"),
                                 QStringLiteral("GET"), {}, 6));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, QString::fromLatin1(InetErrors::InvalidUrl));
    QCOMPARE(f->opLogLines(), (QStringList{QStringLiteral("Bad Host Name in URL."), QStringLiteral("Bad Host Name in URL."),
                                           QStringLiteral("Can't Connect to URL - 12005")}));
    QVERIFY(f->site.log().isEmpty());
}

// Each step GETs "/test/cookies/<answer>" on the signin host and then checks both of the member's
// sections as entries. The steps build on one another, so each expected pair is the jar after all
// the steps before it.
void TestHttpExchange::cookieJarAfterEachAnswer()
{
    using Entries = QList<QPair<QString, QString>>;
    struct Step
    {
        const char *answer;
        Entries persistent;
        Entries session;
    };
    const Entries p1{{"nonsession", "PERS1"}};
    const Entries s1{{"sess", "SESS1"}};
    const Entries p2{{"nonsession", "PERS1"}, {"sru", "SRU1"}};
    const Entries p3{{"sru", "SRU1"}};
    const Entries s3{{"sess", "SESS1"}, {"token", "a=b==c"}, {"dup", "second"}};
    const Step steps[] = {
        {"persistent", p1, {}},  // with an expiry date
        {"session", p1, s1},     // without one
        {"sru", p2, s1},         //
        {"expired-sru", p2, s1}, // an expired "sru" leaves the stored one alone
        {"expired", p3, s1},     // any other expired cookie is taken out
        {"equals", p3, {{"sess", "SESS1"}, {"token", "a=b==c"}}}, // the value keeps its "="
        {"twice", p3, s3},       // two lines of one name in one answer: the later wins
        {"noequals", p3, s3},    // no "=": not a cookie
    };
    // The jar file appears only with the first answer that sets a cookie.
    const QString jarPath = f->jar.path();
    QVERIFY(!QFile::exists(jarPath));
    for (const Step &s : steps) {
        const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
            f->at(QStringLiteral("signin"), QStringLiteral("/test/cookies/") + QLatin1String(s.answer)),
            QStringLiteral("GET"), QStringLiteral("bob"), 6));
        QVERIFY(r.ok);
        QCOMPARE(f->jar.entries(QStringLiteral("bob Persistent")), s.persistent);
        QCOMPARE(f->jar.entries(QStringLiteral("bob Session")), s.session);
    }
    // Not masked here: the User flags show up because the test runs as the file's owner. Group and
    // other get nothing.
    QCOMPARE(QFile::permissions(jarPath), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                              | QFileDevice::WriteUser);

    // Persistent first, then Session, on the next request of the member, to any of the site's hosts.
    QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")), QStringLiteral("GET"),
                             QStringLiteral("bob"), 6));
    QCOMPARE(f->site.log().constLast().header("Cookie"), QByteArray("sru=SRU1; sess=SESS1; token=a=b==c; dup=second"));
    // Another member has no cookies: no Cookie header at all.
    QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")), QStringLiteral("GET"),
                             QStringLiteral("amy"), 6));
    QVERIFY(!f->site.log().constLast().hasHeader("Cookie"));
}

void TestHttpExchange::cookiesOnlyForSiteHosts()
{
    // The head passed has no status line, so Set-Cookie lines are picked out on their own.
    f->jar.Save_Cookies(QStringLiteral("Set-Cookie: sess=S\r\n"), QStringLiteral("bob"));
    // The "update" port is no host of the site: it neither gets the member's cookies nor sets any.
    QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("update"), QStringLiteral("/test/cookies/persistent")),
                             QStringLiteral("GET"), QStringLiteral("bob"), 6));
    // The "update" host got no Cookie header, and the cookie it set was not stored.
    QVERIFY(!f->site.log().constLast().hasHeader("Cookie"));
    QVERIFY(f->jar.entries(QStringLiteral("bob Persistent")).isEmpty());

    // Nor does a site answer's redirect carry them there.
    const QByteArray away = QUrl::toPercentEncoding(f->at(QStringLiteral("update"), QStringLiteral("/test/echo")));
    // The item host redirects to the foreign host, and the redirect is followed.
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        f->at(QStringLiteral("item"), QStringLiteral("/test/redirect?to=")) + QString::fromLatin1(away),
        QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QCOMPARE(r.HttpStatus, 200);
    const QList<Request> log = f->site.log();
    // The second-to-last request is the item host's, which carried the stored cookie; the followed
    // request to the foreign host carried none.
    QCOMPARE(log[log.size() - 2].header("Cookie"), QByteArray("sess=S"));
    QCOMPARE(log.constLast().host, QStringLiteral("update"));
    QVERIFY(!log.constLast().hasHeader("Cookie"));
}

// A hostile answer: a Set-Cookie value with a bare CR followed by text shaped like a header. That
// cookie is not kept, so it never goes back in a Cookie header; the answer's other cookie is.
void TestHttpExchange::cookieWithBareCrRefused()
{
    // The query asks the site to set two cookies: one whose value holds a bare CR and text shaped
    // like a header, and "ok=1".
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        f->at(QStringLiteral("signin"), QStringLiteral("/test/setcookie?c=sid%3D1%0DInjected%3A+x&c=ok%3D1")),
        QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QVERIFY(r.ok);
    QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")), QStringLiteral("GET"),
                             QStringLiteral("bob"), 6));
    QCOMPARE(f->site.log().constLast().header("Cookie"), QByteArray("ok=1"));
}

// The knob stalls "/test/big" for 1.5 s partway through its 20000 bytes, so a cancel at 300 ms
// lands mid-body. A Download-group exchange ends ok but cancelled, with status 200 and no page.
// The same cancel leaves an exchange in the default group running to its full 20000 bytes. Setting
// CancelDownload while UpdatingItems is set also cancels a Download exchange, and afterwards no
// exchange is left running.
void TestHttpExchange::cancelStopsOnlyItsGroup()
{
    Knob stall;
    stall.host = QStringLiteral("item");
    stall.pathPrefix = "/test/big";
    stall.stallAfter = 1000;
    stall.stallMs = 1500;
    f->site.addKnob(stall);
    const QString url = f->at(QStringLiteral("item"), QStringLiteral("/test/big?bytes=20000"));

    // A refresh's page: the cancel stops it mid-body; the answer still counts, with no page.
    QTimer::singleShot(300, &f->exchange, [&] { f->exchange.cancel(CancelGroup::Download); });
    HttpResult r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6, {}, CancelGroup::Download));
    QVERIFY(r.ok);
    QVERIFY(r.cancelled);
    QCOMPARE(r.HttpStatus, 200);
    QCOMPARE(r.PageHTML, QString());

    // A bid exchange goes on through the same cancel.
    QTimer::singleShot(300, &f->exchange, [&] { f->exchange.cancel(CancelGroup::Download); });
    r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QVERIFY(r.ok);
    QVERIFY(!r.cancelled);
    QCOMPARE(r.body.size(), 20000);

    // The user's cancel of a running refresh works through the shared flags too.
    f->state.UpdatingItems = true;
    QTimer::singleShot(300, &f->exchange, [&] { f->state.CancelDownload = true; });
    r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6, {}, CancelGroup::Download));
    QVERIFY(r.ok);
    QVERIFY(r.cancelled);
    QCOMPARE(r.PageHTML, QString());
    QCOMPARE(f->exchange.running(), 0);
}

// The cancel comes at 200 ms, before the 3 s delayed head. This exchange fails, unlike a cancel
// mid-body, with the Cancelled code and no second try.
void TestHttpExchange::cancelBeforeTheAnswer()
{
    f->site.addKnob(Knob::fromJson({{"host", "item"}, {"delayMs", 3000}}));
    QTimer::singleShot(200, &f->exchange, [&] { f->exchange.cancel(CancelGroup::Download); });
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("item"), QStringLiteral("/test/echo")),
                                                  QStringLiteral("GET"), QStringLiteral("bob"), 6, {},
                                                  CancelGroup::Download));
    QVERIFY(!r.ok);
    QVERIFY(r.cancelled);
    QCOMPARE(r.InetError, QString::fromLatin1(InetErrors::Cancelled));
    QCOMPARE(f->site.log().size(), 1); // no second try after a cancel
}

void TestHttpExchange::charsetDecoding_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("text");
    // Without a charset the bytes are read as Windows-1252, and an iso-8859-1 label is read the
    // same way. A meta charset in the page counts when the header names none, and an unknown
    // charset falls back as well.
    QTest::newRow("none: Windows-1252") << "text/html" << QByteArray("80e99d") << QString::fromUtf8("€é\u009d");
    QTest::newRow("no header at all") << "" << QByteArray("80") << QString::fromUtf8("€");
    QTest::newRow("utf-8") << "text/html; charset=UTF-8" << QByteArray("c3a9e282ac") << QString::fromUtf8("é€");
    QTest::newRow("iso-8859-1 as the browsers read it") << "text/html; charset=iso-8859-1" << QByteArray("e980")
                                                        << QString::fromUtf8("é€");
    QTest::newRow("big5") << "text/html; charset=big5" << QByteArray("a4a4a4e5") << QString::fromUtf8("中文");
    QTest::newRow("meta") << "text/html" << QByteArray("3c6d65746120636861727365743d227574662d38223ec3a9")
                          << QString::fromUtf8("<meta charset=\"utf-8\">é");
    QTest::newRow("unknown charset") << "text/html; charset=x-nonsense" << QByteArray("e9") << QString::fromUtf8("é");
}

// The site's "/test/body" answers with the given Content-Type, or with none when it is empty, and
// with a body made from the hex. With BytesOnly the result keeps the raw bytes and Content-Type
// and leaves PageHTML empty, and PageCharset::decode then gives the same text.
void TestHttpExchange::charsetDecoding()
{
    QFETCH(QString, contentType);
    QFETCH(QByteArray, hex);
    QFETCH(QString, text);
    const QString url = f->at(QStringLiteral("item"), QStringLiteral("/test/body?ct="))
                        + QString::fromLatin1(QUrl::toPercentEncoding(contentType)) + QStringLiteral("&hex=")
                        + QString::fromLatin1(hex);
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QCOMPARE(r.body, QByteArray::fromHex(hex));
    QCOMPARE(r.PageHTML, text);

    // Its bytes and Content-Type only, for a caller that decodes them elsewhere: they decode the same.
    const int bytesOnly = HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::BytesOnly;
    const HttpResult bytes = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), bytesOnly));
    QCOMPARE(bytes.body, QByteArray::fromHex(hex));
    QCOMPARE(bytes.contentType, contentType.toLatin1());
    QVERIFY(bytes.PageHTML.isEmpty());
    QCOMPARE(PageCharset::decode(bytes.body, bytes.contentType), text);
}

// The outer request is held 600 ms. At 100 ms a timer starts a second waitFor inside the outer
// wait's event loop. Each gets its own status and page, 200 and the echo for the inner one and 404
// for the outer, so neither result overwrites the other.
void TestHttpExchange::nestedExchangesKeepTheirOwnResults()
{
    f->site.addKnob(Knob::fromJson({{"host", "item"}, {"path", "/test/status"}, {"delayMs", 600}}));
    HttpResult inner;
    QTimer::singleShot(100, &f->exchange, [&] {
        inner = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("bid"), QStringLiteral("/test/echo?inner")),
                                         QStringLiteral("GET"), QStringLiteral("bob"), 6));
    });
    const HttpResult outer = QCoro::waitFor(f->exchange.Http_Request(f->at(QStringLiteral("item"), QStringLiteral("/test/status?code=404")),
                                                      QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QCOMPARE(outer.HttpStatus, 404);
    QVERIFY(outer.PageHTML.contains(QStringLiteral("Status 404")));
    QCOMPARE(inner.HttpStatus, 200);
    QVERIFY(inner.PageHTML.startsWith(QStringLiteral("GET /test/echo?inner ")));
}

// Logging needs both DebugMode and the Debug HTTP setting. The exchange writes only when the Debug
// folder already exists and does not create it.
void TestHttpExchange::httpLogMasksSecrets()
{
    const QString log = f->paths.data(QStringLiteral("Debug/HttpLog.txt"));
    f->state.DebugMode = true;
    f->settings.setValue(QStringLiteral("Debug"), QStringLiteral("HTTP"), QStringLiteral("True"));
    const QString url = f->at(QStringLiteral("signin"), QStringLiteral("/test/cookies/persistent?SignIn&pass=s3cret&x=1"));

    // Without the Debug folder there is no log, and the exchange works all the same.
    QVERIFY(QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6)).ok);
    QVERIFY(!QFile::exists(log));

    QVERIFY(QDir().mkpath(f->paths.data(QStringLiteral("Debug"))));
    // The first GET stored the persistent "nonsession" cookie, so this POST sends it. That is
    // where the masked Cookie line in the record comes from.
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("POST"), QStringLiteral("bob"), 6,
                                                  QStringLiteral("&pass=s3cret")));
    QVERIFY(r.ok);
    QVERIFY(r.RawHeaders.contains(QStringLiteral("\r\nSet-Cookie: nonsession=PERS1; Expires=")));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    const QString masked = HttpLog::maskCookies(r.RawHeaders);
    QVERIFY(masked.contains(QStringLiteral("\r\nSet-Cookie: nonsession=********; Expires=Sun, 17-Jan-2038")));
    // A record is a begin line (address with the password starred, method, member), the status,
    // the redirect address, the answer's head with cookie values starred, the Cookie header sent,
    // starred, and an end line.
    const QByteArray expected =
        ("\r\nHttp Begin - " + f->site.url(QStringLiteral("signin"))
         + "/test/cookies/persistent?SignIn&pass=********&x=1 - POST - bob\r\n\r\n"
           "\r\nStatus Code = 200\r\nReDirect URL = \r\n"
         + masked + "Cookie: nonsession=********\r\n\r\n\r\nHttp End - bob\r\n\r\n")
            .toLatin1();
    QCOMPARE(all, expected);
    QVERIFY(!all.contains("s3cret"));
    QVERIFY(!all.contains("PERS1"));

    // An exchange without an answer writes the begin lines only.
    QVERIFY(!QCoro::waitFor(f->exchange.Http_Request(QStringLiteral("http://hostonly"), QStringLiteral("GET"), QStringLiteral("bob"), 6)).ok);
    // Only what this exchange appended is read, from the old end of the file on.
    file.seek(all.size());
    QCOMPARE(file.readAll(), QByteArray("\r\nHttp Begin - http://hostonly - GET - bob\r\n\r\n"));

    // With "Http Logging" off nothing is written.
    f->settings.setValue(QStringLiteral("Debug"), QStringLiteral("HTTP"), QStringLiteral("False"));
    // With HTTP logging off nothing is written, although DebugMode is still set.
    const qint64 size = QFileInfo(log).size();
    QCoro::waitFor(f->exchange.Http_Request(url, QStringLiteral("GET"), QStringLiteral("bob"), 6));
    QCOMPARE(QFileInfo(log).size(), size);
}


void TestHttpExchange::formSentOnceNeverTwice_data()
{
    QTest::addColumn<QJsonObject>("knob");
    QTest::addColumn<QString>("code");
    // Three ways a form may have reached the site without an answer. A close without any answer is
    // reported with the same code as a reset.
    QTest::newRow("no answer in time") << QJsonObject{{"delayMs", 2000}} << QString::fromLatin1(InetErrors::Timeout);
    QTest::newRow("connection reset") << QJsonObject{{"drop", "reset"}} << QString::fromLatin1(InetErrors::ConnectionReset);
    QTest::newRow("closed without answer") << QJsonObject{{"drop", "close"}}
                                           << QString::fromLatin1(InetErrors::ConnectionReset);
}

// A form that may have reached the site is never sent again, neither by a second try nor by the
// transport on a fresh connection.
void TestHttpExchange::formSentOnceNeverTwice()
{
    QFETCH(QJsonObject, knob);
    QFETCH(QString, code);
    knob.insert("host", "bid");
    f->site.addKnob(Knob::fromJson(knob));
    // With SendOnce the site holds exactly one request, even after a pause long enough for a late
    // resend, and the log line is the same as for any failed send.
    f->exchange.setTimeoutMs(300);
    f->exchange.setRetryDelayMs(100);

    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        f->at(QStringLiteral("bid"), QStringLiteral("/test/echo")), QStringLiteral("POST"), QStringLiteral("bob"),
        HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::SendOnce, QStringLiteral("x=1")));
    QVERIFY(!r.ok);
    QCOMPARE(r.InetError, code);
    QCoro::waitFor(pauseMs(400));
    QCOMPARE(f->site.requests(QStringLiteral("bid")).size(), 1);
    QCOMPARE(f->opLogLines(), QStringList{QStringLiteral("Http Send Request Failed - ") + code});
}

// The connection opened ahead carries the form, with the same headers as every other request.
void TestHttpExchange::formSentOnceOnPreparedLine()
{
    // The cookie is stored before the line is opened, so it must still go with the form sent on
    // that line.
    f->jar.Save_Cookies(QStringLiteral("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\n"), QStringLiteral("bob"));
    const QString url = f->at(QStringLiteral("bid"), QStringLiteral("/test/echo?x=1"));
    // The connection to the bid host is opened ahead, and the 100 ms pause lets it come up before
    // the form is sent.
    f->exchange.prepareSendOnce(url);
    QCoro::waitFor(pauseMs(100));
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        url, QStringLiteral("POST"), QStringLiteral("bob"),
        HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::SendOnce, QStringLiteral("a=1&b=%26")));
    QVERIFY(r.ok);
    QCOMPARE(r.HttpStatus, 200);
    QVERIFY(r.RawHeaders.startsWith(QLatin1String("HTTP/1.1 200")));
    const Request got = f->site.log().constLast();
    QCOMPARE(got.target, QByteArray("/test/echo?x=1"));
    QCOMPARE(got.body, QByteArray("a=1&b=%26"));
    QCOMPARE(got.headerValues("Cookie"), QList<QByteArray>{"s=1"});
    QCOMPARE(got.header("User-Agent"), QByteArray("Mozilla/4.0"));
    // The Host header carries host and port, as on any other request.
    QCOMPARE(got.header("Host"), f->site.hostPort(QStringLiteral("bid")).toLatin1());
}

void TestHttpExchange::formSentOnceReadsEveryFraming_data()
{
    QTest::addColumn<QList<QByteArray>>("parts"); // written one after another, a little apart
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    // Rows cover a declared length, chunks split mid-chunk with a chunk extension, a body that
    // runs to the close, a 100 Continue before the real answer, and a head split mid-line. Each is
    // written in parts 30 ms apart, and the connection closes after the last part.
    QTest::newRow("declared length") << QList<QByteArray>{ok + "Content-Length: 5\r\n\r\nhello"} << 200 << QByteArray("hello");
    QTest::newRow("chunked, split mid-chunk")
        << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel", "\r\n2\r\nlo\r\n0\r\n\r\n"} << 200
        << QByteArray("hello");
    QTest::newRow("up to the close") << QList<QByteArray>{ok + "Connection: close\r\n\r\nhel", "lo"} << 200
                                     << QByteArray("hello");
    QTest::newRow("interim answer first")
        << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", ok + "Content-Length: 2\r\n\r\nok"} << 200 << QByteArray("ok");
    QTest::newRow("head split") << QList<QByteArray>{"HTTP/1.1 404 Not", " Found\r\nContent-Length: 1\r\n\r\nx"} << 404
                                << QByteArray("x");
    // The form has gone: an answer whose line goes before its declared end is still the site's word
    // (a page asked for is not: see bodyNeverComplete).
    QTest::newRow("declared length, closed early")
        << QList<QByteArray>{ok + "Content-Length: 50\r\n\r\nhel"} << 200 << QByteArray("hel");
}

// Answers as web servers frame them, read from the form's own connection.
void TestHttpExchange::formSentOnceReadsEveryFraming()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server answers only once the head and the body "x=1" are in. peek leaves the bytes in
    // the socket, so each readyRead checks everything received so far.
    connect(&server, &QTcpServer::newConnection, &server, [&server, parts] {
        QTcpSocket *s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s, parts] {
            if (!s->peek(1 << 16).contains("\r\n\r\nx=1"))
                return;
            for (int i = 0; i < parts.size(); ++i)
                QTimer::singleShot(30 * i, s, [s, part = parts[i], last = i == parts.size() - 1] {
                    s->write(part);
                    if (last)
                        s->disconnectFromHost();
                });
        });
    });
    // The redirect-following flag is not set; ReadBody and SendOnce are enough to read the answer
    // on the form's own connection.
    const HttpResult r = QCoro::waitFor(f->exchange.Http_Request(
        QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort()) + QStringLiteral("/bid"),
        QStringLiteral("POST"), QStringLiteral("bob"), HttpFlags::ReadBody | HttpFlags::SendOnce, QStringLiteral("x=1")));
    QVERIFY(r.ok);
    QCOMPARE(r.HttpStatus, status);
    QCOMPARE(r.body, body);
}

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"

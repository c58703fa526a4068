/*
 * Drives SignIn against a simulated site: each test builds a fresh Fixture in init, with member
 * bob and his password stored, then awaits a SignIn_User or Adult_SignIn coroutine with
 * QCoro::waitFor. The site records every request it gets, and SiteProfile collects the
 * operation-log lines, the status and feedback texts and any clipboard writes sent through the
 * port, so each test checks the outcome against the requests that went out and against what the
 * user was told. Commands to the site and knobs change how it answers before a sign-in starts.
 * SignIn reads the member's password from the same AppState, which storePassword changes and the
 * keyring cache may still be filling.
 */
#include "support/SiteProfile.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "common/UrlEncode.h"
#include "common/WindowPort.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SignInPage.h"
#include "net/SiteHosts.h"
#include "sandbox/Members.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using sandbox::Members;
using sandbox::Request;
using sandbox::Site;
using Outcome = SignInResult::Outcome;

namespace {
// A program home in a temporary folder whose site hosts are the simulated site's ports, with the
// member "bob" known to the site and his password stored.
struct Fixture : SiteProfile<ManualClock>
{
    // Declared after the inherited state, exchange and port it takes by reference, so those
    // already exist when it is built.
    SignIn signIn{state, exchange, port};
    Members &members = Members::of(site);

    // Holds '&', '=', '%' and a blank, all of which must be URL-encoded in a form body. The tests
    // compare against URL_Encode of it and look for it in logs.
    static QString password() { return QStringLiteral("Secr3t&Pa ss=%"); }

    // Starts the manual clock at a fixed moment, which fixes the timestamps that the clipboard
    // report in testReportOnTheClipboard repeats.
    Fixture()
        : SiteProfile(QDateTime(QDate(2005, 3, 12), QTime(18, 30, 15), Qt::UTC).toMSecsSinceEpoch())
    {
        // Keeps retries after a failed request to 50 ms, which keeps tests such as noAnswer quick.
        exchange.setRetryDelayMs(50);
        // Text that the port puts at the head of a problem report. testReportOnTheClipboard
        // expects the clipboard to begin with it.
        port.problem = QStringLiteral("PROBLEM REPORT\r\n");
        // The sign-in pages must be installed before start(), and the member can only be added to
        // a started site.
        sandbox::SignInPages::install(site);
        start();
        addMember(QStringLiteral("bob"), password());
    }

    // Sends one JSON command to the site and counts it as done only when the site answers with ok
    // true.
    void command(const QJsonObject &cmd) { QVERIFY(site.command(cmd).value(QLatin1String("ok")).toBool()); }

    // "METHOD host target" of each request the site saw.
    QStringList requestLines() const
    {
        // The host is the site's logical name, such as "signin", not an address, so the lists can
        // be compared without knowing ports.
        QStringList out;
        for (const Request &r : site.log())
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.host + QLatin1Char(' ')
                       + QString::fromLatin1(r.target));
        return out;
    }

    // A request of bob's after the sign-in, as the bid host would get it.
    Request nextRequest()
    {
        // Sends a GET for bob through the exchange, so the cookie jar adds whatever bob's session
        // holds, then returns what the site logged for it.
        QCoro::waitFor(exchange.Http_Request(site.url(QStringLiteral("bid")) + QStringLiteral("/test/echo"), QStringLiteral("GET"),
                              QStringLiteral("bob"), 6));
        return site.log().constLast();
    }
};

// The exact status texts and the refusal line that the tests look for.
const QString kSucceeded = QStringLiteral("eBay Sign In Succeeded....");
const QString kFailed = QStringLiteral("eBay Sign In Failed, Check Operation Log for Details.");
const QString kRefusal = QStringLiteral("Your sign in information is not valid");
} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void succeeds_data();
    void succeeds();
    void sessionCookiesReplaced();
    void refused_data();
    void refused();
    void answerWithoutRedirect_data();
    void answerWithoutRedirect();
    void unknownAnswerIsAFailure_data();
    void unknownAnswerIsAFailure();
    void sameHostForSignInAndMemberArea();
    void nothingSentWithoutMemberOrPassword_data();
    void nothingSentWithoutMemberOrPassword();
    void noAnswer();
    void busyFlagGivenBack_data();
    void busyFlagGivenBack();
    void testReportOnTheClipboard();
    void adultSignIn_data();
    void adultSignIn();
    void pageTitle_data();
    void pageTitle();
    void signInPageKnown_data();
    void signInPageKnown();
    void passwordNeverInAddressesOrLogs();
    void passwordAwaitedWhileTheKeyringAnswers_data();
    void passwordAwaitedWhileTheKeyringAnswers();

private:
    std::unique_ptr<Fixture> f;
};

// The last row asks for "BoB". The request body carries the ID as given, but the session is still
// counted under bob.
void TestSignIn::succeeds_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("logged");
    QTest::newRow("plain") << "bob" << "" << "eBay Sign In Initiated for bob - Sign In Succeeded";
    QTest::newRow("for a bid validation")
        << "bob" << "4512345678" << "eBay Sign In Initiated for bob - Item 4512345678 - Sign In Succeeded";
    QTest::newRow("member ID in other letter case") << "BoB" << "" << "eBay Sign In Initiated for BoB - Sign In Succeeded";
}

void TestSignIn::succeeds()
{
    QFETCH(QString, member);
    QFETCH(QString, item);
    QFETCH(QString, logged);

    // With no item given, the log line has no "Item" part, as the first row shows.
    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(member, item));
    QVERIFY(r.ok);
    QCOMPARE(r.outcome, Outcome::Succeeded);
    QCOMPARE(f->port.statuses, (QStringList{QStringLiteral("eBay Sign In Initiated for ") + member, kSucceeded}));
    // Every status text must also reach the feedback channel, in the same order.
    QCOMPARE(f->port.feedback, f->port.statuses);
    QCOMPARE(f->opLogLines(), QStringList{logged});
    QVERIFY(!f->state.Downloading);

    // The sign-in page, then the credentials in the body of a POST to the same address.
    QCOMPARE(f->requestLines(), (QStringList{QStringLiteral("GET signin /ws/eBayISAPI.dll?SignIn"),
                                             QStringLiteral("POST signin /ws/eBayISAPI.dll?SignIn")}));
    // The body's fields come in a fixed order, with userid as typed and the password URL-encoded.
    // A form-special character in the password left bare would break this comparison.
    QCOMPARE(f->site.log().at(1).body,
             QByteArray("&MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=1&ru=&pp=&pa1=&pa2=&pa3="
                        "&i1=-1&pageType=-1&userid=")
                 + member.toLatin1() + "&pass=" + URL_Encode(Fixture::password()).toLatin1());

    // The session lands in the member's jar and goes with his next request.
    QCOMPARE(f->members.sessionCount(QStringLiteral("bob")), 1);
    const Request next = f->nextRequest();
    QCOMPARE(f->members.memberForCookies(next), std::optional<QString>(QStringLiteral("bob")));
    QVERIFY(f->jar.cookieValue(member).contains(QLatin1String("s=")));
}

// Saves one session cookie, old=1, and one with an Expires date, keep=2, before the sign-in
// starts.
void TestSignIn::sessionCookiesReplaced()
{
    const QString headers = QStringLiteral("HTTP/1.1 200 OK\r\nSet-Cookie: old=1\r\n"
                                           "Set-Cookie: keep=2; Expires=Sun, 17-Jan-2038 19:14:07 GMT\r\n\r\n");
    f->jar.Save_Cookies(headers, QStringLiteral("bob"));

    QVERIFY(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).ok);
    // The old session is gone before the first request; the lasting cookies stay.
    QCOMPARE(f->site.log().at(0).headerValues("Cookie"), QList<QByteArray>{"keep=2"});
    // After the sign-in the session section holds only the site's new "s" cookie, while the
    // lasting section keeps keep and also the lasting cookie the sign-in brought in.
    QStringList session;
    for (const auto &e : f->jar.entries(CookieJar::sessionSection(QStringLiteral("bob"))))
        session.append(e.first);
    QCOMPARE(session, QStringList{QStringLiteral("s")});
    QStringList persistent;
    for (const auto &e : f->jar.entries(CookieJar::persistentSection(QStringLiteral("bob"))))
        persistent.append(e.first);
    QCOMPARE(persistent, (QStringList{QStringLiteral("keep"), QStringLiteral("nonsession")}));
}

// Two ways to be refused: a stored password the site rejects, and a site told to refuse the member
// whatever the password.
void TestSignIn::refused_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<bool>("siteRefuses");
    QTest::newRow("wrong password") << true << false;
    QTest::newRow("site refuses the member") << false << true;
}

void TestSignIn::refused()
{
    QFETCH(bool, wrongPassword);
    QFETCH(bool, siteRefuses);
    // storePassword replaces bob's stored password, so the right one is no longer sent.
    if (wrongPassword)
        f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));
    if (siteRefuses)
        f->command({{"cmd", "signin"}, {"refuse", true}});

    // Passing an item number adds the "Item 4512345678" part to the first log line.
    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"), QStringLiteral("4512345678")));
    QVERIFY(!r.ok);
    QCOMPARE(r.outcome, Outcome::Refused);
    QCOMPARE(f->opLogLines(), (QStringList{QStringLiteral("eBay Sign In Initiated for bob - Item 4512345678 - Sign In Failed"),
                                           QStringLiteral("eBay Sign In Failed - ReDirect to Sign In"), kRefusal}));
    QCOMPARE(f->port.status(), kFailed);
    QVERIFY(!f->port.statuses.contains(kSucceeded));
    // The refusal page is fetched from where the site sent the request.
    QCOMPARE(f->requestLines().size(), 3);
    QCOMPARE(f->requestLines().at(2), QStringLiteral("GET signin /ws/eBayISAPI.dll?SignIn&errmsg=8"));
    QVERIFY(f->jar.cookieValue(QStringLiteral("bob")).isEmpty());
    // Without the sign-in test flag no problem report is put on the clipboard.
    QVERIFY(f->port.clipboardWrites == 0);
    QVERIFY(!f->state.Downloading);
}

void TestSignIn::answerWithoutRedirect_data()
{
    QTest::addColumn<bool>("rightPassword");
    // A plain page with the right password counts as ok with outcome NoRedirect. The same kind of
    // answer with a wrong password is the sign-in page again and counts as Refused.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("logged");
    // A plain page is taken as signed in: the validation that follows checks the session.
    QTest::newRow("a plain page, no redirect")
        << true << true << int(Outcome::NoRedirect)
        << QStringList{QStringLiteral("eBay Sign In Initiated for bob - Sign In - No ReDirect")};
    QTest::newRow("the sign-in page again")
        << false << false << int(Outcome::Refused)
        << QStringList{QStringLiteral("eBay Sign In Initiated for bob - Sign In Failed"),
                       QStringLiteral("eBay Sign In Failed - ReDirect to Sign In"), kRefusal};
}

void TestSignIn::answerWithoutRedirect()
{
    QFETCH(bool, rightPassword);
    QFETCH(bool, ok);
    QFETCH(int, outcome);
    QFETCH(QStringList, logged);
    f->command({{"cmd", "signin"}, {"answer", "noredirect"}});
    if (!rightPassword)
        f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));

    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob")));
    QCOMPARE(r.ok, ok);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f->opLogLines(), logged);
    QCOMPARE(f->port.status(), ok ? QStringLiteral("eBay Sign In Initiated for bob") : kFailed);
    QVERIFY(!f->state.Downloading);
    // The page was judged from the answer itself: nothing fetched after it.
    QCOMPARE(f->site.log().size(), 2);
}

void TestSignIn::unknownAnswerIsAFailure_data()
{
    // ITEM stands for the item host's address, which differs from the sign-in host's only in its
    // port.
    QTest::addColumn<QString>("location"); // "" = no redirect at all; MEMBER stands for the member host
    QTest::addColumn<int>("status");       // status override of the credential answer (0: none)
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("logged");

    const QString unknown = QStringLiteral("eBay Sign In Initiated for bob - Sign In Failed - Unknown ReDirect to ");
    // Every redirect row ends as UnknownRedirect, and the logged address stops before the query.
    // In the first row the member host appears only in the query, so only the host part of the
    // address may decide.
    QTest::newRow("foreign host naming the member host")
        << "http://evil.example/ws/eBayISAPI.dll?MyeBay&from=http://MEMBER/" << 0 << int(Outcome::UnknownRedirect)
        << unknown + "http://evil.example/ws/eBayISAPI.dll";
    // The member host put in front of '@' is user information; the host is the one after it.
    QTest::newRow("member host as user information")
        << "http://MEMBER@evil.example/ws/eBayISAPI.dll?MyeBay" << 0 << int(Outcome::UnknownRedirect)
        << unknown + "http://evil.example/ws/eBayISAPI.dll";
    // A host name that merely starts like the local one must not pass for it.
    QTest::newRow("foreign host with the member host in its path")
        << "http://localhost.evil.example/MEMBER" << 0 << int(Outcome::UnknownRedirect)
        << unknown + "http://localhost.evil.example/MEMBER";
    QTest::newRow("same address, another port")
        << "ITEM/ws/eBayISAPI.dll?MyeBay" << 0 << int(Outcome::UnknownRedirect) << unknown + "ITEM/ws/eBayISAPI.dll";
    QTest::newRow("not a web address") << "mailto:bob@MEMBER" << 0 << int(Outcome::UnknownRedirect)
                                       << unknown + "mailto:bob@MEMBER";
    // A 302 that has no Location is logged as going to "an empty address".
    QTest::newRow("302 without a Location") << "" << 302 << int(Outcome::UnknownRedirect)
                                            << unknown + "an empty address";
    // A 500 with no redirect has outcome NoRedirect like a plain page but, unlike that page, is
    // not ok, so the status is judged before the missing redirect.
    QTest::newRow("server error") << "" << 500 << int(Outcome::NoRedirect)
                                  << "eBay Sign In Initiated for bob - Sign In - No ReDirect";
}

void TestSignIn::unknownAnswerIsAFailure()
{
    QFETCH(QString, location);
    QFETCH(int, status);
    QFETCH(int, outcome);
    QFETCH(QString, logged);
    const QString member = f->site.hostPort(QStringLiteral("member"));
    // Fills in the placeholders with the running site's real host and port before the site is told
    // what to answer.
    location.replace(QLatin1String("MEMBER"), member).replace(QLatin1String("ITEM"), f->site.url(QStringLiteral("item")));
    logged.replace(QLatin1String("MEMBER"), member).replace(QLatin1String("ITEM"), f->site.url(QStringLiteral("item")));
    if (location.isEmpty())
        f->command({{"cmd", "signin"}, {"answer", "noredirect"}});
    else
        f->command({{"cmd", "signin"}, {"answer", "location"}, {"location", location}});
    // A knob makes the sign-in host answer the POST with the row's status instead of its usual
    // answer.
    if (status) {
        sandbox::Knob knob;
        knob.host = QStringLiteral("signin");
        knob.method = "POST";
        knob.status = status;
        f->site.addKnob(knob);
    }

    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob")));
    QVERIFY(!r.ok);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f->opLogLines(), QStringList{logged});
    QCOMPARE(f->port.status(), kFailed);
    QVERIFY(!f->port.statuses.contains(kSucceeded));
    // No redirect of any kind is followed: only the GET and the POST were sent.
    QCOMPARE(f->site.log().size(), 2); // nothing followed
}

void TestSignIn::sameHostForSignInAndMemberArea()
{
    // With one host for both, the sign-in command in the address tells the refusal apart.
    f->setHost(SiteHosts::Member, f->site.url(QStringLiteral("signin")));
    f->command({{"cmd", "signin"}, {"answer", "location"},
                {"location", f->site.url(QStringLiteral("signin")) + QStringLiteral("/ws/eBayISAPI.dll?MyeBay")}});
    QCOMPARE(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).outcome, Outcome::Succeeded);

    f->command({{"cmd", "signin"}, {"answer", "redirect"}});
    f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));
    QCOMPARE(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).outcome, Outcome::Refused);
}

void TestSignIn::nothingSentWithoutMemberOrPassword_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logged");
    // No member and a member with no stored password both end before any request. The status and
    // log wording differ between the two rows.
    QTest::newRow("no member") << "" << int(Outcome::NoUser) << "eBay Sign In Error, No User Selected."
                               << "eBay Sign In Failed, No User Selected.";
    QTest::newRow("no stored password") << "alice" << int(Outcome::NoPassword) << "eBay Sign In Error, No User Password."
                                        << "eBay Sign In Error, No User Password.";
}

void TestSignIn::nothingSentWithoutMemberOrPassword()
{
    QFETCH(QString, member);
    QFETCH(int, outcome);
    QFETCH(QString, status);
    QFETCH(QString, logged);
    // Clears the busy flag first. The check of the site log below shows that nothing was sent at
    // all.
    f->state.Downloading = false;
    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(member));
    QVERIFY(!r.ok);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f->port.statuses, QStringList{status});
    QCOMPARE(f->opLogLines(), QStringList{logged});
    QVERIFY(f->site.log().isEmpty());
}

void TestSignIn::noAnswer()
{
    // Listening and then closing gives a local port that was just free and now takes no
    // connections, so the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    f->setHost(SiteHosts::SignIn, QStringLiteral("http://127.0.0.1:") + QString::number(port));
    f->state.Downloading = true;

    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob")));
    QVERIFY(!r.ok);
    QCOMPARE(r.outcome, Outcome::NoAnswer);
    // The Internet error must name a real error, not be empty or "0".
    QVERIFY(!r.InetError.isEmpty());
    QVERIFY(r.InetError != QLatin1String("0"));
    // On a failure with no answer the busy flag is left as the caller set it, here true.
    QVERIFY(f->state.Downloading);
    QVERIFY(f->opLogLines().constLast().startsWith(QLatin1String("Http Send Request Failed - ")));
}

void TestSignIn::busyFlagGivenBack_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("idle, signed in") << false << true;
    QTest::newRow("idle, refused") << false << false;
    QTest::newRow("inside an add, signed in") << true << true;
    QTest::newRow("inside an add, refused") << true << false;
}

void TestSignIn::busyFlagGivenBack()
{
    QFETCH(bool, before);
    QFETCH(bool, rightPassword);
    if (!rightPassword)
        f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));
    // Records the busy flag as each request reaches the site. It must be true for each one: two
    // requests when signed in, three when the refusal page is also fetched.
    QList<bool> during;
    connect(&f->site, &Site::requestArrived, this, [&] { during.append(f->state.Downloading); });
    f->state.Downloading = before;

    QCOMPARE(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).ok, rightPassword);
    QCOMPARE(during, QList<bool>(rightPassword ? 2 : 3, true));
    QCOMPARE(f->state.Downloading, before);
}

void TestSignIn::testReportOnTheClipboard()
{
    // In sign-in test mode the log says "Sign In Test Initiated". Only a failed attempt puts a
    // report on the clipboard.
    f->state.SignInTest = true;
    QVERIFY(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"), QStringLiteral("4512345678"))).ok);
    QCOMPARE(f->opLogLines(), QStringList{QStringLiteral("eBay Sign In Test Initiated for bob - Sign In Succeeded")});
    QVERIFY(f->port.clipboardWrites == 0);

    f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));
    QVERIFY(!QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).ok);
    // The first log line belongs to the successful sign-in, so the failed attempt's first line is
    // the second one.
    QCOMPARE(f->opLogLines().mid(1, 1), QStringList{QStringLiteral("eBay Sign In Test Initiated for bob - Sign In Failed")});

    // The report repeats each log line with its time, taken from the manual clock in local time
    // and in the operation log's own date format.
    const QString when = OpLog::generalDateTime(f->clock.now().toLocalTime());
    const QString head = QStringLiteral("PROBLEM REPORT\r\n") + QStringLiteral("eBay Sign In Initiated for bob\r\n") + when
                         + QStringLiteral(" - eBay Sign In Failed - ReDirect to Sign In\r\n") + when
                         + QStringLiteral(" - Your sign in information is not valid\r\n")
                         + QStringLiteral("\r\n\r\n\r\n----------Error Page (Text Only) Follows----------\r\n\r\n");
    const QString tail = QStringLiteral("\r\n\r\n----------End Error Page - End Information----------");
    QVERIFY2(f->port.clipboard.startsWith(head), qPrintable(f->port.clipboard));
    QVERIFY(f->port.clipboard.endsWith(tail));
    // Cuts the error page text from between the fixed head and tail of the report.
    const QString page = f->port.clipboard.mid(head.size(), f->port.clipboard.size() - head.size() - tail.size());
    QVERIFY(page.contains(QLatin1String("Your sign in information is not valid.")));
    QVERIFY(!page.contains(QLatin1Char('<'))); // the page's text, not its markup
}

void TestSignIn::adultSignIn_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QStringList>("hosts"); // logical host of each request, in order

    // On success the flow is the sign-in GET, the credential POST, the redirect followed to the
    // adult host, then the AdultSignIn POST back on the sign-in host.
    const QStringList four{QStringLiteral("signin"), QStringLiteral("signin"), QStringLiteral("adult"),
                           QStringLiteral("signin")};
    QTest::newRow("verified") << "redirect" << true << true << four;
    // When refused, the third request goes to the refusal page on the sign-in host instead of to
    // the adult host.
    QTest::newRow("refused") << "redirect" << false << false
                             << QStringList{QStringLiteral("signin"), QStringLiteral("signin"), QStringLiteral("signin"),
                                            QStringLiteral("signin")};
    // Without a 302 nothing is followed, so only three requests are sent, and the adult step still
    // counts as verified.
    QTest::newRow("no 302, no third request")
        << "noredirect" << true << true
        << QStringList{QStringLiteral("signin"), QStringLiteral("signin"), QStringLiteral("signin")};
}

void TestSignIn::adultSignIn()
{
    QFETCH(QString, answer);
    QFETCH(bool, rightPassword);
    QFETCH(bool, verified);
    QFETCH(QStringList, hosts);
    f->command({{"cmd", "signin"}, {"answer", answer}});
    if (!rightPassword)
        f->storePassword(QStringLiteral("bob"), QStringLiteral("guess"));
    // The busy flag is set before the call and must still be set after it, whatever the outcome.
    f->state.Downloading = true;

    QCOMPARE(QCoro::waitFor(f->signIn.Adult_SignIn(QStringLiteral("bob"))), verified);
    QVERIFY(f->state.Downloading); // the caller's flag is left alone

    QStringList seen;
    for (const Request &r : f->site.log())
        seen.append(r.host);
    QCOMPARE(seen, hosts);

    const QString adult = f->site.hostPort(QStringLiteral("adult"));
    const QList<Request> log = f->site.log();
    QCOMPARE(log.at(0).method, QByteArray("GET"));
    // The return address to the adult host is carried URL-encoded in the ru parameter, with the
    // {_pass_} placeholder in it and not the password itself.
    QCOMPARE(QString::fromLatin1(log.at(0).target),
             QStringLiteral("/ws/eBayISAPI.dll?SignIn&UsingSSL=0&pUserId=&ru=http%3A%2F%2F") + adult
                 + QStringLiteral("%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D%7B_pass_%7D%26userid%3D"
                                  "&pp=pass&co_partnerid=2&pageType=94&i1=0"));
    QCOMPARE(log.at(1).method, QByteArray("POST"));
    QCOMPARE(log.at(1).target, QByteArray("/ws/eBayISAPI.dll?co_partnerid=2&siteid=0&UsingSSL=1"));
    const QString returnAddress = QStringLiteral("http://") + adult
                                  + QStringLiteral("/aw-cgi/eBayISAPI.dll?AdultLoginShow&t=1&pass={_pass_}&userid=");
    const QString password = rightPassword ? Fixture::password() : QStringLiteral("guess");
    // The body carries the return address URL-encoded again, then the fields in a fixed order,
    // with the password URL-encoded only after "pass=".
    QCOMPARE(QString::fromLatin1(log.at(1).body),
             QStringLiteral("&MfcISAPICommand=SignInWelcome&siteid=0&co_partnerId=2&UsingSSL=1&ru=")
                 + URL_Encode(returnAddress)
                 + QStringLiteral("&pp=pass&pa1=&pa2=&pa3=&i1=0&pageType=94&userid=bob&pass=") + URL_Encode(password));
    const Request last = log.constLast();
    QCOMPARE(last.method, QByteArray("POST"));
    QCOMPARE(last.target, QByteArray("/ws/eBayISAPI.dll?MfcISAPICommand=AdultSignIn&ru=&Submit=Submit"));
    QCOMPARE(last.body, QByteArray("MfcISAPICommand=AdultSignIn&ru=&Submit=Submit"));

    QCOMPARE(f->opLogLines(), (QStringList{QStringLiteral("Adult Signin Initiated for bob"),
                                           verified ? QStringLiteral("Adult Signin Succeeded")
                                                    : QStringLiteral("Adult Signin Failed")}));
    QCOMPARE(f->port.statuses, (QStringList{QStringLiteral("Adult Signin Initiated...."),
                                             verified ? QStringLiteral("Adult Signin Succeeded....")
                                                      : QStringLiteral("Adult Signin Failed....")}));
    // The site marks bob's session as adult only when the adult step was verified.
    QCOMPARE(f->members.adultForCookies(f->nextRequest()), verified);
}

void TestSignIn::pageTitle_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("pos");
    // pos is the index just after the opening tag: "<html><head><title>" is 6+6+7 = 19 characters,
    // and "<HTML><TITLE>" is 13.
    QTest::newRow("plain") << "<html><head><title>Sign In</title></head>" << "Sign In" << 19;
    QTest::newRow("capitals, blanks around") << "<HTML><TITLE>  Adult Login \t</TITLE>" << "Adult Login" << 13;
    QTest::newRow("line breaks around") << "<title>\r\n Sign In\r\n</title>" << "Sign In" << 7;
    QTest::newRow("first title counts") << "<title>A</title><title>B</title>" << "A" << 7;
    // Without a closing tag, without an opening tag, or with attributes in the opening tag, no
    // title is found and the position reads -1.
    QTest::newRow("no end mark") << "<title>Sign In</head><body>x</body>" << "" << -1;
    QTest::newRow("no start mark") << "<head>Sign In</title>" << "" << -1;
    QTest::newRow("title with attributes") << "<title lang=\"en\">Sign In</title>" << "" << -1;
    QTest::newRow("empty page") << "" << "" << -1;
}

void TestSignIn::pageTitle()
{
    QFETCH(QString, html);
    QFETCH(QString, title);
    QFETCH(int, pos);
    // Starts at 99 so that each row shows Get_Page_Title writes the position, including the -1 for
    // no title.
    qsizetype at = 99;
    QCOMPARE(Get_Page_Title(html, &at), title);
    QCOMPARE(int(at), pos);
}

// What is the sign-in page and what only looks like one: a bid's review form asks for the password
// too, and a page may link to the sign-in without being it.
void TestSignIn::signInPageKnown_data()
{
    // A form template: %1 is its action, %2 its MfcISAPICommand value and %3 the type of the pass
    // field.
    const QString form = QStringLiteral("<form method=post action=\"%1\"><input type=hidden name=MfcISAPICommand "
                                        "value=%2><input name=userid><input type=\"%3\" name=pass></form>");
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("signIn");
    // A title counts regardless of letter case, line breaks, attributes and a no-break space
    // written as &#160;, but only as whole words: "Assign Inventory" does not count.
    QTest::newRow("title, capitals") << "<TITLE>SIGN IN</TITLE>" << true;
    QTest::newRow("title, line break inside") << "<title>\r\n Sign\r\n In </title>" << true;
    QTest::newRow("title with attributes") << "<title lang=en>Sign In | eBay</title>" << true;
    QTest::newRow("title, no-break space by number") << "<title>Sign&#160;In</title>" << true;
    // A form counts when it posts to the given sign-in host or carries the SignInWelcome command,
    // and when it has a password field, whose type may be in capitals.
    QTest::newRow("form to the sign-in host")
        << "<title>eBay</title>" + form.arg(QStringLiteral("https://login.test:8443/ws/eBayISAPI.dll"), QStringLiteral("X"), QStringLiteral("password")) << true;
    QTest::newRow("form with the sign-in command")
        << "<title>eBay</title>" + form.arg(QStringLiteral("/ws/eBayISAPI.dll"), QStringLiteral("SignInWelcome"), QStringLiteral("PASSWORD")) << true;
    QTest::newRow("bid review form with a password")
        << "<title>eBay - Review and Confirm Bid</title>" + form.arg(QStringLiteral("/ws/eBayISAPI.dll"), QStringLiteral("MakeBid"), QStringLiteral("password")) << false;
    QTest::newRow("sign-in form without a password field")
        << "<title>eBay</title>" + form.arg(QStringLiteral("/ws/eBayISAPI.dll?SignIn"), QStringLiteral("X"), QStringLiteral("text")) << false;
    QTest::newRow("link to the sign-in") << "<title>eBay - Bid Confirmation</title><a href=\"/ws/eBayISAPI.dll?SignIn\">Sign in</a>"
                                         << false;
    QTest::newRow("words that only hold the letters") << "<title>Assign Inventory</title>" << false;
    QTest::newRow("no title, no form") << "Sign In" << false;
}

void TestSignIn::signInPageKnown()
{
    QFETCH(QString, html);
    QFETCH(bool, signIn);
    // "login.test:8443" is the sign-in host that the forms' action addresses are checked against.
    QCOMPARE(isSignInPage(html, QStringLiteral("login.test:8443")), signIn);
}

void TestSignIn::passwordNeverInAddressesOrLogs()
{
    // Debug mode, the HTTP debug setting and an existing Debug folder together make the exchange
    // write its HTTP log, which is searched for the password below.
    f->state.DebugMode = true;
    f->settings.setValue(QStringLiteral("Debug"), QStringLiteral("HTTP"), QStringLiteral("True"));
    QVERIFY(QDir().mkpath(f->paths.data(QStringLiteral("Debug"))));

    QVERIFY(QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).ok);
    QVERIFY(QCoro::waitFor(f->signIn.Adult_SignIn(QStringLiteral("bob"))));
    // Changes bob's password on the site only. The stored password is still sent, so the two later
    // attempts fail, and their credential bodies still carry it.
    f->members.setMember(QStringLiteral("bob"), QStringLiteral("changed"));
    QVERIFY(!QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob"))).ok);
    QVERIFY(!QCoro::waitFor(f->signIn.Adult_SignIn(QStringLiteral("bob"))));

    // Checks the clear password, its encoded form and its first six characters, so that a partial
    // leak is caught too.
    const QStringList secrets{Fixture::password(), URL_Encode(Fixture::password()), QStringLiteral("Secr3t")};
    int bodies = 0;
    for (const Request &r : f->site.log()) {
        QVERIFY2(!r.target.contains("pass=" + URL_Encode(Fixture::password()).toLatin1()), r.target.constData());
        for (const QString &s : secrets)
            QVERIFY2(!QString::fromLatin1(r.target).contains(s), r.target.constData());
        if (r.body.contains("&pass=" + URL_Encode(Fixture::password()).toLatin1()))
            ++bodies;
    }
    // Four attempts, each with one credential POST: two that succeed and two that fail.
    QCOMPARE(bodies, 4); // the password travelled in the credential bodies only

    QFile httpLog(f->exchange.httpLogPath());
    QVERIFY(httpLog.open(QIODevice::ReadOnly));
    const QString logged = QString::fromLatin1(httpLog.readAll());
    QVERIFY(logged.contains(QLatin1String("Http Begin - ")));
    QFile opLog(f->opLog.path());
    QVERIFY(opLog.open(QIODevice::ReadOnly));
    const QString operations = QString::fromLatin1(opLog.readAll());
    for (const QString &s : secrets) {
        QVERIFY(!logged.contains(s));
        QVERIFY(!operations.contains(s));
    }
}

void TestSignIn::passwordAwaitedWhileTheKeyringAnswers_data()
{
    QTest::addColumn<bool>("keyringHoldsIt");
    QTest::addColumn<bool>("stalled");
    QTest::newRow("the keyring answers with it") << true << false;
    QTest::newRow("the keyring answers without it") << false << false;
    // The answer and the end of the wait fall into one pass of the event loop: the wait must end once,
    // and nothing of it may run after it ended.
    QTest::newRow("answered just before the wait ends, the main thread busy across both") << true << true;
}

// At start the keyring may still be answering: a sign-in then waits for its answer instead of finding
// no password.
void TestSignIn::passwordAwaitedWhileTheKeyringAnswers()
{
    QFETCH(bool, keyringHoldsIt);
    QFETCH(bool, stalled);
    // A keyring reference that, while the cache is loading, has no cached password behind it.
    const QString reference = QStringLiteral("QLK1:") + QString(32, QLatin1Char('b'));
    f->settings.setValue(Keys::Users.name(), QStringLiteral("bob"), reference);
    // Marks the secret cache as still loading, so the sign-in must wait rather than read no
    // password at once.
    f->state.secrets.setLoading(true);
    // In the stalled row the sign-in waits at most 300 ms. The timer fires at 200 ms and then
    // blocks the main thread for 700 ms, so both the end of loading and the end of the wait are
    // due when the event loop runs again.
    if (stalled)
        f->signIn.keyringWait = std::chrono::milliseconds(300);
    // The timer's context object is the secret cache, so the callback does not run if the cache is
    // gone. It stores the password when the row wants it, then ends loading, which is what the
    // waiting sign-in reacts to.
    QTimer::singleShot(stalled ? 200 : 300, &f->state.secrets, [this, reference, keyringHoldsIt, stalled] {
        if (keyringHoldsIt)
            f->state.secrets.put(reference, Fixture::password());
        f->state.secrets.setLoading(false);
        if (stalled)
            QThread::msleep(700);
    });
    const SignInResult r = QCoro::waitFor(f->signIn.SignIn_User(QStringLiteral("bob")));
    // A password that the keyring delivers in time is used; loading that ends without it gives
    // NoPassword, not an attempt with an empty password.
    QCOMPARE(r.outcome, keyringHoldsIt ? Outcome::Succeeded : Outcome::NoPassword);
    QCOMPARE(f->port.status(), keyringHoldsIt ? kSucceeded : QStringLiteral("eBay Sign In Error, No User Password."));
}

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"

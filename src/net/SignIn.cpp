#include "net/SignIn.h"
#include "net/SignInPage.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/CrLf.h"
#include "common/OpLog.h"
#include "common/SecretCache.h"
#include "common/SignalWait.h"
#include "common/UrlEncode.h"
#include "common/WindowPort.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"


#include <QDateTime>
#include <QUrl>

const QString SignIn::RefusalText = QStringLiteral("Your sign in information is not valid");

namespace {
const QString kFailedStatus = QStringLiteral("eBay Sign In Failed, Check Operation Log for Details.");
const QString kVerified = QStringLiteral("Your information has been verified");

// Where the site sent the credential request.
enum class Destination { SignInPage, MemberArea, Elsewhere };

// Whether an address points at a configured "host[:port]": the same host name (letter case ignored)
// and the same port, a missing port standing for the scheme's own.
bool sameHost(const QUrl &url, const QString &hostPort)
{
    const QUrl configured(QStringLiteral("http://") + hostPort, QUrl::StrictMode);
    if (!configured.isValid() || configured.host().isEmpty() || url.host().isEmpty())
        return false;
    if (url.host().compare(configured.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int schemePort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    return url.port(schemePort) == configured.port(schemePort);
}

// Judged by the parsed address, never by a piece of its text: "signin.host.evil.example/" or
// "evil.example/?signin.host" is somewhere else. When the sign-in and member-area hosts are the same
// host, the sign-in command in the query tells the sign-in page apart.
Destination destinationOf(const QUrl &url, const SiteHosts &hosts)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Destination::Elsewhere;
    const bool atSignIn = sameHost(url, hosts.host(SiteHosts::SignIn));
    const bool atMember = sameHost(url, hosts.host(SiteHosts::Member));
    const bool signInCommand =
        url.query(QUrl::FullyEncoded).startsWith(QLatin1String("SignIn"), Qt::CaseInsensitive);
    if (atSignIn && (!atMember || signInCommand))
        return Destination::SignInPage;
    if (atMember)
        return Destination::MemberArea;
    return Destination::Elsewhere;
}

// The redirect target of an answer, resolved against the address the request went to.
QUrl locationOf(const HttpResult &answer, const QString &scheme)
{
    if (answer.RedirectURL.trimmed().isEmpty())
        return {};
    const QUrl base(scheme + QStringLiteral("://") + answer.url, QUrl::TolerantMode);
    return base.resolved(QUrl(answer.RedirectURL.trimmed(), QUrl::TolerantMode));
}

// "host[:port]/path?query" of an address, as the exchange takes it (the host's configured scheme
// goes back on; user information and fragment are dropped).
QString addressWithoutScheme(const QUrl &url)
{
    const QString hostPort = SiteHosts::hostPortOf(url);
    QString object = QString::fromLatin1(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment));
    if (!object.startsWith(QLatin1Char('/')))
        object.prepend(QLatin1Char('/'));
    return hostPort + object;
}

// What the log may say of an address: no user information, no query.
QString describe(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("an empty address");
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString nowText(const AppState &state)
{
    return OpLog::generalDateTime(state.now().toLocalTime());
}
} // namespace

SignIn::SignIn(AppState &state, HttpExchange &http, Questions &questions)
    : m_state(state)
    , m_http(http)
    , m_questions(questions)
{
}

QCoro::Task<SignInResult> SignIn::SignIn_User(QString UserID, QString SignInItem)
{
    SignInResult result;
    if (URL_Encode(UserID).isEmpty()) {
        m_state.status(QStringLiteral("eBay Sign In Error, No User Selected."));
        m_state.log(QStringLiteral("eBay Sign In Failed, No User Selected."));
        result.outcome = SignInResult::Outcome::NoUser;
        co_return result;
    }
    QString password = Get_User_Password(m_state, UserID);
    // At start the desktop's keyring may not have answered yet: its answer is awaited (for a while)
    // before the password counts as missing.
    if (URL_Encode(password).isEmpty() && m_state.secrets.loading()) {
        m_state.log(QStringLiteral("eBay Sign In Waiting For The Keyring - ") + UserID);
        SignalWait keyring;
        keyring.on(&m_state.secrets, &SecretCache::loadEnded);
        co_await keyring.until(keyringWait);
        password = Get_User_Password(m_state, UserID);
    }
    if (URL_Encode(password).isEmpty()) {
        m_state.status(QStringLiteral("eBay Sign In Error, No User Password."));
        m_state.log(QStringLiteral("eBay Sign In Error, No User Password."));
        result.outcome = SignInResult::Outcome::NoPassword;
        co_return result;
    }

    const bool test = m_state.SignInTest;
    const QString initiated = QStringLiteral("eBay Sign In Initiated for ") + UserID;
    QString prefix = initiated;
    QString report;
    if (test) {
        prefix = QStringLiteral("eBay Sign In Test Initiated for ") + UserID;
        report = initiated + CrLf;
    } else if (!SignInItem.isEmpty()) {
        prefix = initiated + QStringLiteral(" - Item ") + SignInItem;
    }

    m_state.status(initiated);
    m_state.notices.setFeedbackStatus(initiated);

    // A caller may already hold the flag (a validation inside an add): give it back as it was.
    const BusyFlag downloading(m_state.Downloading);

    // The session the site is about to set replaces whatever session the member had.
    m_http.jar().Clear_Cookie_Section(CookieJar::sessionSection(UserID));

    const SiteHosts hosts(&m_state.settings);
    const QString signInPage = hosts.host(SiteHosts::SignIn) + QStringLiteral("/ws/eBayISAPI.dll?SignIn");
    co_await m_http.Http_Request(signInPage, QStringLiteral("GET"), UserID, HttpFlags::FollowRedirects);

    // The credentials go in the body only; the body carries every field of the form.
    const QString body = QStringLiteral("&MfcISAPICommand=SignInWelcome") + QStringLiteral("&siteid=0")
                         + QStringLiteral("&co_partnerId=2") + QStringLiteral("&UsingSSL=1") + QStringLiteral("&ru=")
                         + QStringLiteral("&pp=") + QStringLiteral("&pa1=") + QStringLiteral("&pa2=")
                         + QStringLiteral("&pa3=") + QStringLiteral("&i1=-1") + QStringLiteral("&pageType=-1")
                         + QStringLiteral("&userid=") + URL_Encode(UserID) + QStringLiteral("&pass=")
                         + URL_Encode(password);
    // The body of the answer is read too, so that a sign-in page shown again is seen for what it is.
    const HttpResult answer =
        co_await m_http.Http_Request(signInPage, QStringLiteral("POST"), UserID, HttpFlags::ReadBody, body);
    result.InetError = answer.InetError;
    if (!answer.ok) {
        result.outcome = SignInResult::Outcome::NoAnswer;
        co_return result;
    }

    if (answer.HttpStatus == 302) {
        const QUrl location = locationOf(answer, hosts.scheme(SiteHosts::SignIn));
        const Destination where = location.isEmpty() ? Destination::Elsewhere : destinationOf(location, hosts);
        if (where == Destination::MemberArea) {
            const QString succeeded = QStringLiteral("eBay Sign In Succeeded....");
            m_state.status(succeeded);
            m_state.notices.setFeedbackStatus(succeeded);
            m_state.log(prefix + QStringLiteral(" - Sign In Succeeded"));
            result.ok = true;
            result.outcome = SignInResult::Outcome::Succeeded;
            co_return result;
        }
        if (where == Destination::SignInPage) {
            m_state.log(prefix + QStringLiteral(" - Sign In Failed"));
            const HttpResult page = co_await m_http.Http_Request(addressWithoutScheme(location), QStringLiteral("GET"), UserID,
                                                        HttpFlags::FollowRedirects | HttpFlags::ReadBody);
            co_await refusalReport(page.PageHTML, test, report);
            result.outcome = SignInResult::Outcome::Refused;
            co_return result;
        }
        m_state.log(prefix + QStringLiteral(" - Sign In Failed - Unknown ReDirect to ") + describe(location));
        m_state.status(kFailedStatus);
        result.outcome = SignInResult::Outcome::UnknownRedirect;
        co_return result;
    }

    // No redirect: the sign-in page shown again (by its title or its form) is a refusal.
    if (isSignInPage(answer.PageHTML, hosts.host(SiteHosts::SignIn))
        || PageText::ParseDocument(answer.PageHTML).contains(RefusalText, Qt::CaseInsensitive)) {
        m_state.log(prefix + QStringLiteral(" - Sign In Failed"));
        co_await refusalReport(answer.PageHTML, test, report);
        result.outcome = SignInResult::Outcome::Refused;
        co_return result;
    }
    // A plain page that sends the member nowhere is taken as signed in: the validation that follows
    // checks the session anyway, and a refusal here would stop its repair and miss the snipe. An
    // error status is no page of that kind.
    m_state.log(prefix + QStringLiteral(" - Sign In - No ReDirect"));
    result.outcome = SignInResult::Outcome::NoRedirect;
    result.ok = answer.HttpStatus >= 200 && answer.HttpStatus < 300;
    if (!result.ok)
        m_state.status(kFailedStatus);
    co_return result;
}

QCoro::Task<> SignIn::refusalReport(QString page, bool test, QString &report)
{
    const QString title = page.isEmpty() ? QStringLiteral("NP") : Get_Page_Title(page);
    m_state.log(QStringLiteral("eBay Sign In Failed - ReDirect to ") + title);
    if (test)
        report += nowText(m_state) + QStringLiteral(" - eBay Sign In Failed - ReDirect to ") + title + CrLf;
    m_state.status(kFailedStatus);
    if (page.isEmpty())
        co_return;

    const QString pageText = PageText::ParseDocument(page);
    if (pageText.contains(RefusalText, Qt::CaseInsensitive)) {
        m_state.log(RefusalText);
        if (test)
            report += nowText(m_state) + QStringLiteral(" - ") + RefusalText + CrLf;
    }
    if (test) {
        const QString problem = co_await m_questions.problemReport();
        m_state.notices.setClipboardText(problem + report + CrLf + CrLf + CrLf
                                         + QStringLiteral("----------Error Page (Text Only) Follows----------")
                                         + CrLf + CrLf + pageText + CrLf + CrLf
                                         + QStringLiteral("----------End Error Page - End Information----------"));
    }
}

QCoro::Task<bool> SignIn::Adult_SignIn(QString UserID)
{
    m_state.log(QStringLiteral("Adult Signin Initiated for ") + UserID);
    m_state.status(QStringLiteral("Adult Signin Initiated...."));

    const SiteHosts hosts(&m_state.settings);
    const QString signInHost = hosts.host(SiteHosts::SignIn);
    const QString adultHost = hosts.host(SiteHosts::Adult);
    const QString returnAddress = QStringLiteral("http://") + adultHost
                                  + QStringLiteral("/aw-cgi/eBayISAPI.dll?AdultLoginShow&t=1&pass={_pass_}&userid=");

    co_await m_http.Http_Request(signInHost + QStringLiteral("/ws/eBayISAPI.dll?SignIn&UsingSSL=0&pUserId=&ru=")
                            + QStringLiteral("http%3A%2F%2F") + adultHost
                            + QStringLiteral("%2Faw-cgi%2FeBayISAPI.dll%3FAdultLoginShow%26t%3D1%26pass%3D%7B_pass_%7D"
                                             "%26userid%3D")
                            + QStringLiteral("&pp=pass&co_partnerid=2&pageType=94&i1=0"),
                        QStringLiteral("GET"), UserID, HttpFlags::FollowRedirects | HttpFlags::ReadBody);

    // The credentials go in the body only.
    const QString body = QStringLiteral("&MfcISAPICommand=SignInWelcome") + QStringLiteral("&siteid=0")
                         + QStringLiteral("&co_partnerId=2") + QStringLiteral("&UsingSSL=1") + QStringLiteral("&ru=")
                         + URL_Encode(returnAddress) + QStringLiteral("&pp=pass") + QStringLiteral("&pa1=")
                         + QStringLiteral("&pa2=") + QStringLiteral("&pa3=") + QStringLiteral("&i1=0")
                         + QStringLiteral("&pageType=94") + QStringLiteral("&userid=") + URL_Encode(UserID)
                         + QStringLiteral("&pass=") + URL_Encode(Get_User_Password(m_state, UserID));
    const HttpResult credentials =
        co_await m_http.Http_Request(signInHost + QStringLiteral("/ws/eBayISAPI.dll?co_partnerid=2&siteid=0&UsingSSL=1"),
                            QStringLiteral("POST"), UserID, HttpFlags::ReadBody, body);
    if (credentials.ok && credentials.HttpStatus == 302) {
        const QUrl location = locationOf(credentials, hosts.scheme(SiteHosts::SignIn));
        const QString scheme = location.scheme().toLower();
        if (location.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            co_await m_http.Http_Request(addressWithoutScheme(location), QStringLiteral("GET"), UserID,
                                HttpFlags::FollowRedirects | HttpFlags::ReadBody);
    }

    const QString confirm = QStringLiteral("MfcISAPICommand=AdultSignIn") + QStringLiteral("&ru=")
                            + QStringLiteral("&Submit=Submit");
    const HttpResult last = co_await m_http.Http_Request(signInHost + QStringLiteral("/ws/eBayISAPI.dll?") + confirm,
                                                QStringLiteral("POST"), UserID,
                                                HttpFlags::FollowRedirects | HttpFlags::ReadBody, confirm);
    if (last.ok && last.PageHTML.contains(kVerified, Qt::CaseInsensitive)) {
        m_state.status(QStringLiteral("Adult Signin Succeeded...."));
        m_state.log(QStringLiteral("Adult Signin Succeeded"));
        co_return true;
    }
    m_state.status(QStringLiteral("Adult Signin Failed...."));
    m_state.log(QStringLiteral("Adult Signin Failed"));
    co_return false;
}

QString Get_Page_Title(const QString &html, qsizetype *pos)
{
    if (pos)
        *pos = -1;
    const qsizetype open = html.indexOf(QLatin1String("<Title>"), 0, Qt::CaseInsensitive);
    if (open < 0)
        return {};
    const qsizetype from = open + 7;
    const qsizetype close = html.indexOf(QLatin1String("</title>"), from, Qt::CaseInsensitive);
    if (close < 0)
        return {};
    if (pos)
        *pos = from;
    return html.mid(from, close - from).trimmed();
}

/*
 * Serves the sign-in form, the adult terms and the adult confirmation on the "signin" and "adult"
 * hosts. One State, shared through a shared_ptr by the POST route and the "signin" command, picks
 * how a credential POST answers. That POST checks the password with Members and opens a session
 * only on success. It answers in the chosen mode, then adds the sign-in cookies after the switch,
 * so a successful sign-in sets them in all three modes. The AdultSignIn POST marks the session
 * found among the request's cookies. The command changes the mode and turns Members' refusal on or
 * off.
 */
#include "sandbox/SignInPages.h"

#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace sandbox::SignInPages {

namespace {
// Redirect sends to the next page by outcome, NoRedirect answers 200 in place, and Location always
// redirects to a set address.
enum class Answer { Redirect, NoRedirect, Location };

struct State
{
    Answer answer = Answer::Redirect;
    // Read only in Location mode; configure only stores a non-empty value.
    QByteArray location;
};

QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><title>" + title + "</title></head>\r\n<body>\r\n" + body + "\r\n</body></html>";
}

QByteArray signInForm(bool refused)
{
    QByteArray body = "<h1>Sign In</h1>\r\n";
    // The refusal line is RefusalText plus a full stop, above the same form.
    if (refused)
        body += "<p><font color=\"red\"><b>" + QByteArray(RefusalText)
                + ".</b> Please try again, or use the links below to find your User ID or password.</font></p>\r\n";
    body += "<form method=\"post\" action=\"/ws/eBayISAPI.dll?SignIn\">\r\n"
            "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"SignInWelcome\">\r\n"
            "<p>User ID: <input type=\"text\" name=\"userid\"></p>\r\n"
            "<p>Password: <input type=\"password\" name=\"pass\"></p>\r\n"
            "<p><input type=\"submit\" value=\"Sign In Securely\"></p>\r\n</form>";
    return page("Sign In", body);
}

Response signInPage(const Request &r)
{
    // Any "errmsg" field, whatever its value, shows the refusal.
    return Response::html(signInForm(r.hasParam("errmsg")));
}

Response credentials(Site &site, Members &members, const State &state, const Request &r)
{
    const QString id = QString::fromLatin1(r.param("userid"));
    // Only the exact value "94" makes it an adult sign-in.
    const bool adult = r.param("pageType") == "94";
    const bool ok = members.checkPassword(id, QString::fromLatin1(r.param("pass")));
    // On failure no session is opened; the empty token is never used, because cookies are added
    // only when ok.
    const QByteArray token = ok ? members.openSession(id) : QByteArray();

    Response answer;
    switch (state.answer) {
    case Answer::Redirect:
        if (!ok) {
            // The failure redirect carries pageType=94 along in the address when the attempt was
            // an adult one.
            answer = Response::redirect(302, site.url(QStringLiteral("signin")).toLatin1()
                                                 + "/ws/eBayISAPI.dll?SignIn&errmsg=8" + (adult ? "&pageType=94" : ""));
        } else if (adult) {
            // The user ID is percent-encoded, so "bob smith" travels as "bob%20smith".
            answer = Response::redirect(302, site.url(QStringLiteral("adult")).toLatin1()
                                                 + "/aw-cgi/eBayISAPI.dll?AdultLoginShow&t=1&pass=ok"
                                                 + "&userid=" + QUrl::toPercentEncoding(id));
        } else {
            answer = Response::redirect(302, site.url(QStringLiteral("member")).toLatin1()
                                                 + "/ws/eBayISAPI.dll?MyeBay&ssPageName=H:h:sin:US");
        }
        break;
    case Answer::NoRedirect:
        // The ID is HTML-escaped before it goes into the greeting.
        answer = ok ? Response::html(page("My eBay", "<h1>My eBay</h1>\r\n<p>Hello " + id.toHtmlEscaped().toLatin1()
                                                         + "!</p>"))
                    : Response::html(signInForm(true));
        break;
    case Answer::Location:
        // The password makes no difference to where this goes, only to whether cookies follow.
        answer = Response::redirect(302, state.location);
        break;
    }
    // Set-Cookie is added once for each cookie value, after the mode's answer is built.
    if (ok)
        for (const QByteArray &c : Members::signInCookies(token))
            answer.header("Set-Cookie", c);
    return answer;
}

Response adultConfirm(Members &members, const Request &r)
{
    // Without a session among the cookies, the plain form comes back, not the refusal.
    if (!members.verifyAdult(r))
        return Response::html(signInForm(false));
    return Response::html(page("Adult Sign In",
                               "<h1>Mature Audiences</h1>\r\n<p>" + QByteArray(VerifiedText)
                                   + ". You may now view items in the Mature Audiences category.</p>"));
}

Response adultTerms(const Request &)
{
    return Response::html(page("Adult Login",
                               "<h1>Mature Audiences</h1>\r\n"
                               "<p>To view items in this category you must be 18 or older and accept the terms.</p>\r\n"
                               "<form method=\"post\" action=\"/ws/eBayISAPI.dll?\">\r\n"
                               "<input type=\"hidden\" name=\"MfcISAPICommand\" value=\"AdultSignIn\">\r\n"
                               "<input type=\"submit\" name=\"Submit\" value=\"Submit\">\r\n</form>"));
}

QJsonObject configure(Members &members, State &state, const QJsonObject &o)
{
    // A missing "answer" reads as empty and leaves the mode unchanged, so a command may only set
    // "refuse".
    const QString answer = o.value(QLatin1String("answer")).toString();
    if (answer == QLatin1String("redirect")) {
        state.answer = Answer::Redirect;
    } else if (answer == QLatin1String("noredirect")) {
        state.answer = Answer::NoRedirect;
    } else if (answer == QLatin1String("location")) {
        const QString location = o.value(QLatin1String("location")).toString();
        // This error, like an unknown answer, returns before "refuse" is read, so neither the mode
        // nor the refusal changes.
        if (location.isEmpty())
            return {{QLatin1String("ok"), false}, {QLatin1String("error"), QStringLiteral("signin: no location")}};
        state.answer = Answer::Location;
        state.location = location.toLatin1();
    } else if (!answer.isEmpty()) {
        return {{QLatin1String("ok"), false}, {QLatin1String("error"), QStringLiteral("signin: unknown answer")}};
    }
    if (o.contains(QLatin1String("refuse")))
        members.setRefuseSignIn(o.value(QLatin1String("refuse")).toBool());
    // An empty answer is completed with "ok":true by Site::command.
    return {};
}
} // namespace

void install(Site &site)
{
    Members &members = Members::of(site);
    const auto state = std::make_shared<State>();
    const QString signIn = QStringLiteral("signin");

    site.on(signIn, "GET", "/ws/eBayISAPI.dll?SignIn",
            [](const Request &r) -> std::optional<Response> { return signInPage(r); });
    // The POST route takes every command on this path; returning nullopt for the others lets
    // Site::route try the next matching route, ending in not found.
    site.on(signIn, "POST", "/ws/eBayISAPI.dll", [&site, &members, state](const Request &r) -> std::optional<Response> {
        const QByteArray command = r.param("MfcISAPICommand");
        if (command.compare("SignInWelcome", Qt::CaseInsensitive) == 0)
            return credentials(site, members, *state, r);
        if (command.compare("AdultSignIn", Qt::CaseInsensitive) == 0)
            return adultConfirm(members, r);
        return std::nullopt;
    });
    site.on(QStringLiteral("adult"), "GET", "/aw-cgi/eBayISAPI.dll?AdultLoginShow",
            [](const Request &r) -> std::optional<Response> { return adultTerms(r); });
    site.onCommand(QStringLiteral("signin"),
                   [&members, state](const QJsonObject &o) { return configure(members, *state, o); });
}

} // namespace sandbox::SignInPages

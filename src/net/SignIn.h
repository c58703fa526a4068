#pragma once
#include <QCoro/QCoroTask>

#include <chrono>
#include <QString>

class HttpExchange;
class Questions;
struct AppState;

// How a sign-in ended.
struct SignInResult
{
    enum class Outcome {
        NoUser,          // no member chosen: nothing sent
        NoPassword,      // no stored password: nothing sent
        NoAnswer,        // the credential request got no answer (see InetError)
        Succeeded,       // the site sent the member on to the member area
        Refused,         // the site sent the request back to its sign-in page, or showed it again
        NoRedirect,      // an answer that sends the member nowhere and is no sign-in page (ok when 2xx)
        UnknownRedirect, // sent somewhere that is neither the member area nor the sign-in page
    };

    bool ok = false;
    Outcome outcome = Outcome::NoUser;
    QString InetError; // of the credential request ("12007": no connection), "" when none was sent

    explicit operator bool() const { return ok; }
};

// Signing a member in at the site. The session cookies the site sets land in the member's cookie
// jar and go with that member's later requests. Progress and outcome are reported in the status
// line, the operation log and the result; the member's password goes to the site in the body of
// the credential request and nowhere else.
class SignIn
{
public:
    // questions builds the problem report a sign-in test puts on the clipboard.
    SignIn(AppState &state, HttpExchange &http, Questions &questions);

    // Signs the member in: the sign-in page, then the member ID and stored password. Success when
    // the site redirects to the member-area host, or answers with a plain page (2xx) that is not the
    // sign-in page ("No ReDirect": the validation that follows checks the session); a refusal, an
    // error status and a redirect anywhere else are failures. SignInItem (the item a bid validation signs in for) goes
    // into the log lines. While AppState::SignInTest is set, the test report goes to the clipboard
    // on a refusal. AppState::Downloading is set meanwhile and given back its earlier value.
    QCoro::Task<SignInResult> SignIn_User(QString UserID, QString SignInItem = {});

    // The extra sign-in for items in adult-only categories. True when the site's last answer says
    // "Your information has been verified". Leaves the busy flags to its callers.
    QCoro::Task<bool> Adult_SignIn(QString UserID);

    // The marker of the site's refusal page.
    static const QString RefusalText;
    // How long a sign-in waits for the keyring's first answer at start before the password counts as
    // missing.
    static constexpr std::chrono::milliseconds KeyringWait{20000};
    std::chrono::milliseconds keyringWait = KeyringWait;

private:
    QCoro::Task<> refusalReport(QString page, bool test, QString &report);

    AppState &m_state;
    HttpExchange &m_http;
    Questions &m_questions;
};

// The text between the first "<Title>" and the "</title>" after it (both letter case ignored),
// whitespace trimmed at both ends; "" when either is missing. pos, when given, gets the index just
// behind "<Title>", or -1 when a mark is missing.
QString Get_Page_Title(const QString &html, qsizetype *pos = nullptr);

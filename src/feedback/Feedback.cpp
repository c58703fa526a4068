/*
 * Drives the feedback window's work: it fetches the member's transactions that await feedback from
 * the site, lets the user mark them with a type and a comment, and posts one form that leaves
 * feedback for the whole table. GetTransactions signs in only while m_signedIn is false, requests
 * the list page and replaces m_trans with what it parses. FBItems_Click edits marks in place.
 * LeaveCom_Click builds the form from m_trans, posts it, classifies the answer with readAnswer
 * and, when it is accepted, fetches the list again. m_running and the shared Downloading flag keep
 * a fetch and a send from overlapping each other or a download, and a sign-in page in any answer
 * clears m_signedIn.
 */
#include "feedback/Feedback.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/DebugDump.h"
#include "common/IniFile.h"
#include "common/UrlEncode.h"
#include "common/WindowPort.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "net/SignInPage.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QUrl>

// These phrases are what readAnswer looks for in the answer's text, matched without regard to
// case.
const QString Feedback::AcceptedText = QStringLiteral("Your feedback has been left");
const QString Feedback::AlreadyLeftText = QStringLiteral("You have already left feedback");
const QString Feedback::TooLongText = QStringLiteral("Your comment is too long");

namespace {
const QString BusyText = QStringLiteral("Busy, Download In Progress....");
const QString ShowPath = QStringLiteral("/ws1/eBayISAPI.dll?LeaveFeedbackShow");
const QString LeavePath = QStringLiteral("/ws1/eBayISAPI.dll?LeaveMultipleFeedback");

// The sign-in page in any of its forms, or the site's refusal of a sign-in.
bool isSignInOrRefusal(const QString &html, const QString &signInHost)
{
    // Either form means the request got a sign-in step instead of the page it asked for; the
    // refusal text is matched without regard to case.
    return isSignInPage(html, signInHost)
           || html.contains(SignIn::RefusalText, Qt::CaseInsensitive);
}
} // namespace

Feedback::Feedback(AppState &state, HttpExchange &http, SignIn &signIn, Notices &notices, Questions &questions,
                   Browser &browser, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_http(http)
    , m_signIn(signIn)
    , m_notices(notices)
    , m_questions(questions)
    , m_browser(browser)
    , m_comments(state, notices, questions)
{
}

Feedback::~Feedback() = default;

int Feedback::transportFlags(const IniFile &settings)
{
    const SiteHosts hosts(&settings);
    if (hosts.scheme(SiteHosts::Feedback) == QLatin1String("http")) {
        const QUrl url(QStringLiteral("http://") + hosts.host(SiteHosts::Feedback));
        const QString host = url.host();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return 0;
    }
    return HttpFlags::Secure;
}

QString Feedback::TTLab() const
{
    // For example, three rows in the table give "Comments to Leave = 3".
    return QStringLiteral("Comments to Leave = ") + QString::number(count());
}

void Feedback::status(const QString &text)
{
    m_notices.setFeedbackStatus(text);
}

void Feedback::setRunning(bool on)
{
    // The signal goes out only on a real change, so a repeated setRunning(false) from a guard
    // stays silent.
    if (m_running == on)
        return;
    m_running = on;
    emit runningChanged(on);
}

bool Feedback::refuseWhileBusy()
{
    // One feedback exchange at a time, and none beside a download or a refresh of the main window.
    if (!m_running && !m_state.Downloading && !m_state.UpdatingItems)
        return false;
    // This is reached when this object is already running, or when the shared state shows a
    // download or an item refresh.
    status(BusyText);
    return true;
}

// ---- Fetching ----

QCoro::Task<> Feedback::GetTrans_Click()
{
    // The count before the fetch lets an emptied table be redrawn. If it was 4 and a "No Item(s)
    // Found" page leaves 0, the grid still gets transactionsLoaded. A failed fetch leaves the
    // table as it was and emits nothing.
    const int before = count();
    const bool found = co_await GetTransactions();
    if ((found && count() > 0) || (before > 0 && count() == 0))
        emit transactionsLoaded();
}

void Feedback::cancelFetch()
{
    // Only a fetch or send under way can be cancelled. The flag is read after the sign-in and
    // after the request; the HTTP cancel stops requests in the Feedback group.
    if (!m_running)
        return;
    m_cancelRequested = true;
    m_http.cancel(CancelGroup::Feedback);
}

QCoro::Task<bool> Feedback::GetTransactions()
{
    // The busy check comes before setRunning, so a refused call leaves m_running, and the guard
    // below, untouched.
    if (refuseWhileBusy())
        co_return false;
    setRunning(true);
    // A cancel left over from an earlier fetch must not stop this one.
    m_cancelRequested = false;
    // The guard clears the running state on every co_return below, cancellations and failures
    // included.
    const auto done = qScopeGuard([this] { setRunning(false); });
    // The ID is taken once, so the sign-in and the request use the same member even if UserID
    // changes while they are awaited.
    const QString member = m_state.UserID;
    // The lambda returns false, so "co_return cancelled()" reports the cancel and ends the fetch
    // in one step.
    const auto cancelled = [this] {
        status(QStringLiteral("Transaction Download Cancelled...."));
        m_state.log(QStringLiteral("Getting Feedback Transactions Cancelled"));
        return false;
    };

    if (!m_signedIn) {
        status(QStringLiteral("eBay Sign In Initiated...."));
        const SignInResult signedIn = co_await m_signIn.SignIn_User(member);
        // A failed sign-in ends the fetch with m_signedIn still false, so the next attempt signs
        // in again.
        if (!signedIn)
            co_return false;
        m_signedIn = true;
        // A cancel pressed during the sign-in only takes effect here, once the sign-in has
        // finished.
        if (m_cancelRequested)
            co_return cancelled();
    }

    m_state.log(QStringLiteral("Getting Feedback Transactions"));
    status(QStringLiteral("Downloading Transactions...."));
    HttpResult answer;
    {
        // The flag is scoped to this block, so Downloading is held only while the request is
        // awaited.
        const BusyFlag downloading(m_state.Downloading);
        const SiteHosts hosts(&m_state.settings);
        HttpRequest request;
        request.url = hosts.host(SiteHosts::Feedback) + ShowPath;
        request.UserID = member;
        request.flags = HttpFlags::FollowRedirects | HttpFlags::ReadBody | transportFlags(m_state.settings);
        request.cancelGroup = CancelGroup::Feedback;
        answer = co_await m_http.Http_Request(request);
    }
    // On a cancel the table is left as it was.
    if (answer.cancelled || m_cancelRequested)
        co_return cancelled();
    // An empty page counts as a failure. The table and the signed-in flag are kept, so the old
    // list stays shown.
    if (answer.PageHTML.isEmpty()) {
        m_state.log(QStringLiteral("Failed to Retrieve Transactions"));
        status(QStringLiteral("Failed to Retrieve Transactions...."));
        co_return false;
    }
    if (m_state.DebugMode)
        Save_Debug_Page(m_state, answer.PageHTML, QStringLiteral("FBGET"));
    // The site's sign-in page instead of the list: the session is gone, so the next fetch signs in
    // again. It is no list, empty or not.
    if (isSignInOrRefusal(answer.PageHTML, SiteHosts(&m_state.settings).host(SiteHosts::SignIn))) {
        m_signedIn = false;
        m_state.log(QStringLiteral("Failed to Retrieve Transactions - Not Signed In"));
        status(QStringLiteral("Failed to Retrieve Transactions...."));
        co_return false;
    }

    // "No Item(s) Found" empties the table too: what it held has left the site's list, and sending it
    // again would leave feedback twice.
    m_trans = FeedbackPage::saysNoItems(answer.PageHTML) ? QList<FeedbackTransaction>{}
                                                          : FeedbackPage::ParseTransactions(answer.PageHTML);
    // The label is sent after the table is replaced, so an emptied table shows "Comments to Leave
    // = 0".
    emit ttLabChanged(TTLab());
    // An empty table returns false even though it replaced the old one; GetTrans_Click's
    // before-and-after count still redraws the grid.
    if (m_trans.isEmpty()) {
        m_state.log(QStringLiteral("No Feedback to Leave"));
        status(QStringLiteral("You Have No Feedback to Leave...."));
        co_return false;
    }
    status(QStringLiteral("Download Completed...."));
    co_return true;
}

// ---- Marks ----

void Feedback::FBType_Click(int index)
{
    // Index 1 gives negative, 2 gives neutral, and any other value, out-of-range ones included,
    // gives positive. The string becomes the row's "which" field in the form.
    m_type = index == 1 ? QStringLiteral("negative") : index == 2 ? QStringLiteral("neutral") : QStringLiteral("positive");
}

int Feedback::gridRows(int count, int current)
{
    // For example, 15 transactions give 16 rows; 10 or fewer keep the grid's current count.
    return count > 10 ? count + 1 : current;
}

QList<int> Feedback::FBItems_Click(int col, int row, int rowSel, bool shift)
{
    const int n = count();
    // Only column 0 and rows 1 to n act; row 0 is the header. An empty list means no row changed.
    if (n == 0 || row < 1 || row > n || col != 0)
        return {};
    const auto mark = [this](int r) {
        FeedbackTransaction &t = m_trans[r - 1];
        t.type = m_type;
        // The comment is copied when the row is marked; picking another comment later does not
        // change rows already marked.
        t.comment = m_comments.selectedComment();
    };
    const auto unmark = [this](int r) {
        FeedbackTransaction &t = m_trans[r - 1];
        t.type = QStringLiteral("none");
        t.comment.clear();
    };
    QList<int> changed;
    if (shift) {
        // Shift unmarks every row and reports them all, whatever row and rowSel say.
        for (int r = 1; r <= n; ++r) {
            unmark(r);
            changed.append(r);
        }
        return changed;
    }
    // The range is put in order and clamped. Row 3 with rowSel 7 and n 5 gives rows 3 to 5; row 3
    // with rowSel 0 gives rows 1 to 3.
    const int first = qMax(1, qMin(row, rowSel));
    const int last = qMin(n, qMax(row, rowSel));
    // One row toggles. A range always marks, overwriting the type and comment of rows already
    // marked.
    if (first == last) {
        if (m_trans[first - 1].marked())
            unmark(first);
        else
            mark(first);
        return {first};
    }
    for (int r = first; r <= last; ++r) {
        mark(r);
        changed.append(r);
    }
    return changed;
}

// ---- Sending ----

QString Feedback::LeaveMultipleFeedbackBody(const QString &UserID, const QString &password,
                                            const QList<FeedbackTransaction> &rows)
{
    // The password travels in this body, which is why transportFlags asks for HTTPS.
    QString body = QStringLiteral("MfcISAPICommand=LeaveMultipleFeedback") + QStringLiteral("&userid=")
                   + URL_Encode(UserID) + QStringLiteral("&pass=") + URL_Encode(password);
    // Every row, marked or not, goes into the form with its current type and comment. Fields are
    // numbered from 1 in table order: the first row gives ouser1, i1, transactid1, confirm1,
    // which1 and comment1.
    for (int r = 1; r <= rows.size(); ++r) {
        const FeedbackTransaction &t = rows[r - 1];
        const QString n = QString::number(r);
        body += QStringLiteral("&ouser") + n + QLatin1Char('=') + URL_Encode(t.otherUser);
        body += QStringLiteral("&i") + n + QLatin1Char('=') + URL_Encode(t.itemNumber);
        body += QStringLiteral("&transactid") + n + QLatin1Char('=') + URL_Encode(t.transactionId);
        body += QStringLiteral("&confirm") + n + QStringLiteral("=0");
        body += QStringLiteral("&which") + n + QLatin1Char('=') + URL_Encode(t.type);
        body += QStringLiteral("&comment") + n + QLatin1Char('=') + URL_Encode(t.comment);
    }
    return body;
}

Feedback::LeaveResult Feedback::readAnswer(const HttpResult &answer, const QString &signInHost)
{
    // Transport failure is checked first, then the sign-in page, then the status code, then the
    // phrases. A non-2xx status is UnknownAnswer, not a refusal.
    if (!answer.ok || answer.cancelled)
        return LeaveResult::NoAnswer;
    // The sign-in page first: it is no answer to the form, whatever else it holds.
    if (isSignInOrRefusal(answer.PageHTML, signInHost))
        return LeaveResult::NotSignedIn;
    if (answer.HttpStatus < 200 || answer.HttpStatus >= 300)
        return LeaveResult::UnknownAnswer;
    // The phrases are searched in the text derived from the page, in a fixed order. A page holding
    // both the already-left phrase and the accepted phrase counts as AlreadyLeft.
    const QString text = PageText::ParseDocument(answer.PageHTML);
    if (text.contains(AlreadyLeftText, Qt::CaseInsensitive))
        return LeaveResult::AlreadyLeft;
    if (text.contains(TooLongText, Qt::CaseInsensitive))
        return LeaveResult::TooLong;
    if (text.contains(AcceptedText, Qt::CaseInsensitive))
        return LeaveResult::Accepted;
    return LeaveResult::UnknownAnswer;
}

namespace {
// Accepted and the outcomes reached before sending have no reason; they fall to the default case,
// so refusalText gives "" for them.
QString reasonOf(Feedback::LeaveResult result)
{
    using R = Feedback::LeaveResult;
    switch (result) {
    case R::AlreadyLeft: return QStringLiteral("Already Left for a Transaction");
    case R::TooLong: return QStringLiteral("Comment Too Long");
    case R::NotSignedIn: return QStringLiteral("Not Signed In");
    case R::NoAnswer: return QStringLiteral("No Answer From eBay");
    case R::UnknownAnswer: return QStringLiteral("Unknown Answer From eBay");
    default: return {};
    }
}

// The site said no; otherwise it said nothing we know, and may or may not have taken it.
bool isRefusal(Feedback::LeaveResult result)
{
    using R = Feedback::LeaveResult;
    // Only these three mean the site turned the form down; NoAnswer and UnknownAnswer leave it
    // unknown whether feedback was left.
    return result == R::AlreadyLeft || result == R::TooLong || result == R::NotSignedIn;
}
} // namespace

QString Feedback::refusalText(LeaveResult result)
{
    const QString reason = reasonOf(result);
    if (reason.isEmpty())
        return {};
    // For example, TooLong gives "Feedback Not Left! Comment Too Long....", and NotSignedIn gives
    // "Feedback Not Left! Not Signed In....".
    return (isRefusal(result) ? QStringLiteral("Feedback Not Left! ") : QStringLiteral("Feedback Not Confirmed! ")) + reason
           + QStringLiteral("....");
}

QString Feedback::negativePage() const
{
    const SiteHosts hosts(&m_state.settings);
    // The address is built on the FeedbackAlt host with the member's ID percent-encoded.
    return hosts.address(SiteHosts::FeedbackAlt) + QStringLiteral("/aw-cgi/eBayISAPI.dll?GetAndShowTransactions&userid=")
           + URL_Encode(m_state.UserID) + QStringLiteral("&otheruserid=default&item=0&nflw=1&page=1");
}

void Feedback::LeaveNeg()
{
    // The page opens in the program's own browser window, not in an alternate browser.
    m_browser.openBrowserWindow(negativePage());
}

QCoro::Task<Feedback::LeaveResult> Feedback::LeaveCom_Click()
{
    const int n = count();
    if (n == 0)
        co_return LeaveResult::Nothing;
    // The loop counts the marked rows and keeps the first row typed negative, numbered from 1; 0
    // means none was found.
    int marked = 0;
    int negative = 0;
    for (int r = 1; r <= n; ++r) {
        if (m_trans[r - 1].marked())
            ++marked;
        if (!negative && m_trans[r - 1].type == QLatin1String("negative"))
            negative = r;
    }

    if (negative) {
        // A negative mark alongside any other mark stops the whole send.
        if (marked > 1) {
            m_notices.message(QStringLiteral("Negative feedback must be left separately for each individual!"),
                              Notices::MessageIcon::Exclamation, QStringLiteral("Negative Feedback"));
            co_return LeaveResult::NegativeWithOthers;
        }
        const QString other = m_trans[negative - 1].otherUser;
        // A single negative is never posted with the form. The user is asked, then the site's own
        // page is opened for it.
        if (!m_questions.askYesNo(QStringLiteral("You are about to leave NEGATIVE feedback for user ") + other
                                      + QStringLiteral(", Are You Sure?"),
                                  QStringLiteral("Negative Feedback")))
            co_return LeaveResult::Declined;
        // The question let the list change: the row is looked up again.
        if (negative > count())
            co_return LeaveResult::Nothing;
        // The comment goes to the clipboard so it can be pasted into the site's page.
        m_notices.setClipboardText(m_trans[negative - 1].comment);
        LeaveNeg();
        co_return LeaveResult::NegativeOpened;
    }

    // The question gives the number of marked rows, although the form carries every row.
    if (!m_questions.askYesNo(QStringLiteral("You are about to leave feedback for ") + QString::number(marked)
                                  + QStringLiteral(" users, Are You Sure?"),
                              QStringLiteral("Leave Feedback")))
        co_return LeaveResult::Declined;
    // Busy is checked after the question, so a download that started while it was open still
    // blocks the send.
    if (refuseWhileBusy())
        co_return LeaveResult::Busy;

    const QString member = m_state.UserID;
    // Built after the question: a fetch may have replaced the table while it was open.
    const QString body = LeaveMultipleFeedbackBody(member, Get_User_Password(m_state, member), m_trans);
    const QString users = QString::number(marked) + QStringLiteral(" Users");
    LeaveResult result;
    {
        // Running and Downloading are held only for the post and the reading of its answer; the
        // guard and BusyFlag release them at the end of the block.
        setRunning(true);
        const auto done = qScopeGuard([this] { setRunning(false); });
        const BusyFlag downloading(m_state.Downloading);
        const SiteHosts hosts(&m_state.settings);
        HttpRequest request;
        request.url = hosts.host(SiteHosts::Feedback) + LeavePath;
        request.method = QStringLiteral("POST");
        request.UserID = member;
        request.flags = HttpFlags::FollowRedirects | HttpFlags::ReadBody | HttpFlags::SendOnce
                        | transportFlags(m_state.settings);
        request.PostData = body;
        const HttpResult answer = co_await m_http.Http_Request(request);
        // The FBPOST debug dump is written only when a page came back.
        if (m_state.DebugMode && !answer.PageHTML.isEmpty())
            Save_Debug_Page(m_state, answer.PageHTML, QStringLiteral("FBPOST"));
        // The sign-in host is read from the settings again, so readAnswer can tell the sign-in
        // page from an answer to the form.
        result = readAnswer(answer, SiteHosts(&m_state.settings).host(SiteHosts::SignIn));
    }

    if (result != LeaveResult::Accepted) {
        // Nothing is shown as left: the table keeps its marks so the user can mend and send again (after
        // no answer or an unknown one, "Find All Transactions" shows what the site still lists).
        if (result == LeaveResult::NotSignedIn)
            m_signedIn = false;
        // The log text tells a refusal from an unconfirmed send, for example "Feedback Not Left
        // for 3 Users - Comment Too Long".
        m_state.log((isRefusal(result) ? QStringLiteral("Feedback Not Left for ") : QStringLiteral("Feedback Not Confirmed for "))
                    + users + QStringLiteral(" - ") + reasonOf(result));
        status(refusalText(result));
        co_return result;
    }
    m_state.log(QStringLiteral("Feedback Left for ") + users);
    // The grid is cleared before the refetch, so rows just left are not shown while the new list
    // downloads.
    emit gridCleared();
    // Awaited apart from the condition: GCC 12 frees a task awaited inside one twice.
    const bool listed = co_await GetTransactions();
    // An empty new list emits nothing and leaves the grid cleared. The result stays Accepted even
    // if this fetch fails.
    if (listed && count() > 0)
        emit transactionsLoaded();
    co_return result;
}

void Feedback::Exit_Click()
{
    // Only the sign-in flag is reset; the table and its marks stay.
    m_signedIn = false;
}

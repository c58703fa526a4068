#pragma once
#include "feedback/FeedbackComments.h"
#include "feedback/FeedbackTransactions.h"

#include <QCoro/QCoroTask>
#include <QObject>

class Browser;
class HttpExchange;
class IniFile;
class Notices;
class Questions;
class SignIn;
struct AppState;
struct HttpResult;

// The feedback window's work, without the window: the member's transactions that wait for feedback
// (FBTrans), fetched from the site's "leave feedback" page; the marks the user gives them; and the
// feedback sent for all of them in one form. The table, its marks and the signed-in flag belong to
// the run, not to one opening of the window: the window shows them, and starts afresh each time.
//
// Progress goes to the window's status label (Notices::setFeedbackStatus, where the sign-in reports
// too) and the operation log. The fetch and the send each hold Downloading while they talk to the
// site, and neither starts while a download or a refresh runs. A cancel stops only the fetch; the form
// that leaves feedback is sent once and read to its end.
class Feedback : public QObject
{
    Q_OBJECT
public:
    // How "Leave Feedback" ended.
    enum class LeaveResult {
        Nothing,          // no transactions
        Busy,             // a download, a refresh or another feedback exchange runs: nothing sent
        NegativeWithOthers, // a negative mark among others: refused, nothing sent
        Declined,         // the user answered No
        NegativeOpened,   // one negative mark: the site's own page opened, its comment on the clipboard
        // The form was sent; how the site answered.
        Accepted,         // feedback left: the list is fetched again
        AlreadyLeft,      // the site had feedback for a transaction already
        TooLong,          // a comment is longer than the site takes
        NotSignedIn,      // the site asked for a sign-in
        NoAnswer,         // no answer came (no connection, time-out)
        UnknownAnswer,    // an answer that says none of the above: not taken as left
    };

    Feedback(AppState &state, HttpExchange &http, SignIn &signIn, Notices &notices, Questions &questions,
             Browser &browser, QObject *parent = nullptr);
    ~Feedback() override;

    // ---- The transactions (FBTrans, column r is FBTrans()[r - 1]) ----
    const QList<FeedbackTransaction> &FBTrans() const { return m_trans; }
    int count() const { return int(m_trans.size()); }
    bool signedIn() const { return m_signedIn; }
    // "Comments to Leave = N" after the last fetch that read a page.
    QString TTLab() const;
    // A fetch or a send is under way.
    bool running() const { return m_running; }

    // "Find All Transactions": fetches; a non-empty list is shown (transactionsLoaded).
    QCoro::Task<> GetTrans_Click();
    // Signs in when needed, fetches and reads the page; true when at least one transaction was found.
    QCoro::Task<bool> GetTransactions();
    // Stops a fetch under way (its sign-in ends on its own; nothing after it runs).
    void cancelFetch();

    // ---- Marks ----
    // The type the next mark gives: 0 positive, 1 negative, 2 neutral.
    void FBType_Click(int index);
    QString feedbackType() const { return m_type; }
    // A click in the grid: column, the row pressed and the row the selection ended on (grid rows from
    // 1), and whether Shift was held at the press. Column 0 toggles one row, marks a range, or with
    // Shift unmarks all. The mark takes the type above and the selected comment. Returns the rows
    // whose mark changed.
    QList<int> FBItems_Click(int col, int row, int rowSel, bool shift);

    // The grid's row count, its fixed header row included, for a number of transactions.
    static int gridRows(int count, int current);

    // ---- Sending ----
    QCoro::Task<LeaveResult> LeaveCom_Click();
    // The body of the form that leaves feedback for every row; each value percent-encoded.
    static QString LeaveMultipleFeedbackBody(const QString &UserID, const QString &password,
                                             const QList<FeedbackTransaction> &rows);
    // What the site's answer to that form says.
    static LeaveResult readAnswer(const HttpResult &answer, const QString &signInHost);
    // The status label's text of a sent form's outcome: "Feedback Not Left! ..." for the site's refusals,
    // "Feedback Not Confirmed! ..." when it gave no answer or none we know ("" for Accepted).
    static QString refusalText(LeaveResult result);
    // The address the site's page for negative feedback is opened at.
    QString negativePage() const;

    // ---- The window ----
    // "Exit": the next fetch signs in again.
    void Exit_Click();
    FeedbackComments &comments() { return m_comments; }

    // The phrases of the site's answers to the feedback form.
    static const QString AcceptedText;
    static const QString AlreadyLeftText;
    static const QString TooLongText;

    // Request flags of the feedback exchanges: HTTPS, except for a plain-http host on this computer
    // (the simulated site), since the form carries the member's password.
    static int transportFlags(const IniFile &settings);

signals:
    // The grid is to show the table afresh (also when it became empty).
    void transactionsLoaded();
    // The grid is to be emptied.
    void gridCleared();
    void ttLabChanged(const QString &text);
    void runningChanged(bool running);

private:
    void status(const QString &text);
    void setRunning(bool on);
    void LeaveNeg();
    bool refuseWhileBusy();

    AppState &m_state;
    HttpExchange &m_http;
    SignIn &m_signIn;
    Notices &m_notices;
    Questions &m_questions;
    Browser &m_browser;
    FeedbackComments m_comments;

    QList<FeedbackTransaction> m_trans;
    bool m_signedIn = false;
    QString m_type = QStringLiteral("positive");
    bool m_running = false;
    bool m_cancelRequested = false;
};

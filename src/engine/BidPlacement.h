#pragma once
#include "net/BidThread.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HttpExchange;
class ItemList;
class RemainingTime;
class SignIn;
struct HttpRequest;
struct HttpResult;
struct AuctionItem;
struct AppState;

// What a placement answer says.
struct PlacementResult
{
    enum class Outcome {
        Gone,         // the item was not in the list when the placement was due: nothing sent
        Outbid,       // "You have been outbid by another bidder"
        HighBidder,   // "You are the current high bidder"
        Ended,        // "Auction ended"
        NoAnswer,     // no answer, or an empty one
        SignInPage,   // the site showed its sign-in page instead of taking the bid
        Unknown,      // a page that says none of the above
    };

    Outcome outcome = Outcome::Gone;
    // What the status line and the log were told of the outcome ("" when nothing was sent).
    QString text;
    // False when the record left the list while the answer was awaited (the answer is reported and
    // kept all the same, but no record was written).
    bool recordWritten = false;

    // The site confirmed one of its known outcomes.
    bool confirmed() const
    {
        return outcome == Outcome::Outbid || outcome == Outcome::HighBidder || outcome == Outcome::Ended;
    }
};

// Placing a validated bid at its lead time: the site's bid form goes out once more with the key and
// uiid from the validation and the member's password, the answer is kept as
// "Saved Items/<item>BR.html", the item becomes "Bid Placed" with lead time 0 whatever the answer
// (its final results are read after the end), and the outcome the answer names is reported in the
// status line and the log. An answer that names no known outcome (none at all, a sign-in page, any
// other page) is reported as what it is, never as a placed bid. There is no second try, but for one:
// a sign-in page says that the session the bid went with has ended (the site's own reset, or one that
// ran out between the validation and the bid), and while the auction still runs the member is signed
// in again and the bid placed once more, the record kept "Placing Bid" meanwhile. Where the time is up
// or the sign-in fails, the line says so. Nothing of this stands between the due moment and the first
// request: it begins only on the sign-in page's answer.
//
// A validated bid is armed on the bid thread (BidThread): its request (address, form, password, the
// member's cookies) is built on the main thread as soon as the bid is validated and kept current by
// every scan until it goes; the bid thread opens its connection shortly before the due moment and
// writes it at that moment on the monotonic clock, whatever the main thread is doing. The "Placing Bid"
// status and log line (with the moment the request really went out), the "Placing Bid" save, the
// reading of the answer and everything after it happen on the main thread once it learns of them.
//
// Where the bid thread can't take the request (a proxy between the program and the site), the
// placement is sent from the main thread at the due moment as before (Place_Bid), with its request
// built on the scan before (preparePlacement). The password goes only into the request's body, never
// into its address, a log line, a status text or a file, and a request is dropped once sent.
class BidPlacement
{
public:
    // signIn: signs the member in again when a bid meets the sign-in page; remaining: whether the
    // auction still runs then.
    BidPlacement(AppState &state, ItemList &items, HttpExchange &http, SignIn &signIn, RemainingTime &remaining);
    ~BidPlacement();

    QCoro::Task<PlacementResult> Place_Bid(QString itemNumber, QString member);

    // Arms the member's validated bid on the item for its due moment (program clock, ms since the
    // epoch), or brings an armed one up to date (the record's bid, the member's cookies, the clock).
    // False when it can't be armed (not in the list, not validated, no direct road to the site): the
    // scan then places it with Place_Bid.
    bool armPlacement(const QString &itemNumber, const QString &member, qint64 dueMs);
    // Armed, or written and its answer not yet taken.
    bool placementArmed(const QString &itemNumber, const QString &member) const;
    // The armed bid's moment on the bid thread's clock (BidThread::steadyNs); Never when none is armed
    // or its clock has no such moment.
    qint64 armedDueNs(const QString &itemNumber, const QString &member) const;
    // The program's own reckoning found the armed bid due: it goes now, if it has not gone yet.
    void firePlacement(const QString &itemNumber, const QString &member);
    // Takes an armed bid back before it goes. AlreadySent: it is on its way, its answer will be read.
    BidThread::Disarm disarmPlacement(const QString &itemNumber, const QString &member);
    // Disarms what no longer stands: a bid whose record has gone or is no longer a validated one.
    void disarmStale();
    // Ends when every armed bid's answer has been taken (for an orderly close and for tests).
    bool armedIdle() const { return m_armed.isEmpty(); }
    // The items whose bid has gone to the site and whose answer is not yet read (a bid set-up's Place
    // Bid, the scan's own placement, a bid the bid thread wrote), in the order they went: the end of the
    // run waits for them, or names them.
    QStringList answersAwaited() const;
    BidThread *bidThread() const { return m_thread.get(); }

    // Builds the placement request of the member's validated bid on the item ahead of its due moment
    // (again only when the record changed since). Nothing when the item is not in the list.
    void preparePlacement(const QString &itemNumber, const QString &member);
    // Whether a request built ahead is waiting for the item and member.
    bool placementPrepared(const QString &itemNumber, const QString &member) const;

    // The form of the placement request, with its leading "?".
    static QString placementForm(const QString &itemNumber, const QString &MyBid, const QString &BidQty,
                                 const QString &BidKey, const QString &BidUiid, const QString &password,
                                 const QString &member);

    // Reads a placement answer (markup): the outcome and its report text; Outcome::Unknown, NoAnswer
    // and SignInPage get their error texts (which name the item). signInHost: the site's sign-in host,
    // where a sign-in page's form goes (see isSignInPage).
    static PlacementResult readAnswer(const QString &page, const QString &itemNumber, const QString &member,
                                      const QString &signInHost = {});

private:
    struct Request
    {
        QString url;
        QString form;
        // The record's values the form was built from.
        QString MyBid, BidQty, BidKey, BidUiid;
        bool builtFrom(const AuctionItem &item) const;
    };
    Request buildRequest(const AuctionItem &item, const QString &member) const;
    static QString preparedKey(const QString &itemNumber, const QString &member);
    // The bid's exchange, started at once (its form let go as soon as it is handed on), and its line.
    QCoro::Task<HttpResult> send(Request request, const QString &itemNumber, const QString &member);
    // What follows the site's answer to a bid, whichever thread wrote the request: on the sign-in page,
    // the sign-in and the one more placement while the auction runs; then finish.
    QCoro::Task<PlacementResult> settle(QString itemNumber, QString member, HttpResult answer);
    // The record, the saved answer and the lines of the answer read as result.
    PlacementResult finish(const QString &itemNumber, const QString &member, const HttpResult &answer,
                           PlacementResult result);
    // The item is in the list and its auction has not ended (or its end can't be read: the site decides).
    bool stillRuns(const QString &itemNumber, const QString &member);

    // A bid armed on the bid thread, as the main thread knows it.
    struct Armed
    {
        QString itemNumber, member;
        Request request;
        QString cookies;   // the member's cookies the request carries
        qint64 dueMs = 0;  // program clock
        qint64 dueNs = 0;  // the bid thread's clock
        bool handedOver = false;
        bool rebuild = false; // built with a password that has changed since
    };
    // The exchange an armed bid's request is, as the bid thread writes it and its answer is read.
    static HttpRequest exchangeOf(const Armed &armed);
    // Builds the bids not yet gone again, with the passwords as they now stand (once the store that
    // called for it has ended).
    void rebuildLater();
    BidThread &bidThreadStarted();
    void onHandedOver(const QString &key, qint64 atNs);
    QCoro::Task<> onAnswered(QString key, DirectPost::Answer answer);
    qint64 dueNsOf(qint64 dueMs) const;

    AppState &m_state;
    ItemList &m_items;
    HttpExchange &m_http;
    SignIn &m_signIn;
    RemainingTime &m_remaining;
    QHash<QString, Request> m_prepared; // by item number and member
    QHash<QString, Armed> m_armed;      // by item number and member
    // The items of the answers being read on the main thread (an item once per answer).
    QStringList m_reading;
    std::unique_ptr<BidThread> m_thread; // started with the first armed bid
    QObject m_context;                   // of the connections to the list
    bool m_rebuildDue = false;
};

namespace PlacementText {
QString placing(const QString &member, const QString &itemNumber);
QString noResults(const QString &member, const QString &itemNumber);
QString placed(const QString &itemNumber);
QString outbid(const QString &currentBidLine); // "" line: without the current bid
inline const QString HighBidder = QStringLiteral("You are the current high bidder - See Bid Results");
inline const QString Ended = QStringLiteral("Auction Already Ended - See Bid Results");
QString signInPage(const QString &itemNumber);
QString signingInAgain(const QString &itemNumber);
// The sign-in page's answer, and why the bid was not placed once more.
QString signInPageNoTime(const QString &itemNumber);
QString signInPageSignInFailed(const QString &itemNumber);
QString unknown(const QString &itemNumber);
} // namespace PlacementText

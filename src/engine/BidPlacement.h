#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

class HttpExchange;
class ItemList;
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
// other page) is reported as what it is, never as a placed bid. There is no second try.
//
// Nothing but the sending is left at the due moment: the request (address, form, password) is built
// ahead, on the scan before (preparePlacement), and the status and the "Placing Bid" log line are
// written once the request has been handed over; the saves and the reading of the answer come after
// it. A request built ahead is used only while the record's bid, quantity, key and uiid are still the
// ones it was built from; otherwise it is built at the due moment. The password goes only into the
// request's body, never into its address, a log line, a status text or a file, and a request built
// ahead is dropped once sent.
class BidPlacement
{
public:
    BidPlacement(AppState &state, ItemList &items, HttpExchange &http);

    QCoro::Task<PlacementResult> Place_Bid(QString itemNumber, QString member);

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
    // and SignInPage get their error texts (which name the item).
    static PlacementResult readAnswer(const QString &page, const QString &itemNumber, const QString &member);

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

    AppState &m_state;
    ItemList &m_items;
    HttpExchange &m_http;
    QHash<QString, Request> m_prepared; // by item number and member
};

namespace PlacementText {
QString placing(const QString &member, const QString &itemNumber);
QString noResults(const QString &member, const QString &itemNumber);
QString placed(const QString &itemNumber);
QString outbid(const QString &currentBidLine); // "" line: without the current bid
inline const QString HighBidder = QStringLiteral("You are the current high bidder - See Bid Results");
inline const QString Ended = QStringLiteral("Auction Already Ended - See Bid Results");
QString signInPage(const QString &itemNumber);
QString unknown(const QString &itemNumber);
} // namespace PlacementText

#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

class HttpExchange;
class ItemList;
class RemainingTime;
class SignIn;
struct AppState;
struct ReaderValues;

// How a validation ended.
struct ValidationResult
{
    enum class Outcome {
        Gone,       // the item was not in the list (or left it during a wait): nothing written
        Outlived,   // the auction ended, or the scheduler closed the item, while it waited: the item
                    // keeps the status it had before, and nothing else is written
        Validated,  // "Bid Validated", key and uiid kept
        Failed,     // "Validation Failed", lead time 0
        NotSignedIn // still "Validating Bid": the sign-in or adult sign-in could not be repaired
    };

    Outcome outcome = Outcome::Gone;
    QString ValKey;  // the answer's "key" value ("" when none)
    QString ValUiid; // the answer's "uiid" value ("" when none)
    QString minBid;  // on a failure, the site's minimum bid in the user's separators ("" when none)
    QString title;   // the answer's page title
};

// Validating a bid shortly before it is placed: the item's member is signed in, the site's bid form
// is sent with the maximum bid and quantity, and the answer's hidden "key" and "uiid" are kept in the
// record for the placement. A sign-in page gets one more sign-in, an adult-login page the adult
// sign-in (when allowed), and then one retry; any other answer without a key is a failed validation:
// the answer is kept as "Saved Items/<item>BR.html", the reason logged and the snipe cancelled.
//
// Items are named by number and member. The exchanges wait with the event loop running, so the
// record is found again after every wait; when it has left the list, nothing more is written to it.
// A validation that outlives its auction (the end passes, or the scheduler closes the item, while it
// waits; a main thread held for seconds can bring both) is over: its answer is not taken, no failure
// is reported and no results read follows, and the item gets back the status it had, so that no
// record is left "Validating Bid"; where the auction's end came first, the line says so. The outcome
// (status, key, uiid, lead time) is saved to the item file at once.
class BidValidation : public QObject
{
    Q_OBJECT
public:
    // remaining: tells when an item's auction ends.
    BidValidation(AppState &state, ItemList &items, RemainingTime &remaining, HttpExchange &http, SignIn &signIn,
                  QObject *parent = nullptr);

    // The debug menu's "Validate Logging": in debug mode each answer is dumped as "HTMLValidatePage".
    void setValidatePageDumps(bool on) { m_dumpPages = on; }
    bool validatePageDumps() const { return m_dumpPages; }

    QCoro::Task<ValidationResult> Validate_Bid(QString itemNumber, QString member);

    // The form of the validation request, with its leading "?".
    static QString validationForm(const QString &itemNumber, const QString &member, const QString &MyBid,
                                  const QString &BidQty);

    // Whether a validation of this run read BidKey for the member's bid on the item. A key the item
    // file kept from an earlier run went with that run's sign-in (its session cookies), which ended with
    // it: the site would answer a bid on it with the sign-in page.
    bool validatedInThisRun(const QString &itemNumber, const QString &member, const QString &BidKey) const;

signals:
    // The item (index 1..ItemCount, valid during the emission) was validated: its grid rows get the
    // validated colour.
    void validated(int index);
    // Only while the bid set-up dialog is open (AppState::BidFormOpen): the outcome for its panel,
    // with the seconds the validation request took. minBid is the site's minimum bid in the user's
    // separators, "" when the answer named none.
    void bidFormValidated(double elapsedSecs);
    void bidFormNotValidated(double elapsedSecs, const QString &minBid);

private:
    int refind(const QString &itemNumber, const QString &member) const;
    static QString runKey(const QString &itemNumber, const QString &member);
    // Whether the auction of item index runs (the end time read and not yet come).
    bool running(int index);
    void failed(int index, const QString &page, const QString &title, double elapsed, ValidationResult &result);
    void alertSound();

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    HttpExchange &m_http;
    SignIn &m_signIn;
    bool m_dumpPages = false;
    // The key each validation of this run read, by item number and member.
    QHash<QString, QString> m_keysOfThisRun;
};

// ---- Readers of the validation answer ----

// The value of the page's input element whose name is exactly ValueName (letter case ignored; quoted
// or not): its "value" attribute with blanks around it removed, a quoted value taken between its
// quotes. "" when there is no such input or it has no value. An input named "keyword" is never taken
// for "key".
QString GetInputValue(const QString &SrcText, const QString &ValueName);

// The amount in "Your bid must be at least <amount>" (letter case ignored) of the page's plain text,
// without its currency code, in the reader's separators; "" when the page names none.
QString GetValMinBid(const QString &PageData, const ReaderValues &values);

// A form value with the characters that would change the form's meaning percent-encoded ("&", "=",
// "+", "%", "#", "?", blanks, control characters and everything beyond ASCII, as Windows-1252 bytes);
// every other character stays as it is, so "1,234.50" and ordinary member IDs go out unchanged.
QString encodeReserved(const QString &value);

// The status line and log texts of the validation.
namespace ValidationText {
QString validating(const QString &member, const QString &itemNumber);
QString noResults(const QString &member, const QString &itemNumber);
QString validated(const QString &itemNumber);
QString validatedLog(const QString &itemNumber, const QString &MyBid);
QString failed(const QString &itemNumber);
QString failedMinBid(const QString &itemNumber, const QString &MyBid, const QString &minBid);
QString noKey(const QString &title);
inline const QString AlreadyEnded = QStringLiteral("Auction Already Ended");
inline const QString AdultRequired = QStringLiteral("Adult Signin Required for this Item....");
QString adultRequiredLog(const QString &itemNumber);
QString notInTime(const QString &itemNumber);
} // namespace ValidationText

// "Saved Items/<item>BR.html": the last bid answer of an item (markup and CR LF, Windows-1252).
// Item numbers other than plain digits get no file. False when it was not written.
bool saveBidResultsPage(const AppState &state, const QString &itemNumber, const QString &page);
QString bidResultsPagePath(const AppState &state, const QString &itemNumber);

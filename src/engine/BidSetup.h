#pragma once
#include <QCoro/QCoroTask>
#include "engine/BidValidation.h"
#include "engine/SnipeFields.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

class BidPlacement;
class BidValidation;
class ItemList;
struct ItemKey;
struct AppState;

// A message box of the bid set-up: its text, its title ("" = the program's title) and its icon; a
// question's default answer is Yes unless defaultNo.
struct BidNotice
{
    enum class Icon { None, Critical, Question };
    QString text;
    QString title;
    Icon icon = Icon::None;
    bool defaultNo = false;

    bool operator==(const BidNotice &) const = default;
};

// The texts of the bid set-up dialog.
namespace BidSetupText {
inline const QString Caption = QStringLiteral("Quillon II Bid Setup");
inline const QString MultipleItems = QStringLiteral("       ******* Multiple Items Selected *******");
inline const QString MultiplePrompt = QStringLiteral("Enter your maximum bid for\nall items selected.");
inline const QString MinBidPrefix = QStringLiteral("Minimum Bid: ");
inline const QString HighBidPrefix = QStringLiteral("High Bid: ");
inline const QString TimePrefix = QStringLiteral("Time: ");

inline const BidNotice MissingAmount{QStringLiteral("Error! Missing Bid Amount!"), {}, BidNotice::Icon::None};
inline const BidNotice ImproperAmount{QStringLiteral("Error! Improper Bid Amount."), QStringLiteral("Improper Bid Amount"),
                                      BidNotice::Icon::None};
inline const BidNotice InvalidQuantity{QStringLiteral("Invalid Item Quantity"), {}, BidNotice::Icon::None};
inline const BidNotice ZeroBidTime{QStringLiteral("Warning! Bid Time is Set to Zero"), QStringLiteral("Bid Time Error"),
                                   BidNotice::Icon::Critical};
inline const BidNotice AutoDialQuestion{QStringLiteral("Auto Dial Is Not Set! Do You Wish It Set?"),
                                        QStringLiteral("Auto Dial Not Set"), BidNotice::Icon::Question};
inline const BidNotice NoBidEntered{QStringLiteral("Error! No Bid or Invalid Bid Entered."), {}, BidNotice::Icon::None};
inline const BidNotice NotValidated{QStringLiteral("Error! Bid Not Validated!"), {}, BidNotice::Icon::None};
// The maximum is below the item's minimum bid: the site would refuse it at validation, a minute before
// the end. Yes keeps it; No, the answer that stores nothing, is the default, so that a hurried Return
// never keeps a bid that cannot win.
inline BidNotice BelowMinimumQuestion(const QString &maximum, const QString &minimum, const QString &itemNumber = {})
{
    return {QStringLiteral("Your maximum bid of ") + maximum + QStringLiteral(" is below the minimum bid of ") + minimum
                + (itemNumber.isEmpty() ? QString() : QStringLiteral(" for item ") + itemNumber)
                + QStringLiteral(".\nKeep this maximum bid?"),
            QStringLiteral("Maximum Below Minimum Bid"), BidNotice::Icon::Question, true};
}
// A selected item's validation or placement is under way: its answer would overwrite the new set-up.
inline const BidNotice ExchangeRunning{QStringLiteral("Busy, Download In Progress...."), {}, BidNotice::Icon::None};

// The status line when the dialog's item has left the list before a manual step.
inline const QString ValidateGone = QStringLiteral("Validate Bid Error # 9 - Subscript out of range");
inline const QString PlaceGone = QStringLiteral("Place Bid Error # 9 - Subscript out of range");
} // namespace BidSetupText

// ---- Amounts, quantities and lead times ----

// A maximum bid typed in the user's locale (its decimal and thousands separators, its currency symbol
// before or after the number), as the stored text: "," for thousands and "." for decimals whatever the
// locale, "#,##0.00" ("#,##0" with wholeUnits, rounded half away from zero). Blanks around the text
// are ignored; a blank, a no-break space and a narrow no-break space stand for one another as
// thousands separators, and so do "'" and "’". Thousands separators must stand where the locale groups
// digits, so an amount typed with the other convention's point ("1234.50" where "." groups thousands)
// is no amount rather than a hundred times the bid. "" when the text is no amount: empty, not a
// plain decimal (an exponent or a sign), negative, zero once rounded, or too large (13 whole digits).
QString normaliseBidAmount(const QString &text, bool wholeUnits = false, const QLocale &locale = QLocale());

// An item's minimum bid (MinBid, in the user's separators after any currency) in the stored form; ""
// when it has none that reads as an amount.
QString storedMinimumBid(const QString &MinBid, const QLocale &locale = QLocale());
// The stored amount maximum is below the stored amount minimum; false when either is no amount.
bool belowMinimum(const QString &maximum, const QString &minimum);

// A quantity box text that can be bid: a whole number of at least 1 (blanks around it ignored).
bool validBidQuantity(const QString &text);

// The lead time as the dialog keeps it: three parts, each changed on its own by the spin.
struct LeadTime
{
    qint32 LeadHours = 0;
    qint32 LeadMinutes = 0;
    qint32 LeadSeconds = 0;

    // Splits seconds into the parts (a negative time counts as 0; 24 hours and more keep their hours).
    static LeadTime fromSecs(qint64 BT);
    qint64 secs() const { return qint64(LeadHours) * 3600 + LeadMinutes * 60 + LeadSeconds; }
    // "hh:mm:ss", two digits a part (more for 100 hours and above).
    QString text() const;
    // One spin step on the part under the caret (0-2 hours, 3-5 minutes, 6-8 seconds; any other
    // position changes nothing): up adds 1, down subtracts 1; a part wraps on its own (hours above 23
    // to 0 and below 0 to 23, minutes and seconds at 59), with no carry into the next part.
    void spin(int caretPos, bool up);
};

// BidTime's text for a lead time in seconds.
QString DisplayBidTime(qint64 BT);

// "Time: " and the seconds of a validation as the dialog shows them: at most two decimals, no leading
// zero, the point always shown (0.5 -> ".5", 3 -> "3.").
QString elapsedTimeText(double secs);

// ---- The set-up of one dialog ----

// What the bid set-up writes into the items of the grid selection, and the manual validation and
// placement of the current item. The items are named by the numbers captured when the dialog opened
// and found again by number at each step, so a list that changed meanwhile (items added, deleted or
// re-sorted while the dialog was open) gets no write in the wrong record; an item that has gone is
// passed over.
class BidSetup : public QObject
{
    Q_OBJECT
public:
    // The items the dialog acts on: those of the selected rows in row order, and the item of the
    // current row, whose values the dialog shows.
    struct Selection
    {
        QStringList itemNumbers;
        QString currentItem;
        bool several = false; // several rows selected (no manual mode)

        // The grid's selection as the window reads it: the items of the selected rows in row order,
        // the item whose details the grid shows, and whether several rows are selected.
        static Selection of(const QVector<ItemKey> &selectedRows, const ItemKey &shown, bool severalRows);
    };

    // What the dialog shows when it opens.
    struct Opening
    {
        bool several = false;
        QString ItemInfoLab = QStringLiteral("Item Info");
        QString AucEndsLab = QStringLiteral("Auction Ends");
        QString MinBidLab = QStringLiteral("Minimum Bid:");
        QString HibidLab = QStringLiteral("High Bid:");
        QString MaxBidAmt;
        bool IBOpt = false;
        bool chkEmailOpt = false;
        bool chkShutDnOpt = false;
        qint64 leadSecs = 0;
        QString ItemQtyBox = QStringLiteral("1");
        bool AutoDial = false;
        bool autoDialEnabled = true;
        bool emailEnabled = true;
    };

    // The dialog's boxes when a button is pressed.
    struct Entry
    {
        QString MaxBidAmt;
        QString ItemQtyBox;
        qint64 leadSecs = 0;
        bool IBOpt = false;
        bool AutoDial = false;
        bool autoDialEnabled = true;
        bool chkEmailOpt = false;
        bool chkShutDnOpt = false;
    };

    enum class Outcome {
        Done,    // stored (and, for Enter Bid, Cancel Bid and Place Bid, the dialog closes)
        Refused, // the notice is shown; nothing stored; the dialog stays open
        Failed,  // the item has gone; the status line says so; the dialog stays open
    };
    struct Step
    {
        Outcome outcome = Outcome::Done;
        BidNotice notice;
    };

    BidSetup(AppState &state, ItemList &items, Selection selection);

    // The exchanges of the manual mode (without them its buttons do nothing).
    void setBidding(BidValidation *validation, BidPlacement *placement);

    const Selection &selection() const { return m_sel; }
    // Index of the current item now (0 when it has gone).
    int currentIndex() const;

    // Opening: sets BidFormOpen and reads what the dialog shows. RemoteAcctOK: the mail account is
    // complete (the e-mail box can be ticked).
    Opening Form_Load(bool RemoteAcctOK);

    // Enter Bid. askAutoDial is asked the auto-dial question when the box is enabled and unticked;
    // Yes ticks it. askBelowMinimum is asked BelowMinimumQuestion when the maximum is below a selected
    // item's known minimum bid (the highest such); No refuses with an empty notice (nothing stored, the
    // dialog open), Yes keeps the maximum. Done: every selected item holds the set-up, the file is
    // saved, the grid redrawn.
    Step OKBid(Entry entry, const std::function<bool(const BidNotice &)> &askAutoDial,
               const std::function<bool(const BidNotice &)> &askBelowMinimum = {});
    // Cancel Bid: the snipe of every selected item is removed. Both it and Enter Bid refuse
    // (ExchangeRunning) while a selected item's validation or placement waits for its answer.
    Step CancelBid();

    // Validate Bid, in two steps so the dialog can show "in progress" between them. The first checks
    // the boxes and stores amount, quantity and member in the current item; boxText is the amount
    // box's text, which loses a leading "$". After Done, the second runs the validation.
    Step prepareValidation(const Entry &entry, QString &boxText);
    QCoro::Task<ValidationResult> ValidateBid();

    // Place Bid: only for a validated bid; placed with the member whose session validated it.
    QCoro::Task<Step> PlaceBid();

    // Exit: closes without storing.
    void Exit();

    // The minimum-bid click: the current item's minimum bid from its first digit on ("" when it has
    // none); nullopt when the item has no minimum bid.
    std::optional<QString> minBidForBox() const;

private:
    int indexOf(const QString &itemNumber) const;
    bool exchangeRunning() const;
    // Takes back the selected items' armed bids; false when one of them has already gone out.
    bool releaseSelected();
    void closeForm();

    AppState &m_state;
    ItemList &m_items;
    SnipeFields m_fields;
    Selection m_sel;
    BidValidation *m_validation = nullptr;
    BidPlacement *m_placement = nullptr;
};

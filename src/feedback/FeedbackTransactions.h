#pragma once
#include <QList>
#include <QString>

// One transaction that waits for feedback, as the feedback window keeps it (one column of FBTrans).
struct FeedbackTransaction
{
    QString otherUser;     // the other party's member ID
    QString itemNumber;    // decimal digits
    QString transactionId; // decimal digits
    QString type = QStringLiteral("none"); // "none", "positive", "negative" or "neutral"
    QString comment;       // the comment as chosen (encoded only when it is sent); "" when none
    QString itemName;      // "No Item Name" when the page names none

    bool marked() const { return type != QLatin1String("none"); }
};

// Reading the site's "leave feedback" page. Each pending transaction N (0, 1, 2, ...) has three form
// fields, "ouserN", "iN" and "transactidN", in the page's markup; the list ends at the first N whose
// three fields are not all there.
namespace FeedbackPage {

inline const QString NoItemName = QStringLiteral("No Item Name");
// The site's way of saying nothing waits for feedback.
inline const QString NoItemsFound = QStringLiteral("No Item(s) Found");

// The page holds "No Item(s) Found" (letter case ignored).
bool saysNoItems(const QString &page);

// The transactions in page order (the fields ending in 0 first).
QList<FeedbackTransaction> ParseTransactions(const QString &page);

// From pos: the text between the next ">" and the "<" after it, without tab characters and CR LF
// pairs; "" when either mark is missing. pos moves to that "<" (stays when there is none).
QString GetText(const QString &page, qsizetype &pos);

} // namespace FeedbackPage

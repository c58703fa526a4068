/*
 * Cuts the transactions that wait for feedback out of the page's markup by plain text search. For
 * each index N the helpers find the quoted field name, then the word "value" after it. They read
 * either a quoted text, a text ending at ">", or the first run of digits. ParseTransactions stops
 * at the first N with a field missing. Each item name is the link text after "item=" and the item
 * number, read with GetText.
 */
#include "feedback/FeedbackTransactions.h"

namespace FeedbackPage {

namespace {
constexpr auto NoCase = Qt::CaseInsensitive;

// quotedName("ouser", 1) gives "ouser1" with its quotes, so the search for field 1 can't stop
// inside "ouser10".
QString quotedName(const char *field, int n)
{
    return QLatin1Char('"') + QLatin1String(field) + QString::number(n) + QLatin1Char('"');
}

// Where the value after the field's quoted name starts: behind the "value" that follows the name.
qsizetype afterValueWord(const QString &page, const char *field, int n)
{
    const qsizetype name = page.indexOf(quotedName(field, n), 0, NoCase);
    if (name < 0)
        return -1;
    // The first "value" at or after the name counts; 5 is its length, so the result points just
    // past it.
    const qsizetype value = page.indexOf(QLatin1String("value"), name, NoCase);
    return value < 0 ? -1 : value + 5;
}

// value = "text" or value = text> : the text, blanks trimmed. Nothing when it can't be cut out.
bool textValue(const QString &page, const char *field, int n, QString &out)
{
    const qsizetype from = afterValueWord(page, field, n);
    if (from < 0)
        return false;
    qsizetype at = page.indexOf(QLatin1Char('='), from);
    if (at < 0)
        return false;
    ++at;
    // Spaces after "=" are skipped before the quote test, so value = "bob" gives bob and
    // value=bob> gives bob.
    while (at < page.size() && page[at] == QLatin1Char(' '))
        ++at;
    qsizetype end;
    if (at < page.size() && page[at] == QLatin1Char('"')) {
        ++at;
        end = page.indexOf(QLatin1Char('"'), at);
    } else {
        end = page.indexOf(QLatin1Char('>'), at);
    }
    if (end < 0)
        return false;
    out = page.mid(at, end - at).trimmed();
    return true;
}

// The first run of digits after "value".
bool digitValue(const QString &page, const char *field, int n, QString &out)
{
    qsizetype at = afterValueWord(page, field, n);
    if (at < 0)
        return false;
    // Anything before the digits is passed over, so value="123" and value=123 both give "123".
    while (at < page.size() && !(page[at] >= QLatin1Char('0') && page[at] <= QLatin1Char('9')))
        ++at;
    if (at >= page.size())
        return false;
    qsizetype end = at;
    while (end < page.size() && page[end] >= QLatin1Char('0') && page[end] <= QLatin1Char('9'))
        ++end;
    out = page.mid(at, end - at);
    return true;
}

// The text of the item's link: the first place the number stands right after "item=".
QString itemName(const QString &page, const QString &number)
{
    static const QLatin1String marker("item=");
    // Each case-insensitive hit must have "item=" directly before it; for item=123">Lamp</a> the
    // name is Lamp.
    qsizetype hit = page.indexOf(number, 0, NoCase);
    while (hit >= 0) {
        if (hit >= marker.size() && QStringView(page).mid(hit - marker.size(), marker.size()) == marker) {
            qsizetype pos = hit;
            return GetText(page, pos);
        }
        hit = page.indexOf(number, hit + number.size(), NoCase);
    }
    return NoItemName;
}
} // namespace

bool saysNoItems(const QString &page)
{
    return page.contains(NoItemsFound, NoCase);
}

QList<FeedbackTransaction> ParseTransactions(const QString &page)
{
    QList<FeedbackTransaction> found;
    for (int n = 0;; ++n) {
        FeedbackTransaction t;
        // The reads short-circuit: if any field of N is missing, the partly filled t is dropped
        // and the list ends, even when higher N exist.
        if (!textValue(page, "ouser", n, t.otherUser) || !digitValue(page, "i", n, t.itemNumber)
            || !digitValue(page, "transactid", n, t.transactionId))
            break;
        t.itemName = itemName(page, t.itemNumber);
        found.append(t);
    }
    return found;
}

QString GetText(const QString &page, qsizetype &pos)
{
    const qsizetype open = page.indexOf(QLatin1Char('>'), pos);
    if (open < 0)
        return {};
    const qsizetype close = page.indexOf(QLatin1Char('<'), open + 1);
    if (close < 0)
        return {};
    pos = close;
    QString text = page.mid(open + 1, close - open - 1);
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1String("\r\n"));
    return text;
}

} // namespace FeedbackPage

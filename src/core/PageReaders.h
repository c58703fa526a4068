#pragma once
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

struct AppState;

// Readers of an item page. Each takes the page it reads as parameters (the plain text, lines ended by
// CR LF, and where it needs it the markup) and returns what it found; none changes the page or keeps
// state between calls. Positions are 0-based indexes into the text.

// What the readers need of the user's settings.
struct ReaderValues
{
    QString DecimalSep = QStringLiteral(".");
    QString ThousandsSep = QStringLiteral(",");
    QString HomeCurrency = QStringLiteral("US");
    QString ShortDateFmt = QStringLiteral("mmm-dd-yy");
    int HourFormat = 2; // 1 = 12-hour clock, 2 = 24-hour clock
    QTimeZone localZone = QTimeZone::systemTimeZone();

    // The state's values and the system's zone as it is now.
    static ReaderValues fromState(const AppState &state);
};

// What the end-time, title and figure readers found on one page.
struct ParseResults
{
    QString ItemTitle;
    QString ItemEndTime;        // local end time: date in ShortDateFmt, two blanks, time of day
    QDateTime ItemEndUtc;       // the same end as an instant (UTC); invalid until an end was read
    QString ItemCurBid;         // "US 1,234.56" in the user's separators, "NT$ 1,234", or ""
    QString ItemNumBids;        // digits, the quantity for multi-item and fixed-price listings, or ""
    QString ItemMinBid;         // amount without currency, or ""
    QString ItemHighBidder;     // name, "(Dutch Auction)", "(Buy It Now Auction)", "(No Bids Yet)" or ""
    QString ItemSeller;         // "name (score)  Rating: ...", or ""
    QString ItemShipCost;       // amount with currency code, "See Listing", or ""
    qint16 ItemReserveNotMet = 0;
    QString ItemConvAmt;        // the "Approximately ..." line when the price is in another currency
    qsizetype titleCutFrom = 0; // the title's length on the page when it was cut to MaxTitleLength, else 0
};

// The longest title a record takes. The site allows 80 characters; a longer one is a broken or hostile
// page, and its title is cut here so that the grid, the item file and the item history never carry it.
inline constexpr qsizetype MaxTitleLength = 300;

// ---- End time and title ----

// The status line, logs and balloons show this text when the end time or title could not be read.
inline const QString EndTimeTitleError = QStringLiteral("Error! Failed To Retrieve Ending Date or Title");

// How reading the end time and title ended.
enum class EndTimeRead {
    Read,   // the end and the title were read
    Failed, // EndTimeTitleError
};

// Reads the end (from the title line of the markup, else the "End time:" line of the text) and the
// title. On a failure, results keeps its earlier ItemEndTime and
// ItemTitle, except when the end was read and only the title failed: then the end is new and the title
// empty. A date or time that is not a real one counts as not found; the end is never a made-up time.
// A title read longer than MaxTitleLength is cut to that length and titleCutFrom says so.
EndTimeRead GetItemDateTitle(const QString &pageHtml, const QString &pageText, const ReaderValues &values,
                         ParseResults &results);

// The title line after "listed in category:" and the empty line that follows it, cut before
// "Item number:"; "" when there is none.
QString ExtractItemTitle(const QString &pageText);

// The page's end (Pacific standard time when daylightTime is false, Pacific daylight time when true)
// as an instant.
QDateTime pacificPageTime(const QDate &date, const QTime &time, bool daylightTime);

// ---- Figures ----

// Runs the figure readers in order and fills the results' figure fields (not title and end time).
void GetItemStats(const QString &pageText, const QString &pageHtml, const ReaderValues &values,
                  ParseResults &results);

QString GetNumBid(const QString &text);   // digits, "Purchases", "Winning bidders list" or ""
QString GetQty(const QString &text);      // digits or ""
QString GetHighBidder(const QString &text);
QString GetSeller(const QString &text);

struct CurBidRead
{
    QString price;
    qint16 reserveNotMet = 0;
};
// The current price by the first price marker that yields one close behind it, with the reserve state
// near that marker; else the first price of the whole text, with the reserve state 0.
CurBidRead GetCurBid(const QString &text, const ReaderValues &values);
// 1 when "Reserve not met" stands in the 100 characters from st, else 0.
qint16 Check_For_Reserve_Price(const QString &text, qsizetype st);
QString GetConvAmt(const QString &text, const QString &homeCurrency);
QString GetMinBid(const QString &text, const ReaderValues &values);
// The shipping cost from the text's "Shipping costs:", else from the markup's shipping details
// (curBid gives the currency code to look for there).
QString GetShipCost(const QString &text, const QString &html, const QString &curBid, const ReaderValues &values);

struct PriceRead
{
    QString text;            // "" when no amount was found
    qsizetype parsePos = -1; // where the scan stopped: the character before the currency code (with the
                             // code), the character before the amount (without), the character after
                             // an "NT$" amount; -1 before the start of the text or when nothing was found
};
// The amount at or after sp: a whole "NT$" amount when "NT$" stands in the 8 characters from sp,
// else the digits and commas before the first "." that has two digits behind it. Commas become the
// first character of thousandsSep (kept when it is empty), the "." becomes the decimal separator.
// With denomType the currency code (the nearest run of capitals A-Z before the amount) goes in front,
// and an amount with no code before it is not a price.
PriceRead GetPrice(const QString &text, qsizetype sp, bool denomType, const ReaderValues &values);

// A stored amount ("1,234.56", "$1,234.56") in the user's separators: when its third character from
// the end is "." or ",", that becomes the decimal separator, the commas before it the thousands
// separator, and one leading character that is not a digit, "." or "," is dropped. Other texts come
// back unchanged.
QString ConvertLocale(const QString &Amt, const QString &decimalSep, const QString &thousandsSep);
QString ConvertLocale(const QString &Amt, const AppState &state);

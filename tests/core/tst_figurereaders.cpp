/*
 * Data-driven Qt Test cases that check how the page readers pull bid counts, bidders, sellers,
 * prices, minimum bids, converted amounts and shipping costs out of item page text. Each `_data`
 * slot builds rows of page text and expected strings, and its partner slot runs one reader per row
 * and compares. Many rows pad with blanks to put a field just inside and just outside a reader's
 * search distance, so the exact limits are fixed. Locale rows build `ReaderValues` from a
 * `QLocale`'s separators. The last case runs `GetItemStats` over whole fixture pages and checks
 * every field at once.
 */
#include "common/LocaleValues.h"
#include "core/PageReaders.h"

#include <QFile>
#include <QTest>

namespace {
// Page texts are written with plain line ends in the fixtures and here; the readers see CR LF lines.
QString page(QString text)
{
    // The replace works on the by-value copy, so the caller's string is left alone. Every "\n"
    // becomes "\r\n", so "Bids: 3\n" becomes "Bids: 3\r\n". Input must therefore use bare "\n"
    // only, or an existing "\r\n" would turn into "\r\r\n".
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// Gives an empty string when the file can't be opened. `itemStats` checks for that, so a missing
// fixture fails there instead of in a reader compare.
QString fixture(const QString &name)
{
    // `QUILLON_TEST_DATA` is pasted next to a string literal, so it must itself expand to a string
    // literal naming the test data folder.
    QFile f(QStringLiteral(QUILLON_TEST_DATA "/readers/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return page(QString::fromUtf8(f.readAll()));
}

// Only the two separators come from the locale; every other `ReaderValues` field keeps its
// default.
ReaderValues valuesFor(const char *localeName)
{
    // The name takes the `QLocale` form, such as "de_DE" or "fr_FR".
    const QLocale locale{QLatin1String(localeName)};
    ReaderValues v;
    v.DecimalSep = Get_Locale_Decimal(locale);
    v.ThousandsSep = Get_Locale_Thousand(locale);
    return v;
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
} // namespace

// Qt Test calls each `_data` slot before its partner. The partner reads the row's columns by name
// with `QFETCH`, so the names and types must match the `addColumn` calls.
class TestFigureReaders : public QObject
{
    Q_OBJECT
private slots:
    void numBid_data();
    void numBid();
    void qty_data();
    void qty();
    void highBidder_data();
    void highBidder();
    void seller_data();
    void seller();
    void curBid_data();
    void curBid();
    void priceInLocales_data();
    void priceInLocales();
    void priceIsReadAgainTheSame();
    void minBid_data();
    void minBid();
    void convAmt_data();
    void convAmt();
    void shipCost_data();
    void shipCost();
    void convertLocale_data();
    void convertLocale();
    void itemStats_data();
    void itemStats();
};

void TestFigureReaders::numBid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("count") << page("History: 5 bids\n") << "5";
    // "History:" followed by 5 blanks and then the digit still finds the count; row 73 shows that
    // 6 blanks do not.
    QTest::newRow("digit five blanks on") << QStringLiteral("History:") + blanks(5) + "12 bids" << "12";
    QTest::newRow("digit six blanks on") << QStringLiteral("History:") + blanks(6) + "12 bids" << "";
    QTest::newRow("zero") << page("History: 0 bids\n") << "0";
    QTest::newRow("any case") << page("Bid history: 4 bids\n") << "4";
    QTest::newRow("purchases") << page("History: 3 Purchases\n") << "Purchases";
    QTest::newRow("dutch") << page("History: Winning bidders list\n") << "Winning bidders list";
    // The 25 characters start at the count's digit.
    QTest::newRow("purchases just inside") << QStringLiteral("History: 3") + blanks(15) + "Purchases" << "Purchases";
    // The "3" is at offset 0 and 16 blanks follow, so "Purchases" spans offsets 17 to 25 and its
    // last letter falls outside the 25 characters. The count "3" is returned instead. With 15
    // blanks the word ends at offset 24 and is taken.
    QTest::newRow("purchases just outside") << QStringLiteral("History: 3") + blanks(16) + "Purchases" << "3";
    QTest::newRow("none") << page("Bids: 3\n") << "";
}

void TestFigureReaders::numBid()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetNumBid(text), expected);
}

void TestFigureReaders::qty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quantity") << page("Quantity: 10\n") << "10";
    QTest::newRow("five blanks on") << QStringLiteral("Quantity:") + blanks(5) + "7" << "7";
    QTest::newRow("six blanks on") << QStringLiteral("Quantity:") + blanks(6) + "7" << "";
    // A non-digit right after the marker gives nothing, even when a digit follows later on the
    // line.
    QTest::newRow("no digit near") << page("Quantity: none 5\n") << "";
    QTest::newRow("none") << page("Items: 5\n") << "";
}

void TestFigureReaders::qty()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetQty(text), expected);
}

void TestFigureReaders::highBidder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("score") << page("High bidder: buyer_one ( 45 )\n") << "buyer_one";
    QTest::newRow("private") << page("High bidder: buyer_one ( Private )\n") << "buyer_one";
    QTest::newRow("winning bidder") << page("Winning bidder: w1 (10)\n") << "w1";
    QTest::newRow("tab and no-break space trimmed") << page(QStringLiteral("High bidder:\u00a0bob\t( 5 )\n")) << "bob";
    // The first marker wins wherever the others stand.
    QTest::newRow("marker order") << page("High Bid: US $5.00 (2)\nHigh bidder: realname ( 7 )\n") << "realname";
    QTest::newRow("no score skips to next occurrence")
        << page("High bidder: bob (see notes)\nHigh bidder: carol ( 3 )\n") << "carol";
    // A 39-letter name puts "(" as the 40th character after "High bidder: ", which is still
    // accepted. The next row moves it one further and gets nothing.
    QTest::newRow("paren 40 on") << QStringLiteral("High bidder: ") + QString(39, QLatin1Char('a')) + "(5)"
                                 << QString(39, QLatin1Char('a'));
    QTest::newRow("paren 41 on") << QStringLiteral("High bidder: ") + QString(40, QLatin1Char('a')) + "(5)" << "";
    QTest::newRow("no paren") << page("High bidder: bob\n") << "";
    // The bidder line has no paren of its own, and the "(" found on the seller line is not taken
    // as the bidder's score, so nothing is returned.
    QTest::newRow("private bidder before a short seller line")
        << page("High bidder: User ID kept private\nSeller: ab ( 12 )\n") << "";
    // After that rejection the search moves on to the next "High bidder:" and reads "carol".
    QTest::newRow("paren on a later line, then a real bidder")
        << page("High bidder: User ID kept private\nSeller: ab ( 12 )\nHigh bidder: carol ( 3 )\n") << "carol";
    QTest::newRow("blank name") << page("High bidder: ( 45 )\n") << "";
    // Signed scores with or without blanks inside the parens count as scores; a sign alone, as in
    // the "- " row below, does not.
    QTest::newRow("negative score") << page("High bidder: cardshark_99 ( -1 )\n") << "cardshark_99";
    QTest::newRow("signed score") << page("High bidder: cardshark_99 (+12)\n") << "cardshark_99";
    QTest::newRow("sign without digits") << page("High bidder: bob ( - )\n") << "";
    QTest::newRow("none") << page("Seller: x (1)\n") << "";
    // Pages full of markers: each is looked at once.
    QTest::newRow("many markers without a score")
        << QStringLiteral("High bidder: x\r\n").repeated(100000) + QStringLiteral("High bidder: carol ( 3 )") << "carol";
    QTest::newRow("many of the last marker only")
        << QStringLiteral("High Bid x\r\n").repeated(100000) + QStringLiteral("High Bid carol ( 3 )") << "carol";
}

void TestFigureReaders::highBidder()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetHighBidder(text), expected);
}

void TestFigureReaders::seller_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The blanks inside the score are dropped, giving "1234". The rating is added after two blanks
    // and "Rating: ", and the feedback line's trailing blank is trimmed.
    QTest::newRow("score and rating") << page("Seller: lampseller ( 1 234 )\nFeedback: 99.5% Positive \n")
                                      << "lampseller (1234)  Rating: 99.5% Positive";
    QTest::newRow("no feedback line") << page("Seller: lampseller ( 1 234 )\n") << "lampseller (1234)";
    // A feedback line with no line end after it is not read, so only the name and score come back.
    QTest::newRow("feedback without line end") << QStringLiteral("Seller: s (3)\nFeedback: 100%") << "s (3)";
    // With no closing paren only the name is kept.
    QTest::newRow("no closing paren") << QStringLiteral("Seller: lampseller ( 12") << "lampseller";
    QTest::newRow("paren too far") << QStringLiteral("Seller: ") + QString(40, QLatin1Char('s')) + "(5)" << "";
    QTest::newRow("none") << page("High bidder: x (1)\n") << "";
}

void TestFigureReaders::seller()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetSeller(text), expected);
}

void TestFigureReaders::curBid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("reserve");
    // The "$" is dropped and one blank goes between the code and the amount. With the default
    // `ReaderValues`, the page's "1,234.56" is kept as written.
    QTest::newRow("current bid") << page("Current bid: US $1,234.56\n") << "US 1,234.56" << 0;
    QTest::newRow("reserve not met") << page("Current bid: US $5.00 Reserve not met\n") << "US 5.00" << 1;
    // The reserve window is the 100 characters from the marker's colon (index 11).
    QTest::newRow("reserve at window end")
        << QStringLiteral("Current bid: US $5.00") + blanks(96 - 21) + "Reserve not met" << "US 5.00" << 1;
    QTest::newRow("reserve past window")
        << QStringLiteral("Current bid: US $5.00") + blanks(97 - 21) + "Reserve not met" << "US 5.00" << 0;
    QTest::newRow("code 19 after marker") << QStringLiteral("Current bid:") + blanks(19) + "US $9.00\r\nPrice: GBP 3.00\r\n"
                                          << "US 9.00" << 0;
    // The code now starts 20 blanks after the marker, so "Current bid:" is rejected and the next
    // marker, "Price:", supplies "GBP 3.00".
    QTest::newRow("code 20 after marker") << QStringLiteral("Current bid:") + blanks(20) + "US $9.00\r\nPrice: GBP 3.00\r\n"
                                          << "GBP 3.00" << 0;
    QTest::newRow("marker order") << page("Price: US $3.00\nCurrent bid: US $5.00\n") << "US 5.00" << 0;
    QTest::newRow("winning bid") << page("Winning bid: EUR 12.00\n") << "EUR 12.00" << 0;
    QTest::newRow("starts at") << page("Starts at C $7.50\n") << "C 7.50" << 0;
    // Without a marker the first price of the page counts; no reserve state is read for it.
    QTest::newRow("first price anywhere") << page("Something US $7.25 Reserve not met\n") << "US 7.25" << 0;
    // "NT$" is kept whole as the code, and an amount with no decimal part is accepted.
    QTest::newRow("taiwan") << page("Current bid: NT$1,234\n") << "NT$ 1,234" << 0;
    QTest::newRow("taiwan NT$ within 8") << QStringLiteral("Current bid:") + blanks(4) + "NT$1,234" << "NT$ 1,234" << 0;
    // "NT$" is looked for within 8 characters after the marker; at 6 blanks, "NT$" is already too
    // far.
    QTest::newRow("taiwan NT$ beyond 8") << QStringLiteral("Current bid:") + blanks(6) + "NT$1,234" << "" << 0;
    // The first "." with two digits behind it is the decimal point, whatever the page meant.
    QTest::newRow("dot grouped amount") << page("Current bid: EUR 1.234,50\n") << "EUR 1.23" << 0;
    // An amount with no currency code before it is not a price.
    QTest::newRow("no code before amount") << QStringLiteral("12.00 for all") << "" << 0;
    QTest::newRow("nothing") << page("Current bid: none\n") << "" << 0;
    // A 200,001-character amount is returned whole, so long runs of digits and separators are
    // neither cut short nor dropped.
    QTest::newRow("a run of 200,000 digits")
        << QStringLiteral("Current bid: US $") + QStringLiteral("1,").repeated(100000) + QStringLiteral("1.00")
        << QStringLiteral("US ") + QStringLiteral("1,").repeated(100000) + QStringLiteral("1.00") << 0;
}

void TestFigureReaders::curBid()
{
    QFETCH(QString, text);
    QFETCH(QString, price);
    QFETCH(int, reserve);
    // Default `ReaderValues` leave the page's number format untouched, as every expected price in
    // these rows shows.
    const CurBidRead read = GetCurBid(text, ReaderValues());
    QCOMPARE(read.price, price);
    QCOMPARE(int(read.reserveNotMet), reserve);
}

void TestFigureReaders::priceInLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("curBid");
    QTest::addColumn<QString>("taiwan");
    QTest::addColumn<QString>("minBid");
    QTest::newRow("en_US") << "en_US" << "US 1,234.56" << "NT$ 1,234" << "1,259.56";
    QTest::newRow("de_DE") << "de_DE" << "US 1.234,56" << "NT$ 1.234" << "1.259,56";
    QTest::newRow("fr_FR") << "fr_FR" << QStringLiteral("US 1\u00a0234,56") << QStringLiteral("NT$ 1\u00a0234")
                           << QStringLiteral("1\u00a0259,56");
    // The de_CH rows are built from whatever separator `Get_Locale_Thousand` returns, so no
    // particular character is written into the row.
    const QString ch = Get_Locale_Thousand(QLocale(QStringLiteral("de_CH")));
    QTest::newRow("de_CH") << "de_CH" << "US 1" + ch + "234.56" << "NT$ 1" + ch + "234" << "1" + ch + "259.56";
}

void TestFigureReaders::priceInLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, curBid);
    QFETCH(QString, taiwan);
    QFETCH(QString, minBid);
    // `valuesFor` takes a `const char *`, hence the Latin-1 conversion of the row's locale name.
    const ReaderValues v = valuesFor(locale.toLatin1().constData());
    QCOMPARE(GetCurBid(page("Current bid: US $1,234.56\n"), v).price, curBid);
    QCOMPARE(GetCurBid(page("Current bid: NT$1,234\n"), v).price, taiwan);
    // The minimum bid comes back as the amount alone, without its currency code, in the locale's
    // separators.
    QCOMPARE(GetMinBid(page("Your maximum bid:\n(Enter US $1,259.56 or more)\n"), v), minBid);
}

void TestFigureReaders::priceIsReadAgainTheSame()
{
    // A rejected marker and the whole-text fallback read the same amount twice; the page text is
    // never changed, so the second read gives the same amount in a locale that groups with ".".
    const ReaderValues de = valuesFor("de_DE");
    // The 25 blanks put the code past the marker's 19-character reach, so the price is found by
    // the whole-text fallback.
    const QString text = QStringLiteral("Current bid:") + blanks(25) + "US $1,234.56\r\n";
    const QString before = text;
    QCOMPARE(GetCurBid(text, de).price, QStringLiteral("US 1.234,56"));
    QCOMPARE(GetPrice(text, 0, true, de).text, QStringLiteral("US 1.234,56"));
    QCOMPARE(text, before);
}

void TestFigureReaders::minBid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("enter amount") << page("Your maximum bid:\n(Enter US $12.50 or more)\n") << "12.50";
    // The character before the amount must lie 1 to 15 characters after "(Enter".
    QTest::newRow("15 on") << QStringLiteral("Your maximum bid: (Enter") + blanks(15) + "$12.50" << "12.50";
    QTest::newRow("16 on") << QStringLiteral("Your maximum bid: (Enter") + blanks(16) + "$12.50" << "";
    // Zero characters between "(Enter" and the amount is below the 1-character minimum, so nothing
    // is read.
    QTest::newRow("amount right after") << QStringLiteral("Your maximum bid: (Enter12.50 or more)") << "";
    // With two bid boxes, the amount from the last one is returned.
    QTest::newRow("last bid box counts")
        << page("Your maximum bid:\n(Enter US $1.00 or more)\nYour maximum bid:\n(Enter US $2.00 or more)\n") << "2.00";
    QTest::newRow("no enter") << page("Your maximum bid:\nUS $2.00\n") << "";
    QTest::newRow("no box") << page("(Enter US $2.00 or more)\n") << "";
}

void TestFigureReaders::minBid()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GetMinBid(text, ReaderValues()), expected);
}

void TestFigureReaders::convAmt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    // When the line's code matches the home currency, the whole "Approximately …" line is returned
    // as written, "$" included.
    QTest::newRow("converted") << page("Current bid: GBP 10.00\nApproximately US $18.50\n") << "US"
                               << "Approximately US $18.50";
    QTest::newRow("other home currency") << page("Approximately EUR 12.00\n") << "US" << "";
    // Without a line end after it, the converted line is not read.
    QTest::newRow("no line end") << QStringLiteral("Approximately US $18.50") << "US" << "";
    QTest::newRow("none") << page("Current bid: GBP 10.00\n") << "US" << "";
}

void TestFigureReaders::convAmt()
{
    QFETCH(QString, text);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(GetConvAmt(text, home), expected);
}

void TestFigureReaders::shipCost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("curBid");
    QTest::addColumn<QString>("expected");
    // Markup whose "Shipping, payment details" heading is followed by a "Shipping cost" cell and
    // an amount. It serves as the source when the text itself gives no shipping line.
    const QString details = QStringLiteral("<div>Shipping, payment details</div><table><tr><td>Shipping cost</td>"
                                           "<td>Service</td><td>US $7.95</td></tr></table>");
    // A text shipping line wins; the markup is empty here and the current bid's code plays no
    // part.
    QTest::newRow("text") << page("Shipping costs: US $5.00\n") << "" << "US 1.00" << "US 5.00";
    // The code must start fewer than 20 characters after the "s" of "costs".
    QTest::newRow("code 19 on") << QStringLiteral("Shipping costs:") + blanks(18) + "US $5.00" << "" << "" << "US 5.00";
    // Past the distance, or with no amount at all as in the next row, the result is "See Listing"
    // and not an empty string.
    QTest::newRow("code 20 on") << QStringLiteral("Shipping costs:") + blanks(19) + "US $5.00" << "" << "" << "See Listing";
    QTest::newRow("no amount") << page("Shipping costs: Calculated\n") << "" << "" << "See Listing";
    // The markup amount is taken only when its code matches the current bid's; "GBP 1.00" in the
    // row below gives "".
    QTest::newRow("markup") << page("Current bid: US $1.00\n") << details << "US 1.00" << "US 7.95";
    // With two details headings, the amount after the last one is used.
    QTest::newRow("markup last details") << ""
                                         << "Shipping, payment details<p>Shipping cost GBP 1.00</p>" + details
                                         << "US 1.00" << "US 7.95";
    QTest::newRow("markup other currency") << "" << details << "GBP 1.00" << "";
    // Without the details heading, a shipping cost cell alone gives nothing.
    QTest::newRow("markup no details") << "" << QStringLiteral("<td>Shipping cost</td><td>US $7.95</td>") << "US 1.00"
                                       << "";
    // The amount must come within 1000 characters of the heading; here the blanks alone are 1000.
    QTest::newRow("markup amount beyond 1000")
        << "" << "Shipping, payment details Shipping cost US" + blanks(1000) + "$7.95" << "US 1.00" << "";
}

void TestFigureReaders::shipCost()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QFETCH(QString, curBid);
    QFETCH(QString, expected);
    QCOMPARE(GetShipCost(text, html, curBid, ReaderValues()), expected);
}

void TestFigureReaders::convertLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en_US dollar") << "en_US" << "$1,234.56" << "1,234.56";
    QTest::newRow("de_DE dollar") << "de_DE" << "$1,234.56" << "1.234,56";
    // The stored "," grouping and "." decimal are swapped into the locale's own form.
    QTest::newRow("de_DE stored") << "de_DE" << "1,234,567.00" << "1.234.567,00";
    // An amount already in the locale's form stays as it is.
    QTest::newRow("de_DE its own form") << "de_DE" << "1.234,56" << "1.234,56";
    QTest::newRow("fr_FR") << "fr_FR" << "1,234.56" << QStringLiteral("1\u00a0234,56");
    const QString ch = Get_Locale_Thousand(QLocale(QStringLiteral("de_CH")));
    QTest::newRow("de_CH") << "de_CH" << "1,234.56" << "1" + ch + "234.56";
    // Too short to hold a decimal part, so it is returned unchanged.
    QTest::newRow("two characters") << "de_DE" << "12" << "12";
    // The third character from the end is a digit, not a separator, so there is no decimal point
    // to swap and "1,234" is left alone.
    QTest::newRow("third from end a digit") << "de_DE" << "1,234" << "1,234";
    // The leading "$" is removed before the separators are swapped.
    QTest::newRow("one sign dropped") << "de_DE" << "$12.00" << "12,00";
}

void TestFigureReaders::convertLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    const ReaderValues v = valuesFor(locale.toLatin1().constData());
    QCOMPARE(ConvertLocale(amount, v.DecimalSep, v.ThousandsSep), expected);
}

void TestFigureReaders::itemStats_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("expected"); // bids, bidder, price, conv, min, seller, ship
    QTest::addColumn<int>("reserve");
    // Fixture base names; `itemStats` adds ".txt" for the page text and ".html" for the optional
    // markup.
    QTest::newRow("running auction")
        << "running-us" << "US"
        << QStringList{"12", "buyer_one", "US 1,234.56", "", "1,259.56", "lampseller (1234)  Rating: 99.5% Positive",
                       "US 15.00"}
        << 1;
    QTest::newRow("buy it now in pounds")
        << "buyitnow-gbp" << "US"
        << QStringList{"7", "(Buy It Now Auction)", "GBP 10.00", "Approximately US $18.50", "",
                       "clockshop (88)  Rating: 100% Positive", "GBP 4.50"}
        << 0;
    // With home currency "NT", a Taiwan page has no converted line, and a seller without a
    // feedback line keeps just the name and score.
    QTest::newRow("dutch auction in Taiwan")
        << "dutch-tw" << "NT" << QStringList{"4", "(Dutch Auction)", "NT$ 1,500", "", "1,550", "toyland (5)", ""} << 0;
}

void TestFigureReaders::itemStats()
{
    QFETCH(QString, file);
    QFETCH(QString, home);
    QFETCH(QStringList, expected);
    QFETCH(int, reserve);
    const QString text = fixture(file + ".txt");
    QVERIFY(!text.isEmpty());
    QFile html(QStringLiteral(QUILLON_TEST_DATA "/readers/") + file + ".html");
    // A missing .html file gives empty markup instead of a failure, so fixtures without markup
    // still run.
    const QString markup = html.open(QIODevice::ReadOnly) ? QString::fromUtf8(html.readAll()) : QString();

    ReaderValues v;
    v.HomeCurrency = home;
    ParseResults r;
    r.ItemReserveNotMet = 1; // a previous page's state must not stay
    GetItemStats(text, markup, v, r);
    // The fields are gathered in the same order as the expected column comment, so one compare
    // shows every mismatch together.
    QCOMPARE((QStringList{r.ItemNumBids, r.ItemHighBidder, r.ItemCurBid, r.ItemConvAmt, r.ItemMinBid, r.ItemSeller,
                          r.ItemShipCost}),
             expected);
    QCOMPARE(int(r.ItemReserveNotMet), reserve);
}

// Runs the tests with a `QCoreApplication`, since the readers need no widgets.
QTEST_GUILESS_MAIN(TestFigureReaders)
#include "tst_figurereaders.moc"

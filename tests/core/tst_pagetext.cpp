/*
 * Tests that turn item page markup into plain text. PageText::ParseHTML cuts the page at the first
 * cut marker it finds, or at 32000 characters when there is none, converts the part up to the cut
 * into text with CR LF line ends, and brings back the last bid box. HtmlText::innerText renders
 * markup as a browser shows it in one pass, whatever the nesting or breakage. PageText::ParseText
 * finds a text standing alone between markup or control characters. CheckSpecChar turns the four
 * title entities back into signs and is checked against a pass-by-pass procedure.
 */
#include "pagetext/HtmlText.h"
#include "pagetext/PageText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Each line end in the converted text; itemPages also splits on it to get the last line.
const QString CRLF = QStringLiteral("\r\n");

// Returns an empty string when the file cannot be opened, which itemPages rejects with its isEmpty
// check before parsing.
QString fixture(const QString &name)
{
    QFile f(QStringLiteral(QUILLON_TEST_DATA "/pagetext/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Every line end is CR LF: no CR or LF stands alone.
bool onlyCrLf(const QString &text)
{
    // A CR needs an LF right after it and an LF needs a CR right before it, so "a\r\nb" passes
    // while "a\nb" or a trailing "\r" fails. An empty text passes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

// The four title entities replaced pass by pass, the first of each per pass, until a pass changes
// nothing: the procedure the linear replacement must agree with.
QString checkSpecCharByPasses(QString s)
{
    // Paired by index with signs: entities[i] turns into signs[i].
    const QString entities[] = {QStringLiteral("&amp;"), QStringLiteral("&quot;"), QStringLiteral("&lt;"),
                                QStringLiteral("&gt;")};
    const QString signs[] = {QStringLiteral("&"), QStringLiteral("\""), QStringLiteral("<"), QStringLiteral(">")};
    // Each pass replaces only the first match of each entity, so "&lt;&lt;&lt;" takes three
    // changing passes and a fourth that ends the loop. Later entities in a pass search the text
    // the earlier ones already changed. So "&amp;lt;" becomes "&lt;" at i = 0 and then "<" at i =
    // 2 in the same pass.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < 4; ++i) {
            // The case-insensitive search lets "&AMP;" and "&Lt;" count, as the capitals row of
            // checkSpecChar_data expects.
            const qsizetype at = s.indexOf(entities[i], 0, Qt::CaseInsensitive);
            if (at >= 0) {
                s.replace(at, entities[i].size(), signs[i]);
                changed = true;
            }
        }
    }
    return s;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without it.
class TestPageText : public QObject
{
    Q_OBJECT
private slots:
    void itemPages_data();
    void itemPages();
    void cutWithoutMarker();
    void cutMarkers_data();
    void cutMarkers();
    void bidBox();
    void innerText_data();
    void innerText();
    void deepNesting();
    void brokenShapes_data();
    void brokenShapes();
    void parseText_data();
    void parseText();
    void checkSpecChar_data();
    void checkSpecChar();
    void checkSpecCharMatchesRepeatedPasses();
};

void TestPageText::itemPages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("cutMarker");
    QTest::addColumn<QStringList>("runs");    // each must stand in the text, line ends included
    QTest::addColumn<QStringList>("missing"); // texts that must not stand in it
    // The text after the last CR LF, which is where the cut ends the text.
    QTest::addColumn<QString>("lastLine");

    // The cut keeps only the first letter of the marker, yet the last line is the bid box. That
    // box comes back after the cut, as bidBox checks.
    QTest::newRow("running, table layout, cut at the Description heading")
        << QStringLiteral("item_running.html") << 1
        << QStringList{
               QStringLiteral("Listed in category: Collectibles > Lamps\r\n\r\n"
                              "Vintage Brass &amp; Copper Lamp \"Deco\" Item number: 4512345678\r\n"),
               QStringLiteral("\r\nCurrent bid: US $1,234.56 (Reserve not met)\r\n"),
               QStringLiteral("\r\nTime left: 2 days 3 hours\r\n"),
               QStringLiteral("\r\nEnd time: Mar-12-05 18:30:00 PST\r\n"),
               QStringLiteral("\r\nHistory: 5 bids\r\n"),
               QStringLiteral("\r\nHigh bidder: buyer_one ( 45 )\r\n"),
               QStringLiteral("\r\nSeller: lampseller ( 1 234 )\r\nFeedback: 99.5% Positive\r\n"),
               QStringLiteral("\r\nShipping costs: US $5.00 - Standard Shipping\r\nShips to: Worldwide\r\n"),
               QStringLiteral("\r\nYour maximum bid:  (Enter US $12.50 or more)")}
        << QStringList{QStringLiteral("notareadername"), QStringLiteral("XX $"), QStringLiteral("pageName"),
                       QStringLiteral("font-weight"), QStringLiteral("eBay:"), QStringLiteral("Review bid"),
                       QStringLiteral("Shipping, payment details")}
        << QStringLiteral("Your maximum bid:  (Enter US $12.50 or more)");

    // Description stands here only inside longer texts, so it is not taken as a marker. The cut
    // falls at Ships to:, whose S ends the last line.
    QTest::newRow("paragraph layout, Description only inside longer texts, cut at Ships to:")
        << QStringLiteral("item_dutch.html") << 3
        << QStringList{
               QStringLiteral("Listed in category: Toys & Hobbies > Marbles\r\n\r\nGlass Marbles, lot of 50\r\n"),
               QStringLiteral("\r\nCurrent bid: GBP 10.00\r\nApproximately US $18.50\r\n"),
               QStringLiteral("\r\nQuantity: 10 Time left: 1 hour 5 mins\r\n"),
               QStringLiteral("\r\nHistory: Winning bidders list\r\n"),
               QStringLiteral("\r\nEnd time: Apr-03-05 09:15:30 PDT\r\n"),
               QStringLiteral("\r\nSeller: marble_uk ( 310 )\r\nFeedback: 100% Positive\r\n"),
               QStringLiteral("\r\nA lot of fifty hand-made glass marbles, each about 16 mm.\r\n\r\n"
                              "Payment: PayPal\r\nPostage within 3 days\r\n\r\n")}
        << QStringList{QStringLiteral("Not in the text"), QStringLiteral("go(")}
        << QStringLiteral("Shipping and handling: S");

    // The text stops at the D of the marker, so the description text after it must not appear.
    QTest::newRow("div layout, Description with a blank after it, NT$ amounts")
        << QStringLiteral("item_taiwan.html") << 2
        << QStringList{
               QStringLiteral("Listed in category: Jewelry > Jade\r\n\r\nJade Pendant Item number: 4555000111\r\n"),
               QStringLiteral("\r\nCurrent bid: NT$1,234\r\nHistory: 3 bids\r\nHigh bidder: jade_fan ( 12 )\r\n"
                              "End time: May-20-05 22:00:00 PST\r\n")}
        << QStringList{QStringLiteral("Hand-carved"), QStringLiteral("NT$1\r\n")}
        << QStringLiteral("D");
}

void TestPageText::itemPages()
{
    QFETCH(QString, file);
    QFETCH(int, cutMarker);
    QFETCH(QStringList, runs);
    QFETCH(QStringList, missing);
    QFETCH(QString, lastLine);

    const QString html = fixture(file);
    QVERIFY(!html.isEmpty());
    // One call gives the text together with the marker number, the cut position and the count of
    // converted characters.
    const PageTextResult page = PageText::ParseHTML(html);
    QCOMPARE(page.cutMarker, cutMarker);
    // The character at the cut is still converted, which is why texts cut at a marker end in that
    // marker's first letter.
    QCOMPARE(page.converted, page.cutAt + 1);
    QVERIFY(onlyCrLf(page.text));
    // Block breaks before the first text are dropped, so the text never opens with a line end.
    QVERIFY(!page.text.startsWith(CRLF));
    for (const QString &run : runs)
        QVERIFY2(page.text.contains(run), qPrintable(run));
    for (const QString &text : missing)
        QVERIFY2(!page.text.contains(text), qPrintable(text));
    QCOMPARE(page.text.split(CRLF).last(), lastLine);
    // The title reader gets the entities of the title back.
    const qsizetype title = page.text.indexOf(QStringLiteral("Vintage"));
    // Only the running page holds the title. Its 38 characters are "Vintage Brass &amp; Copper
    // Lamp \"Deco\"", counted with the entity undecoded.
    if (title >= 0)
        QCOMPARE(PageText::CheckSpecChar(page.text.mid(title, 38)),
                 QStringLiteral("Vintage Brass & Copper Lamp \"Deco\""));
}

void TestPageText::cutWithoutMarker()
{
    // A page without a marker is taken whole up to 32000 characters and cut after the 32000th beyond.
    const QString row = QStringLiteral("<div>History: 1 bid &amp; more</div>\n"); // 38 characters
    QString page;
    // Adds 526 rows of 38 characters, 19988 in all, which stays below the 32000 limit.
    while (page.size() + row.size() <= 20000)
        page += row;
    PageTextResult r = PageText::ParseHTML(page);
    QCOMPARE(r.cutMarker, 0);
    // A cutAt of -1 means no cut, and converted then covers the whole page.
    QCOMPARE(r.cutAt, qsizetype(-1));
    QCOMPARE(r.converted, page.size());
    // One decoded line for each row shows that every row, and the entity in it, was converted.
    QCOMPARE(r.text.count(QStringLiteral("History: 1 bid & more")), page.size() / row.size());

    // 39976 characters, so the 32000 limit now falls inside the page.
    QString longPage = page + page; // about 40000 characters
    // At 31980 the 17-character paragraph ends at 31997, before the limit.
    const qsizetype at = 32000 - 20;
    longPage.insert(at, QStringLiteral("<p>Last words</p>"));      // stands before the cut
    // Placed after the first insertion has already grown the page, so its markup starts beyond
    // character 32000.
    longPage.insert(32000 + 5, QStringLiteral("<p>Beyond it</p>")); // starts after it
    r = PageText::ParseHTML(longPage);
    // Exactly 32000 characters are converted and the rest of the page is ignored.
    QCOMPARE(r.converted, qsizetype(32000));
    QVERIFY(r.text.contains(QStringLiteral("\r\n\r\nLast words\r\n\r\n")));
    QVERIFY(!r.text.contains(QStringLiteral("Beyond")));
}

void TestPageText::cutMarkers_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("marker");
    QTest::addColumn<QString>("text");

    // Description stands last in the page but is marker 1 and is tried first, so the text runs up
    // to its D.
    QTest::newRow("markers are tried in order, not by position")
        << QStringLiteral("<p>Item location: Ohio</p><p>Ships to: US</p><h2>Description</h2><p>desc</p>")
        << 1 << QStringLiteral("Item location: Ohio\r\n\r\nShips to: US\r\n\r\nD");
    // CR, LF and tab around the word still let it stand alone as the Description marker.
    QTest::newRow("Description with line breaks and tabs around it")
        << QStringLiteral("<p>a</p><td>\r\n\tDescription\r\n</td>tail") << 1 << QStringLiteral("a\r\n\r\nD");
    // The upper-case heading is no marker and stays in the text, so the cut falls at Item
    // location:, marker 4.
    QTest::newRow("Description in another case is no marker")
        << QStringLiteral("<p>a</p><h2>DESCRIPTION</h2><p>Item location: x</p>") << 4
        << QStringLiteral("a\r\n\r\nDESCRIPTION\r\n\r\nI");
    // Item location: stands first in the page, but Ships to: (marker 3) is tried before it and
    // wins.
    QTest::newRow("Ships to: before Item location:")
        << QStringLiteral("<p>a</p><p>Item location: x</p><p>Ships to: y</p>") << 3
        << QStringLiteral("a\r\n\r\nItem location: x\r\n\r\nS");
    // The marker lies inside the img tag's attribute. The cut leaves that tag unfinished, so it is
    // dropped and only "a" remains.
    QTest::newRow("a cut inside a tag drops the tag")
        << QStringLiteral("<p>a</p><img alt=\"Ships to: all\"><p>b</p>") << 3 << QStringLiteral("a");
}

void TestPageText::cutMarkers()
{
    QFETCH(QString, html);
    QFETCH(int, marker);
    QFETCH(QString, text);
    const PageTextResult r = PageText::ParseHTML(html);
    QCOMPARE(r.cutMarker, marker);
    QCOMPARE(r.text, text);
}

void TestPageText::bidBox()
{
    // The last bid box (any letter case) comes back after a CR LF, even one that stands before the cut.
    const QString html = QStringLiteral(
        "<p>Current bid: US $3.00</p><b>Your maximum bid:</b> (Enter US $3.50 or more)"
        "<h2>Description</h2><p>Lots of text</p>"
        "<table><tr><td><B>your MAXIMUM bid:</B></td><td><input name=m> (Enter US $4.00 or more)</td></tr></table>"
        "<p>Help</p>");
    const PageTextResult r = PageText::ParseHTML(html);
    QCOMPARE(r.cutMarker, 1);
    // bidBoxAt is the index of the ">" that closes the B tag of the last bid box, found here with
    // lastIndexOf.
    QCOMPARE(r.bidBoxAt, html.lastIndexOf(QStringLiteral(">your")));
    // The first bid box lies before the cut and stays inline. The last comes after "D" and one CR
    // LF, its cells joined by a blank and the input tag dropped.
    QCOMPARE(r.text, QStringLiteral("Current bid: US $3.00\r\n\r\nYour maximum bid: (Enter US $3.50 or more)\r\n\r\nD"
                                    "\r\nyour MAXIMUM bid: (Enter US $4.00 or more)\r\n\r\nHelp"));

    // This page has no marker and no cut, and bidBoxAt comes back -1 with the text simply
    // converted.
    const PageTextResult none = PageText::ParseHTML(QStringLiteral("<b>Your maximum bid: </b>x"));
    QCOMPARE(none.bidBoxAt, qsizetype(-1));
    QCOMPARE(none.text, QStringLiteral("Your maximum bid: x"));
}

void TestPageText::innerText_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("text");

    // Lines and blocks.
    QTest::newRow("paragraphs leave an empty line") << "<p>one</p><p>two</p>" << "one\r\n\r\ntwo";
    QTest::newRow("heading") << "x<h1>Title</h1>y" << "x\r\n\r\nTitle\r\n\r\ny";
    // A div yields a single CR LF, while paragraphs and headings leave an empty line.
    QTest::newRow("div breaks once") << "a<div>b</div><div>c</div>d" << "a\r\nb\r\nc\r\nd";
    // Breaks from nested or adjacent blocks do not add up: at most one empty line stands between
    // the two texts.
    QTest::newRow("nested blocks merge") << "<div><div><p>a</p></div></div><div>b</div>" << "a\r\n\r\nb";
    QTest::newRow("block closes an open paragraph") << "<p>a<div>b</div>c" << "a\r\n\r\nb\r\nc";
    QTest::newRow("br") << "a<br>b<BR/>c" << "a\r\nb\r\nc";
    QTest::newRow("two br leave an empty line") << "a<br><br>b" << "a\r\n\r\nb";
    QTest::newRow("br ending a block") << "<div>a<br></div><div>b</div>" << "a\r\nb";
    // Unlike block breaks, br breaks at the start and end of the text are kept.
    QTest::newRow("br at the start and end stay") << "<br>a<br>" << "\r\na\r\n";
    QTest::newRow("no breaks at the ends") << "<p><div>a</div></p>" << "a";
    QTest::newRow("lists") << "x<ul><li>a</li><li>b<ol><li>c</li></ol></li></ul>y"
                           << "x\r\n\r\na\r\nb\r\nc\r\n\r\ny";
    QTest::newRow("hr, center, form") << "a<hr>b<center>c</center><form>d</form>" << "a\r\nb\r\nc\r\nd";

    // Whitespace.
    QTest::newRow("whitespace collapses") << "  a \t\r\n  b\n\n c  " << "a b c";
    QTest::newRow("no blank at line ends") << "<div> a </div> <div> b </div>" << "a\r\nb";
    QTest::newRow("inline tags keep their blanks") << "<b>Seller:</b> <a href=x>me</a>" << "Seller: me";
    QTest::newRow("inline tags without blanks join") << "<b>US</b><i>$5</i>" << "US$5";
    QTest::newRow("nbsp is a kept blank") << "a&nbsp;&nbsp;b&#160;c\u00a0d" << "a  b c d";
    // A non-breaking space counts as content, so its div stays a line holding one blank.
    QTest::newRow("nbsp alone makes a line") << "<div>a</div><div>&nbsp;</div><div>b</div>" << "a\r\n \r\nb";
    QTest::newRow("pre keeps whitespace") << "a<pre>\n x  y\r\n\tz</pre>b" << "a\r\n\r\n x  y\r\n\tz\r\n\r\nb";

    // Tables.
    QTest::newRow("rows are lines, cells one blank apart")
        << "<table><tr><td>High bidder:</td><td>bob</td></tr><tr><td>a</td><td></td><td> </td><td>b</td></tr></table>"
        << "High bidder: bob\r\na b";
    // The inner table starts a line inside the cell, and its end breaks again before the next
    // cell.
    QTest::newRow("nested table") << "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</td></tr></table>"
                                  << "a\r\nb c\r\nd";
    // Cells and rows close implicitly when the next one or the table end comes.
    QTest::newRow("cells without end tags") << "<table><tr><td>a<td>b<tr><td>c</table>" << "a b\r\nc";

    // Entities.
    QTest::newRow("named") << "&lt;b&gt; &amp; &quot;x&quot; &apos;y&apos; &pound;5 &eacute;" << "<b> & \"x\" 'y' £5 é";
    // "&#67" without a semicolon still decodes. 128 and 150 map to the Windows-1252 signs € and –,
    // and zero, a lone surrogate and a value beyond U+10FFFF become U+FFFD.
    QTest::newRow("numeric") << "&#65;&#x42;&#X43;&#67 &#128;&#150;&#0;&#xD800;&#1114112;"
                             << "ABCC €–\ufffd\ufffd\ufffd";
    // Legacy names decode even without a semicolon and when letters follow, e.g. "&ampx" gives
    // "&x". "&AMP;" is a known name too.
    QTest::newRow("bare legacy names") << "&copy2005 &ampx &notit; &AMP;" << "©2005 &x ¬it; &";
    QTest::newRow("not references") << "& &; &bogus; &#; &#x; R&D" << "& &; &bogus; &#; &#x; R&D";
    // Decoding runs once, so the "&" that "&amp;" yields never starts another reference.
    QTest::newRow("only the decoded form is decoded") << "&amp;lt;" << "&lt;";
    QTest::newRow("astral") << "&#x1F600;" << QString::fromUtf8("\xF0\x9F\x98\x80");

    // Dropped content.
    QTest::newRow("head parts") << "<head><title>T</title><style>p{}</style><meta x></head><body>a</body>" << "a";
    // Script content is raw text, so its quoted end tags and paragraph are neither markup nor
    // shown.
    QTest::newRow("script with markup inside")
        << "a<script>if (x<y) document.write('</div><p>no</p>');</script>b" << "ab";
    QTest::newRow("script end tag in any case") << "a<SCRIPT>x</ScRiPt >b" << "ab";
    // "<!---->" and "<!-->" are complete comments. "<?php e ?>" ends at its first ">", which is
    // why f shows.
    QTest::newRow("comments and doctype") << "<!DOCTYPE html>a<!-- x <p>y</p> -->b<!---->c<!-->d<?php e ?>f"
                                          << "abcdf";
    QTest::newRow("noscript, iframe, textarea") << "a<noscript>n</noscript><iframe>i</iframe><textarea>t</textarea>b"
                                                << "ab";
    // Nested templates are dropped with all they hold.
    QTest::newRow("template") << "a<template><p>x<template>y</template>z</p></template>b" << "ab";

    // Pieces of markup.
    QTest::newRow("text before the first tag") << "Your maximum bid:</b></td><td>(Enter US $1.00)</td>"
                                                << "Your maximum bid: (Enter US $1.00)";
    // An unfinished tag at the end is dropped, not shown as text.
    QTest::newRow("tag cut at the end") << "a<p>b</p><table wid" << "a\r\n\r\nb";
    // A ">" inside a quoted attribute value does not end the tag.
    QTest::newRow("quoted attribute with >") << "<a title=\"x>y\" href='a>b'>link</a>" << "link";
    QTest::newRow("unclosed comment at the end") << "a<!-- b" << "a";
    // A "<" not followed by a tag name stays as text.
    QTest::newRow("plain less-than signs") << "a < b <3 <" << "a < b <3 <";
    // "</>" vanishes, and "</ p>" is read as a comment rather than an end tag.
    QTest::newRow("stray end tags") << "a</foo></>b</ p>c" << "abc";
    // xmp content is raw text, so the markup inside it is shown.
    QTest::newRow("xmp shows markup") << "<xmp><b>x</b></xmp>" << "<b>x</b>";
}

void TestPageText::innerText()
{
    QFETCH(QString, markup);
    QFETCH(QString, text);
    QCOMPARE(HtmlText::innerText(markup), text);
}

void TestPageText::deepNesting()
{
    // Markup from a page, however it nests, is read in one pass (no recursion, no rescans).
    const int depth = 200000;
    QString html;
    html.reserve(depth * 9 + 8);
    for (int i = 0; i < depth; ++i)
        html += QLatin1String(i % 2 ? "<div>" : "<b><i>");
    html += QLatin1String("x</div>y");
    QCOMPARE(HtmlText::innerText(html), QStringLiteral("x\r\ny"));
}

// Broken or hostile markup as a seller's description can hold it, each shape repeated 200,000 times: the
// text is what a browser shows (and the benchmark shows it comes in one pass).
void TestPageText::brokenShapes_data()
{
    // head, unit and tail build the markup. unit is repeated 200000 times, and the expected text
    // is built the same way.
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("tail");
    // The text: textHead, textUnit once for each unit, textTail.
    QTest::addColumn<QString>("textHead");
    QTest::addColumn<QString>("textUnit");
    QTest::addColumn<QString>("textTail");

    // Without a ">", each "<div " is read as more attributes of one long div tag, which finally
    // ends at "b>". Only c follows the break.
    QTest::newRow("tags without their >") << "a" << "<div " << "b>c" << "a\r\nc" << "" << "";
    // The tag name grows to "div<div<div..." and is no div, so no line break comes before c.
    QTest::newRow("one long tag name") << "a" << "<div" << ">c" << "ac" << "" << "";
    QTest::newRow("inline tags never closed") << "a" << "<b>x" << "" << "a" << "x" << "";
    QTest::newRow("tables nested deep") << "" << "<table><tr><td>" << "x" << "x" << "" << "";
    // An unclosed comment swallows everything after it.
    QTest::newRow("comment never closed") << "a<!--" << "-- - -!" << "" << "a" << "" << "";
    // The broken end tags inside never close the script, so nothing after "a" is shown.
    QTest::newRow("script never closed") << "a<script>" << "s='</scrip</script';" << "" << "a" << "" << "";
    QTest::newRow("title never closed") << "a<title>" << "Lamp " << "" << "a" << "" << "";
    // The value never ends, so the tag and all text after it are lost.
    QTest::newRow("attribute value without its quote") << "a<a href=\"" << "x" << "" << "a" << "" << "";
    QTest::newRow("many attributes") << "a<a " << "b=c " << ">d" << "ad" << "" << "";
    // Each bare "&" stays a single ampersand.
    QTest::newRow("ampersands") << "" << "&" << "" << "" << "&" << "";
    QTest::newRow("bare entities") << "" << "&amp" << "" << "" << "&" << "";
    QTest::newRow("numeric reference starts") << "" << "&#" << "" << "" << "&#" << "";
    QTest::newRow("less-than signs") << "" << "<" << " a" << "" << "<" << " a";
    // Everything after "a" is lost, including the final b.
    QTest::newRow("end tag starts") << "a" << "</" << "b" << "a" << "" << "";
    QTest::newRow("one long line") << "" << "x" << "" << "" << "x" << "";
    // Each run of blanks, tabs and line breaks collapses into a single blank.
    QTest::newRow("whitespace") << "a" << " \t\r\n" << "b" << "a b" << "" << "";
    QTest::newRow("line breaks") << "" << "x<br>" << "" << "" << "x\r\n" << "";
}

void TestPageText::brokenShapes()
{
    QFETCH(QString, head);
    QFETCH(QString, unit);
    QFETCH(QString, tail);
    QFETCH(QString, textHead);
    QFETCH(QString, textUnit);
    QFETCH(QString, textTail);
    const int repeats = 200000;
    // The expected text repeats the text of one unit, so any lost or doubled output breaks the
    // comparison.
    QCOMPARE(HtmlText::innerText(head + unit.repeated(repeats) + tail), textHead + textUnit.repeated(repeats) + textTail);
}

void TestPageText::parseText_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("find");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<bool>("partial");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<qsizetype>("result");

    // Description stands at 9 after "Item ", at 28 before ":" and at 51 between tab and LF. Only
    // the last stands alone.
    const QString page = QStringLiteral("<h2>Item Description</h2><b>Description:</b><td>\r\n\tDescription\n</td>");
    // Columns: src | find | start | partial | matchCase | result
    QTest::newRow("anywhere") << page << "Description" << qsizetype(0) << true << true << qsizetype(9);
    QTest::newRow("whole text, control characters around it") << page << "Description" << qsizetype(0) << false
                                                              << true << qsizetype(51);
    // From 10 the partial search skips the match at 9 and finds the one at 28.
    QTest::newRow("from a later start") << page << "Description" << qsizetype(10) << true << true << qsizetype(28);
    QTest::newRow("letter case") << page << "DESCRIPTION" << qsizetype(0) << false << true << qsizetype(-1);
    QTest::newRow("letter case ignored") << page << "DESCRIPTION" << qsizetype(0) << false << false << qsizetype(51);
    QTest::newRow("a blank disqualifies") << "<b> Description</b><b>Description </b>" << "Description" << qsizetype(0)
                                          << false << true << qsizetype(-1);
    QTest::newRow("a blank that is part of it") << "<b>Description </b>" << "Description " << qsizetype(0) << false
                                                << true << qsizetype(3);
    // At index 0 nothing precedes the word, and a whole match needs a markup or control character
    // before it.
    QTest::newRow("start of the text disqualifies") << "Description</b>" << "Description" << qsizetype(0) << false
                                                    << true << qsizetype(-1);
    QTest::newRow("end of the text disqualifies") << "<b>Description\r\n" << "Description" << qsizetype(0) << false
                                                  << true << qsizetype(-1);
    // In "aaa" the candidate at 3 is followed by "a" and the one at 4 is preceded by "a", so
    // neither stands alone.
    QTest::newRow("overlapping candidates") << "<b>aaa</b>" << "aa" << qsizetype(0) << false << true << qsizetype(-1);
    // The candidate at 4 follows "x" and fails. The one at 13, between "<i>" and "</i>", fits.
    QTest::newRow("overlapping, second fits") << "<b>xaa</b><i>aa</i>" << "aa" << qsizetype(0) << false << true
                                              << qsizetype(13);
    // A start before 0 or past the end, or an empty find text, gives -1.
    QTest::newRow("start before the text") << page << "Description" << qsizetype(-1) << true << true << qsizetype(-1);
    QTest::newRow("start past the end") << page << "Description" << page.size() + 1 << true << true << qsizetype(-1);
    QTest::newRow("nothing to find") << page << "" << qsizetype(0) << true << true << qsizetype(-1);
}

void TestPageText::parseText()
{
    QFETCH(QString, src);
    QFETCH(QString, find);
    QFETCH(qsizetype, start);
    QFETCH(bool, partial);
    QFETCH(bool, matchCase);
    QFETCH(qsizetype, result);
    // The start comes first, then the page and the text to find, then the partial and letter-case
    // switches.
    QCOMPARE(PageText::ParseText(start, src, find, partial, matchCase), result);
}

void TestPageText::checkSpecChar_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("result");

    QTest::newRow("the four") << "Tom &amp; Jerry &lt;Mint&gt; &quot;Boxed&quot;" << "Tom & Jerry <Mint> \"Boxed\"";
    QTest::newRow("capitals") << "A &AMP; B &Lt; C" << "A & B < C";
    QTest::newRow("every occurrence") << "&lt;&lt;&lt;&amp;&amp;" << "<<<&&";
    // An "&" produced by "&amp;" joins the following "lt;" into an entity that is decoded too.
    QTest::newRow("ampersand entity makes another") << "&amp;lt;b&amp;gt;" << "<b>";
    // Three rounds: "&amp;amp;quot;" to "&amp;quot;" to "&quot;" to "\"".
    QTest::newRow("twice over") << "&amp;amp;quot;" << "\"";
    // Only the four title entities count, so "&amp" without a semicolon stays as it is.
    QTest::newRow("other entities stay") << "&nbsp;&copy; &#38; &amp" << "&nbsp;&copy; &#38; &amp";
    QTest::newRow("broken ones stay") << "& amp; &am p; &lt" << "& amp; &am p; &lt";
    QTest::newRow("nothing") << "" << "";
}

void TestPageText::checkSpecChar()
{
    QFETCH(QString, title);
    QFETCH(QString, result);
    QCOMPARE(PageText::CheckSpecChar(title), result);
}

void TestPageText::checkSpecCharMatchesRepeatedPasses()
{
    // Random texts built from entity pieces: the replacement equals the pass-by-pass procedure.
    const QStringList pieces{QStringLiteral("&"),   QStringLiteral("amp;"), QStringLiteral("AMP;"),
                             QStringLiteral("lt;"), QStringLiteral("gt;"),  QStringLiteral("quot;"),
                             QStringLiteral("&amp;"), QStringLiteral("a"),  QStringLiteral(";"),
                             QStringLiteral("q"),   QStringLiteral("&lt"),  QStringLiteral(" ")};
    // A fixed seed makes all 5000 rounds the same on every run, so a failure repeats.
    QRandomGenerator rng(20050312);
    for (int round = 0; round < 5000; ++round) {
        QString s;
        // bounded excludes its upper end, so each text joins 1 to 11 pieces.
        const int n = int(rng.bounded(1, 12));
        for (int i = 0; i < n; ++i)
            s += pieces[int(rng.bounded(qsizetype(pieces.size())))];
        QCOMPARE(PageText::CheckSpecChar(s), checkSpecCharByPasses(s));
    }
}

QTEST_GUILESS_MAIN(TestPageText)
#include "tst_pagetext.moc"

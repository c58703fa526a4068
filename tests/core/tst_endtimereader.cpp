/*
 * Tests for GetItemDateTitle, which reads an item's end time and title from a page's HTML title
 * line and its plain text, and for formatEndTimeText and ReaderValues::fromState. Each test fills
 * a ReaderValues with a local zone, and sometimes a date picture and hour format. It calls
 * GetItemDateTitle with the HTML and text, then checks the EndTimeRead result and the ParseResults
 * fields ItemEndTime, ItemEndUtc, ItemTitle and titleCutFrom. Data-driven slots pair each _data
 * function with its test through QFETCH. Two tests read fixture files under QUILLON_TEST_DATA.
 */
#include "common/AppState.h"
#include "core/EndTimeFormat.h"
#include "core/PageReaders.h"
#include "pagetext/PageText.h"
#include "support/Profile.h"

#include <QFile>
#include <QTest>

#include <ctime>

namespace {
// Turns every LF into CRLF so rows can be written with plain "\n" while the readers get CRLF line
// ends like titleText; the argument is taken by value, so replace edits only this copy.
QString page(QString text)
{
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

// Wraps the argument in a minimal page whose only content is its title element; nothing is
// escaped, so entities in a row reach the reader exactly as written.
QString titleLine(const QString &inside)
{
    return QStringLiteral("<html><head><title>") + inside + QStringLiteral("</title></head><body></body></html>");
}

// Shared body text: a category line, an empty line, then the body title "Vintage Brass Lamp" with
// its item number; endTime and roads prepend it, so those rows always have a body title.
const QString titleText = QStringLiteral("Listed in category: Collectibles > Lamps\r\n\r\nVintage Brass Lamp Item number: 4512345678\r\n");
} // namespace

// Each private slot is one test; QtTest runs them in declaration order and feeds each foo_data row
// to foo.
class TestEndTimeReader : public QObject
{
    Q_OBJECT
private slots:
    void endTime_data();
    void endTime();
    void roads_data();
    void roads();
    void title_data();
    void title();
    void failureKeepsEarlierValues();
    void titleMissingKeepsNewEnd();
    void pageFixtureEnd();
    void titleBesideAContentFreeBlock();
    void longTitles_data();
    void longTitles();
    void endTimeText_data();
    void endTimeText();
    void systemZoneFromEnvironment();
};

// Page end times in Pacific time become the local wall time of the end instant under the local zone's
// own rules, across the US and EU switch dates and in half-hour zones.
void TestEndTimeReader::endTime_data()
{
    QTest::addColumn<QString>("pageEnd");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("expected");
    // Worked case: 18:30 PST is UTC-8, so 02:30 UTC on Mar 13; Berlin in winter is UTC+1, giving
    // 03:30 on the next day. The picture dd.mmm.yy prints "13.Mar.05", and two blanks separate
    // date and time.
    QTest::newRow("CET winter") << "Mar-12-05 18:30:00 PST" << "Europe/Berlin" << "13.Mar.05  03:30:00";
    QTest::newRow("CEST summer") << "Jul-04-05 10:00:00 PDT" << "Europe/Berlin" << "04.Jul.05  19:00:00";
    // Kolkata is UTC+5:30: 02:30 UTC plus 5:30 gives 08:00.
    QTest::newRow("Kolkata half hour") << "Mar-12-05 18:30:00 PST" << "Asia/Kolkata" << "13.Mar.05  08:00:00";
    QTest::newRow("Los Angeles") << "Mar-12-05 18:30:00 PST" << "America/Los_Angeles" << "12.Mar.05  18:30:00";
    // 2024: the US switched to summer time on 10 March, the EU on 31 March.
    QTest::newRow("US switch, PST before") << "Mar-10-24 01:30:00 PST" << "America/Los_Angeles" << "10.Mar.24  01:30:00";
    QTest::newRow("US switch, PDT after") << "Mar-10-24 03:30:00 PDT" << "America/Los_Angeles" << "10.Mar.24  03:30:00";
    // 03:30 PDT (UTC-7) is 10:30 UTC, and Berlin is still on CET, UTC+1, so 11:30; the Kolkata row
    // gives 16:00 from the same instant.
    QTest::newRow("US switch, Berlin") << "Mar-10-24 03:30:00 PDT" << "Europe/Berlin" << "10.Mar.24  11:30:00";
    QTest::newRow("US switch, Kolkata") << "Mar-10-24 03:30:00 PDT" << "Asia/Kolkata" << "10.Mar.24  16:00:00";
    QTest::newRow("between switches, Berlin") << "Mar-15-24 10:00:00 PDT" << "Europe/Berlin" << "15.Mar.24  18:00:00";
    // 17:30 PDT is 00:30 UTC on Mar 31, before the EU switch at 01:00 UTC, so CET gives 01:30. The
    // next row's 18:30 PDT is 01:30 UTC, after the switch, so CEST (UTC+2) gives 03:30.
    QTest::newRow("EU switch, just before") << "Mar-30-24 17:30:00 PDT" << "Europe/Berlin" << "31.Mar.24  01:30:00";
    QTest::newRow("EU switch, just after") << "Mar-30-24 18:30:00 PDT" << "Europe/Berlin" << "31.Mar.24  03:30:00";
    // 19:00 PDT is 02:00 UTC on Oct 27, after Berlin returned to UTC+1 at 01:00 UTC, so 03:00.
    QTest::newRow("EU autumn, just after") << "Oct-26-24 19:00:00 PDT" << "Europe/Berlin" << "27.Oct.24  03:00:00";
    // 01:30 on Nov 3 occurs twice in Los Angeles; the PDT suffix means 08:30 UTC (Berlin 09:30)
    // and the next row's PST means 09:30 UTC (10:30), so the letters on the page decide the
    // offset.
    QTest::newRow("US autumn, PDT") << "Nov-03-24 01:30:00 PDT" << "Europe/Berlin" << "03.Nov.24  09:30:00";
    QTest::newRow("US autumn, PST") << "Nov-03-24 01:30:00 PST" << "Europe/Berlin" << "03.Nov.24  10:30:00";
    // A numeric month/day/year date reads the same as the named-month form.
    QTest::newRow("numeric date") << "03/12/05 18:30:00 PST" << "Europe/Berlin" << "13.Mar.05  03:30:00";
}

void TestEndTimeReader::endTime()
{
    QFETCH(QString, pageEnd);
    QFETCH(QString, zone);
    QFETCH(QString, expected);
    ReaderValues v;
    v.ShortDateFmt = QStringLiteral("dd.mmm.yy");
    v.localZone = QTimeZone(zone.toLatin1());
    QVERIFY(v.localZone.isValid());

    // The same end read from the title line and from the "End time:" line.
    ParseResults fromTitle;
    const QString html = titleLine(QStringLiteral("eBay: Vintage Brass Lamp (item 4512345678 end time ") + pageEnd + ")");
    // The end is embedded in the site's "(item N end time ...)" title form, so this takes the
    // title-line path.
    QCOMPARE(GetItemDateTitle(html, titleText, v, fromTitle), EndTimeRead::Read);
    QCOMPARE(fromTitle.ItemEndTime, expected);

    ParseResults fromText;
    // An empty HTML string leaves only the "End time:" line in the text to read from.
    QCOMPARE(GetItemDateTitle(QString(), titleText + "End time: " + pageEnd + "\r\n", v, fromText), EndTimeRead::Read);
    QCOMPARE(fromText.ItemEndTime, expected);
    // Both paths must yield the same instant, stored with a UTC spec regardless of the local zone.
    QCOMPARE(fromText.ItemEndUtc, fromTitle.ItemEndUtc);
    QCOMPARE(fromText.ItemEndUtc.timeSpec(), Qt::UTC);
}

// Which line the end comes from, and when neither serves.
void TestEndTimeReader::roads_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // Rows run in Los Angeles with the default date picture, so a Read prints as "Mar-12-05
    // 18:30:00". The endLine deliberately carries a different end (Mar-13 09:00), so the expected
    // value shows which source was used.
    QTest::addColumn<QString>("expected"); // end time in Los Angeles, or "" for the error
    const QString endLine = QStringLiteral("End time: Mar-13-05 09:00:00 PST\r\n");
    QTest::newRow("title line") << titleLine("eBay: Lamp (item 1 end time Mar-12-05 18:30:00 PST)") << endLine
                                << "Mar-12-05  18:30:00";
    QTest::newRow("title with line breaks") << titleLine("\r\n\teBay: Lamp (item 1 end time Mar-12-05\r\n 18:30:00 PST)")
                                            << endLine << "Mar-12-05  18:30:00";
    // The zone letters must sit near the end of the title, or the title line is passed over in
    // favour of the end line.
    QTest::newRow("zone not at title end") << titleLine("eBay: Lamp (item 1 end time Mar-12-05 18:30:00 PST) and more text")
                                           << endLine << "Mar-13-05  09:00:00";
    // The zone has to start within the title's last 11 characters: "PST) 123456" is 11 and is
    // read, while "PST) 1234567" in the next row is 12 and falls back to the end line. Neither row
    // has the words "end time".
    QTest::newRow("title zone within last 11") << titleLine("eBay: Lamp (item 1 end Mar-12-05 18:30:00 PST) 123456")
                                               << endLine << "Mar-12-05  18:30:00";
    QTest::newRow("title zone beyond last 11") << titleLine("eBay: Lamp (item 1 end Mar-12-05 18:30:00 PST) 1234567")
                                               << endLine << "Mar-13-05  09:00:00";
    QTest::newRow("title without time") << titleLine("eBay: Lamp (item 1 end time Mar-12-05 PST)") << endLine
                                        << "Mar-13-05  09:00:00";
    // Feb-30 is no real date, so the title line is rejected.
    QTest::newRow("title with no real date") << titleLine("eBay: Lamp (item 1 Feb-30-05 18:30:00 PST)") << endLine
                                             << "Mar-13-05  09:00:00";
    // The earlier "05-12-78" is only shaped like a date; the end taken is the Jul-14-06 time next
    // to the zone.
    QTest::newRow("title with a date-like number before the end")
        << titleLine("eBay: Ticket stub 05-12-78 (item 1 end time Jul-14-06 19:45:00 PDT)") << endLine
        << "Jul-14-06  19:45:00";
    QTest::newRow("no title tag") << QStringLiteral("<html><body>x</body></html>") << endLine << "Mar-13-05  09:00:00";
    // On the end line PST may stand anywhere, while PDT counts only as the line's last word: the
    // next two rows read and fail.
    QTest::newRow("end line PST anywhere") << QString() << page("End time: PST Mar-12-05 18:30:00 (5 days)\n")
                                           << "Mar-12-05  18:30:00";
    QTest::newRow("end line PDT last") << QString() << page("End time: Jul-04-05 10:00:00 PDT\n") << "Jul-04-05  10:00:00";
    QTest::newRow("end line PDT not last") << QString() << page("End time: Jul-04-05 10:00:00 PDT (5 days 3 hours)\n")
                                           << "";
    // Without a closing CRLF the end line is not found, and with no title tag the whole read
    // fails.
    QTest::newRow("end line without line end") << QString() << QStringLiteral("End time: Mar-12-05 18:30:00 PST") << "";
    QTest::newRow("end line not a month") << QString() << page("End time: Xyz-12-05 18:30:00 PST\n") << "";
    QTest::newRow("end line with a date-like number first")
        << QString() << page("End time: lot 05-12-78 Jul-14-06 19:45:00 PDT\n") << "Jul-14-06  19:45:00";
    QTest::newRow("end line no time") << QString() << page("End time: Mar-12-05 PST\n") << "";
    // Hour 25 is out of range, so the date alone does not count.
    QTest::newRow("end line bad time") << QString() << page("End time: Mar-12-05 25:30:00 PST\n") << "";
    QTest::newRow("nothing") << QString() << page("Nothing here\n") << "";
}

void TestEndTimeReader::roads()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ReaderValues v;
    v.localZone = QTimeZone("America/Los_Angeles");
    ParseResults r;
    const EndTimeRead result = GetItemDateTitle(html, titleText + text, v, r);
    // A failed read into a fresh ParseResults leaves the text empty and the UTC value invalid.
    if (expected.isEmpty()) {
        QCOMPARE(result, EndTimeRead::Failed);
        QVERIFY(r.ItemEndTime.isEmpty());
        QVERIFY(!r.ItemEndUtc.isValid());
    } else {
        QCOMPARE(result, EndTimeRead::Read);
        QCOMPARE(r.ItemEndTime, expected);
    }
}

void TestEndTimeReader::title_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // "" for the error
    // Entities in the title element are decoded, so this title line names "Vintage & Brass Lamp".
    const QString title = titleLine("eBay: Vintage &amp; Brass Lamp (item 451 end time Mar-12-05 18:30:00 PST)");
    // The page's title line names the same title as the body in these rows.
    const auto naming = [](const char *t) {
        return titleLine(QStringLiteral("eBay: ") + QLatin1String(t) + " (item 451 end time Mar-12-05 18:30:00 PST)");
    };
    QTest::newRow("after category line") << naming("Vintage Brass Lamp") << titleText << "Vintage Brass Lamp";
    // Several empty lines after the category line are skipped, and blanks around the body title
    // are trimmed.
    QTest::newRow("two empty lines") << naming("Title Here") << page("Listed in category: A > B\n\n\n  Title Here  \nmore\n")
                                     << "Title Here";
    // The category label is matched in any letter case, and the title is the line after the first
    // empty line, not the line right after the category.
    QTest::newRow("no item number") << naming("Just The Title")
                                    << page("listed in category: A\nsecond line\n\nJust The Title\n") << "Just The Title";
    // The body's "&amp;amp;" and the upper-case "&LT;" still come out as "&" and "<", and the
    // result matches the title line's decoded title.
    QTest::newRow("entities") << naming("Tom &amp; Jerry &lt;3 &quot;x&quot;")
                              << page("Listed in category: A\n\nTom &amp;amp; Jerry &LT;3 &quot;x&quot;\n")
                              << "Tom & Jerry <3 \"x\"";
    // Blanks, letter case and the way entities are written do not make two titles differ.
    QTest::newRow("same title, written otherwise") << naming("caf&eacute;  TABLE &amp; Chairs")
                                                   << page("Listed in category: A\n\nCaf\u00e9 Table & Chairs\n")
                                                   << QString::fromUtf8("Caf\u00e9 Table & Chairs");
    // When the body title does not match the title line's, the title line's title is taken.
    QTest::newRow("body title disagrees with the title line")
        << title << page("Listed in category: A\n\nSee larger picture\n") << "Vintage & Brass Lamp";
    // With no HTML there is nothing to check against, so the body title is taken as it stands.
    QTest::newRow("no title line: the body title") << QString() << page("Listed in category: A\n\nSee larger picture\n"
                                                                          "End time: Mar-12-05 18:30:00 PST\n")
                                                   << "See larger picture";
    QTest::newRow("from title line") << title << page("No category here\n") << "Vintage & Brass Lamp";
    // A category line not followed by an empty line gives no body title, so the title line's is
    // used.
    QTest::newRow("title line without empty line after category")
        << title << page("Listed in category: A\nTitle\n") << "Vintage & Brass Lamp";
    // "end time:" with a colon is not the title form, and the text has no end line, so the read
    // fails and the title stays empty.
    QTest::newRow("title line colon after item")
        << titleLine("eBay Lamp (item 451 end time: Mar-12-05 18:30:00 PST)") << page("x\n") << "";
    // The title's own "(Item #...)" and colons are the seller's words: the body title stands, and a
    // title line of the 2008 form "TITLE - eBay (item N end time ...)" is read from its fixed parts.
    QTest::newRow("(Item #B1147) in the title")
        << naming("Brass Lamp (Item #B1147) Pair") << page("Listed in category: A\n\nBrass Lamp (Item #B1147) Pair\n")
        << "Brass Lamp (Item #B1147) Pair";
    const QString form2008 = titleLine("Star Wars: Vintage Kenner Figure - eBay (item 451 end time Mar-12-05 18:30:00 PST)");
    QTest::newRow("2008 form, colon in the title")
        << form2008 << page("Listed in category: A\n\nStar Wars: Vintage Kenner Figure\n") << "Star Wars: Vintage Kenner Figure";
    QTest::newRow("2008 form, no body title") << form2008 << page("No category here\n") << "Star Wars: Vintage Kenner Figure";
    QTest::newRow("2008 form, body title elsewhere")
        << form2008 << page("Listed in category: A\n\nSee larger picture\n") << "Star Wars: Vintage Kenner Figure";
    QTest::newRow("prefix form, (Item #...) and no body title")
        << naming("Lamp (Item #B1147)") << page("No category here\n") << "Lamp (Item #B1147)";
    // An end-time phrase in the middle of a line is not the end line, so both end and title are
    // missing.
    QTest::newRow("from end time line")
        << QString() << page("Shop: Old Lamp (item 9) End time: Mar-12-05 18:30:00 PST\n") << "";
    // An end line that carries "eBay: TITLE (item N)" supplies the title as well.
    QTest::newRow("end line holds the title form")
        << QString() << page("End time: eBay: Old Lamp (item 9) Mar-12-05 18:30:00 PST\n") << "Old Lamp";
}

void TestEndTimeReader::title()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ReaderValues v;
    v.localZone = QTimeZone("America/Los_Angeles");
    ParseResults r;
    const EndTimeRead result = GetItemDateTitle(html, text, v, r);
    // In these rows the call returns Read exactly when a title was found.
    QCOMPARE(result, expected.isEmpty() ? EndTimeRead::Failed : EndTimeRead::Read);
    QCOMPARE(r.ItemTitle, expected);
}

void TestEndTimeReader::failureKeepsEarlierValues()
{
    ParseResults r;
    r.ItemEndTime = QStringLiteral("earlier end");
    r.ItemTitle = QStringLiteral("earlier title");
    // Default ReaderValues and an end line with no date: on failure the fields set before the call
    // are left untouched.
    QCOMPARE(GetItemDateTitle(QString(), page("End time: someday\n"), ReaderValues(), r), EndTimeRead::Failed);
    QCOMPARE(r.ItemEndTime, QStringLiteral("earlier end"));
    QCOMPARE(r.ItemTitle, QStringLiteral("earlier title"));
}

void TestEndTimeReader::titleMissingKeepsNewEnd()
{
    ReaderValues v;
    v.localZone = QTimeZone("America/Los_Angeles");
    ParseResults r;
    r.ItemTitle = QStringLiteral("earlier title");
    // The end is read and stored, yet with no title anywhere the call still returns Failed and
    // ItemTitle is cleared.
    QCOMPARE(GetItemDateTitle(QString(), page("End time: Mar-12-05 18:30:00 PST\n"), v, r), EndTimeRead::Failed);
    QCOMPARE(r.ItemEndTime, QStringLiteral("Mar-12-05  18:30:00"));
    QCOMPARE(r.ItemTitle, QString());
}

void TestEndTimeReader::pageFixtureEnd()
{
    QFile f(QStringLiteral(QUILLON_TEST_DATA "/readers/dutch-tw.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    ReaderValues v;
    v.localZone = QTimeZone("Asia/Taipei");
    // Per the endTimeText rows, HourFormat 1 is the 12-hour clock with am/pm, so the end prints
    // with "pm".
    v.HourFormat = 1;
    ParseResults r;
    QCOMPARE(GetItemDateTitle(QString(), page(QString::fromUtf8(f.readAll())), v, r), EndTimeRead::Read);
    QCOMPARE(r.ItemEndTime, QStringLiteral("Nov-21-05  01:15:00 pm"));
    QCOMPARE(r.ItemTitle, QStringLiteral("Robot Set"));
}

// A real page: an image-only spacer table between the category table and the title bar leaves no
// empty line after the category line, so the line the body reader finds is a picture link's text. The
// page's title line names the title; a body title that disagrees with it is not taken.
void TestEndTimeReader::titleBesideAContentFreeBlock()
{
    QFile f(QStringLiteral(QUILLON_TEST_DATA "/readers/spacer-block.html"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromLatin1(f.readAll());
    const QString text = PageText::ParseHTML(html).text;
    // On its own, the body reader returns the picture link's text, which is the wrong title.
    QCOMPARE(ExtractItemTitle(text), QStringLiteral("See larger picture"));
    ReaderValues v;
    v.localZone = QTimeZone("America/Los_Angeles");
    ParseResults r;
    // Compared with the title line, that body title is rejected and the title line's title is
    // used.
    QCOMPARE(GetItemDateTitle(html, text, v, r), EndTimeRead::Read);
    QCOMPARE(r.ItemTitle, QStringLiteral("Ticket stub Giants vs. Dodgers 05-12-78"));
    QCOMPARE(r.ItemEndTime, QStringLiteral("Jul-14-06  19:45:00"));
}

// A broken or hostile page's title line: read in one pass, and the title cut to MaxTitleLength. A body
// title as long, and alike but for one letter, is looked for in the title line in one pass too (a plain
// search takes hours on such a pair) and decided as on any page.
void TestEndTimeReader::longTitles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body"); // the body title; "" for none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("cutFrom");

    // 100000 copies of an 11-character word, with the last blank trimmed, make 1,099,999
    // characters; the result is its first MaxTitleLength characters, and titleCutFrom holds the
    // full length.
    const QString lamps = QStringLiteral("Brass-Lamp ").repeated(100000).trimmed();
    QTest::newRow("a title of 1 MB") << lamps << QString() << lamps.left(MaxTitleLength) << lamps.size();
    // The blanks after "(item" are not the site's "(item N end time" that closes the line.
    const QString blanks = QStringLiteral("Lamp (item") + QString(1000000, QLatin1Char(' ')) + QStringLiteral("x)");
    // The result is just "Lamp (item", yet titleCutFrom is the full length, so the title still
    // counts as cut.
    QTest::newRow("a run of blanks after (item") << blanks << QString() << "Lamp (item" << blanks.size();
    // The emoji takes two UTF-16 units at positions MaxTitleLength-1 and MaxTitleLength, so a
    // plain cut would split the pair. The whole character is dropped, leaving MaxTitleLength-1
    // units.
    const QString astral = QString(MaxTitleLength - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600b");
    QTest::newRow("a character outside the basic plane at the cut")
        << astral << QString() << QString(MaxTitleLength - 1, QLatin1Char('a')) << astral.size();
    // A title exactly MaxTitleLength long is kept whole, and titleCutFrom stays 0, meaning no cut.
    const QString longest = QString(MaxTitleLength, QLatin1Char('a'));
    QTest::newRow("the longest title is kept") << longest << QString() << longest << qsizetype(0);

    const QString run = QString(1000000, QLatin1Char('a'));
    // "b" plus 499,999 "a" makes 500,000 characters, alike to the run's half but for the first
    // letter.
    const QString nearly = QLatin1Char('b') + run.left(run.size() / 2 - 1);
    QTest::newRow("a long body title nearly alike, not in the title line: the title line's")
        << run << nearly << run.left(MaxTitleLength) << run.size();
    // Here the title line ends with the body title, so the body's is taken, cut to MaxTitleLength,
    // and titleCutFrom is 500,000.
    QTest::newRow("a long body title nearly alike, at the title line's end: the body's")
        << run + nearly << nearly << nearly.left(MaxTitleLength) << nearly.size();
}

void TestEndTimeReader::longTitles()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QFETCH(qsizetype, cutFrom);
    ReaderValues v;
    v.localZone = QTimeZone("America/Los_Angeles");
    ParseResults r;
    const QString html = titleLine(QStringLiteral("eBay: ") + title
                                   + QStringLiteral(" (item 4512345678 end time Mar-12-05 18:30:00 PST)"));
    // With no body title the text is the page's own rendered text, which has no category line, so
    // only the title line can supply a title.
    const QString text = body.isEmpty() ? PageText::ParseHTML(html).text
                                        : QStringLiteral("Listed in category: A\r\n\r\n") + body + QStringLiteral("\r\n");
    QCOMPARE(GetItemDateTitle(html, text, v, r), EndTimeRead::Read);
    QCOMPARE(r.ItemTitle, expected);
    QCOMPARE(r.titleCutFrom, cutFrom);
    QCOMPARE(r.ItemEndTime, QStringLiteral("Mar-12-05  18:30:00"));
}

void TestEndTimeReader::endTimeText_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("hourFormat");
    QTest::addColumn<QString>("expected");
    const QTimeZone berlin("Europe/Berlin");
    // HourFormat 2 is the 24-hour clock; the picture's mmm, dd and yy give "Mar-13-05".
    QTest::newRow("24-hour") << QDateTime(QDate(2005, 3, 13), QTime(3, 30), berlin) << "mmm-dd-yy" << 2
                             << "Mar-13-05  03:30:00";
    QTest::newRow("pm") << QDateTime(QDate(2005, 3, 13), QTime(18, 5, 9), berlin) << "dd-mmm-yy" << 1
                        << "13-Mar-05  06:05:09 pm";
    // 00:15 on the 12-hour clock prints as "12:15:00 am", and the next row prints noon as
    // "12:00:00 pm".
    QTest::newRow("midnight") << QDateTime(QDate(2005, 12, 1), QTime(0, 15), berlin) << "yy.mmm.dd" << 1
                              << "05.Dec.01  12:15:00 am";
    QTest::newRow("noon") << QDateTime(QDate(2005, 5, 1), QTime(12, 0), berlin) << "mmm-dd-yy" << 1
                          << "May-01-05  12:00:00 pm";
    // A picture without the mmm/dd/yy tokens, such as "M/d/yyyy", also produces the date, here
    // "3/9/2024".
    QTest::newRow("locale picture") << QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59), berlin) << "M/d/yyyy" << 2
                                    << "3/9/2024  23:59:59";
}

void TestEndTimeReader::endTimeText()
{
    QFETCH(QDateTime, local);
    QFETCH(QString, picture);
    QFETCH(int, hourFormat);
    QFETCH(QString, expected);
    // formatEndTimeText takes the QDateTime's wall time as given and converts no zone.
    QCOMPARE(formatEndTimeText(local, picture, hourFormat), expected);
}

// With no zone given, the readers take the system's zone as the TZ variable sets it.
void TestEndTimeReader::systemZoneFromEnvironment()
{
    // TZ changes for the whole process. This slot is declared last, so no later slot of this class
    // runs under the changed zone.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C runtime reread TZ; setting the variable alone would not change the zone
    // already loaded.
    tzset();
    Profile<> home;
    AppState &state = home.state;
    state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    // fromState sets no zone from the state here, so the readers fall back to the system zone, now
    // Kolkata.
    const ReaderValues v = ReaderValues::fromState(state);
    ParseResults r;
    QCOMPARE(GetItemDateTitle(QString(), titleText + "End time: Mar-12-05 18:30:00 PST\r\n", v, r), EndTimeRead::Read);
    // 18:30 PST is 02:30 UTC on Mar 13, plus 5:30 in Kolkata gives 08:00, printed with the state's
    // mmm-dd-yy picture.
    QCOMPARE(r.ItemEndTime, QStringLiteral("Mar-13-05  08:00:00"));
}

// Builds main on QCoreApplication, since no test needs a GUI.
QTEST_GUILESS_MAIN(TestEndTimeReader)
#include "tst_endtimereader.moc"

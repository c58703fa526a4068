/*
 * Checks how stored end-time text becomes epoch seconds and dates, given a date picture, a time
 * zone, a locale and a present year, and then the remaining-seconds count that reads item end
 * times through the shared application state. The reading rows set the process zone through TZ,
 * one row at a time. cleanup puts back the C locale and UTC after every test, so a zone or locale
 * set by one test cannot reach the next. The last two tests build a profile with a manual clock,
 * so the present instant is fixed and can be moved to the millisecond.
 */
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/OpLog.h"
#include "core/EndTimeText.h"
#include "core/ItemList.h"
#include "core/RemainingTime.h"
#include "support/Profile.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {
// tzset is called after TZ changes so that local-time conversions in the C library use the new
// zone at once, rather than the zone the process read earlier.
void useZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Turns an optional count of seconds into UTC ISO text so each row's expected column can be
// compared as a string; an empty optional gives an empty string, which matches the rows whose text
// cannot be read.
QString utcIso(std::optional<qint64> secs)
{
    return secs ? QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC).toString(Qt::ISODate) : QString();
}
} // namespace

class TestEndTimeText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reading_data();
    void reading();
    void twoDigitYears();
    void localeMonthNames();
    void remainingCountsSecondBoundaries();
    void remainingFollowsTextChanges();
};

void TestEndTimeText::initTestCase()
{
    // The C locale is the default before any test runs, so month names are read the same whatever
    // the machine's locale is.
    QLocale::setDefault(QLocale::c());
}

void TestEndTimeText::cleanup()
{
    QLocale::setDefault(QLocale::c());
    useZone("UTC");
}

void TestEndTimeText::reading_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // empty: cannot be read

    // Each row gives the zone to set, the date picture, the stored text (date, two blanks, time)
    // and the expected UTC instant.
    QTest::newRow("stored 24-hour form") << "UTC" << "mmm-dd-yy" << "Mar-12-05  18:30:00" << "2005-03-12T18:30:00Z";
    QTest::newRow("stored 12-hour form") << "UTC" << "dd.mmm.yy" << "12.Mar.05  06:30:00 pm" << "2005-03-12T18:30:00Z";
    QTest::newRow("year first") << "UTC" << "yy-mmm-dd" << "05-Mar-12  00:00:01" << "2005-03-12T00:00:01Z";
    // A 12-hour marker moves hour 12 to 0 for am and keeps it at 12 for pm, and the next row shows
    // that the marker's letter case does not matter.
    QTest::newRow("12 am is midnight") << "UTC" << "M/d/yyyy" << "3/12/2005  12:00:00 am" << "2005-03-12T00:00:00Z";
    QTest::newRow("12 pm is noon, any case") << "UTC" << "M/d/yyyy" << "3/12/2005  12:30:00 PM" << "2005-03-12T12:30:00Z";
    // In this picture a single m is the month as a number, so "12-3-05" is read as 12 March.
    QTest::newRow("rebuilt day-month-year") << "UTC" << "d-m-yy" << "12-3-05  18:30:00" << "2005-03-12T18:30:00Z";
    QTest::newRow("one blank splits too") << "UTC" << "mmm-dd-yy" << "Mar-12-05 18:30:00" << "2005-03-12T18:30:00Z";
    QTest::newRow("no seconds") << "UTC" << "mmm-dd-yy" << "Mar-12-05  18:30" << "2005-03-12T18:30:00Z";
    QTest::newRow("picture with blanks") << "UTC" << "dd mmm yyyy" << "12 Mar 2005  10:00:00 pm" << "2005-03-12T22:00:00Z";
    QTest::newRow("quoted literal") << "UTC" << "dd'x'mm'x'yyyy" << "12x03x2005  10:00:00" << "2005-03-12T10:00:00Z";
    // Berlin is at UTC+1 in March, so 18:30 local is 17:30Z; in July, summer time puts it at
    // UTC+2, so the next row gives 16:30Z.
    QTest::newRow("local zone applied") << "Europe/Berlin" << "mmm-dd-yy" << "Mar-12-05  18:30:00" << "2005-03-12T17:30:00Z";
    QTest::newRow("summer time applied") << "Europe/Berlin" << "mmm-dd-yy" << "Jul-12-05  18:30:00" << "2005-07-12T16:30:00Z";
    // On 10 March 2024 Los Angeles skips from 02:00 to 03:00; 02:30 takes the offset from before
    // the gap, -8, so it becomes 10:30Z. On 3 November 01:30 happens twice, and the first one,
    // still at -7, gives 08:30Z.
    QTest::newRow("skipped hour: offset before the gap") << "America/Los_Angeles" << "mmm-dd-yy" << "Mar-10-24  02:30:00" << "2024-03-10T10:30:00Z";
    QTest::newRow("repeated hour: first occurrence") << "America/Los_Angeles" << "mmm-dd-yy" << "Nov-03-24  01:30:00" << "2024-11-03T08:30:00Z";

    // Every row from here expects no result: no time part, an impossible date, hour 24, a pm hour
    // above 12, an unknown marker or month, extra date text, a text in another picture, or a
    // minute with one digit.
    QTest::newRow("empty") << "UTC" << "mmm-dd-yy" << "" << "";
    QTest::newRow("date only") << "UTC" << "mmm-dd-yy" << "Mar-12-05" << "";
    QTest::newRow("no such day") << "UTC" << "mmm-dd-yy" << "Feb-30-05  10:00:00" << "";
    QTest::newRow("hour 24") << "UTC" << "mmm-dd-yy" << "Mar-12-05  24:00:00" << "";
    QTest::newRow("13 pm") << "UTC" << "mmm-dd-yy" << "Mar-12-05  13:00:00 pm" << "";
    QTest::newRow("unknown marker") << "UTC" << "mmm-dd-yy" << "Mar-12-05  10:00:00 xm" << "";
    QTest::newRow("unknown month") << "UTC" << "mmm-dd-yy" << "Mrz-12-05  10:00:00" << "";
    QTest::newRow("trailing date text") << "UTC" << "mmm-dd-yy" << "Mar-12-05x  10:00:00" << "";
    QTest::newRow("other picture") << "UTC" << "dd.mmm.yy" << "Mar-12-05  10:00:00" << "";
    QTest::newRow("minute of one digit") << "UTC" << "mmm-dd-yy" << "Mar-12-05  10:5:00" << "";
}

void TestEndTimeText::reading()
{
    QFETCH(QString, zone);
    QFETCH(QString, picture);
    QFETCH(QString, text);
    QFETCH(QString, utc);
    useZone(zone.toLatin1().constData());
    // 2024 is passed as the present year, which two-digit years are resolved against, as
    // twoDigitYears shows.
    QCOMPARE(utcIso(EndTimeText::toEpochSecs(text, picture, 2024)), utc);
}

void TestEndTimeText::twoDigitYears()
{
    // The century nearest to the present year.
    QCOMPARE(EndTimeText::readDate(u"Mar-12-99", u"mmm-dd-yy", 2025), QDate(1999, 3, 12));
    // With 2025 as the present year, 05 becomes 2005, the nearest year.
    QCOMPARE(EndTimeText::readDate(u"Mar-12-05", u"mmm-dd-yy", 2025), QDate(2005, 3, 12));
    // With 2098, 2105 is 7 years away and 2005 is 93, so 05 becomes 2105; with 2080, 99 becomes
    // 2099 (19 away) and not 1999 (81 away).
    QCOMPARE(EndTimeText::readDate(u"Mar-12-05", u"mmm-dd-yy", 2098), QDate(2105, 3, 12));
    QCOMPARE(EndTimeText::readDate(u"Mar-12-99", u"mmm-dd-yy", 2080), QDate(2099, 3, 12));
    // A four-digit picture takes the year as written.
    QCOMPARE(EndTimeText::readDate(u"3/12/1999", u"M/d/yyyy", 2080), QDate(1999, 3, 12));
}

void TestEndTimeText::localeMonthNames()
{
    // Under the German default locale the long month name in an mmmm picture is read in German,
    // while the next line shows that English abbreviations in mmm still read.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(EndTimeText::readDate(u"12. März 2005", u"dd. mmmm yyyy", 2025), QDate(2005, 3, 12));
    // English stays readable whatever the locale.
    QCOMPARE(EndTimeText::readDate(u"12.Mar.05", u"dd.mmm.yy", 2025), QDate(2005, 3, 12));
}

void TestEndTimeText::remainingCountsSecondBoundaries()
{
    useZone("UTC");
    Profile<ManualClock> home;
    ManualClock &clock = home.clock;
    AppState &state = home.state;
    // The end-time text is read with the picture held in the shared state, so the picture is set
    // before any reading.
    state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    ItemList items(&state);
    AuctionItem a;
    a.ItemNumber = QStringLiteral("100");
    a.EndTime = QStringLiteral("Mar-12-24  10:00:00");
    items.append(a);
    RemainingTime remaining(state, items);
    const qint64 endMs = QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

    // Each pair is the clock's offset from the end in ms and the expected seconds, which are the
    // remaining ms divided by 1000 and rounded up: 1001 ms left gives 2, 1 ms left gives 1, 999 ms
    // past gives 0, 1000 ms past gives -1, and 9500 ms past gives -9.
    const QList<QPair<qint64, qint64>> cases = {
        {-60000, 60}, {-1001, 2}, {-1000, 1}, {-500, 1}, {-1, 1}, {0, 0}, {999, 0}, {1000, -1}, {9500, -9}, {10000, -10},
    };
    for (const auto &[offsetMs, secs] : cases) {
        clock.setMs(endMs + offsetMs);
        // Items are addressed by a 1-based index into the list.
        QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(secs));
    }
    // The program clock's offset counts.
    clock.setMs(endMs - 5000);
    // The offset is added to the clock: end - 5000 + 2000 leaves 3000 ms, so the result is 3
    // seconds.
    clock.setOffsetMs(2000);
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(3));
}

void TestEndTimeText::remainingFollowsTextChanges()
{
    useZone("UTC");
    // The clock starts at 10:00:00 UTC, so the two items below are 60 and 120 seconds from their
    // ends.
    Profile<ManualClock> home(QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
    OpLog &log = home.opLog;
    AppState &state = home.state;
    state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    ItemList items(&state);
    AuctionItem a, b;
    a.ItemNumber = QStringLiteral("100");
    a.EndTime = QStringLiteral("Mar-12-24  10:01:00");
    b.ItemNumber = QStringLiteral("200");
    b.EndTime = QStringLiteral("Mar-12-24  10:02:00");
    items.append(a);
    items.append(b);
    RemainingTime remaining(state, items);
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(60));
    QCOMPARE(remaining.Get_Remaining_Secs(2), std::optional<qint64>(120));

    // A refresh writes a new end time in place.
    items[1].EndTime = QStringLiteral("Mar-12-24  10:03:00");
    // The text is read again on each call, so an edit made in place shows at once: 10:03 is 180
    // seconds away.
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(180));
    // A sort swaps the records: each keeps its own end.
    std::swap(items[1], items[2]);
    // After the swap, index 1 holds item 200 (10:02, 120 s) and index 2 holds item 100 (10:03, 180
    // s); nothing cached by position follows the old order.
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(120));
    QCOMPARE(remaining.Get_Remaining_Secs(2), std::optional<qint64>(180));
    // Another date picture: texts in the old one are unknown from now on, and said so once per item.
    state.ShortDateFmt = QStringLiteral("dd.mmm.yy");
    // The old texts no longer match the new picture, so the result is empty, and the second call
    // must not log the failure a second time.
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::nullopt);
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::nullopt);
    // A text written in the new picture reads again: 10:00:30 is 30 seconds after the clock's
    // 10:00.
    items[1].EndTime = QStringLiteral("12.Mar.24  10:00:30");
    QCOMPARE(remaining.Get_Remaining_Secs(1), std::optional<qint64>(30));
    // The same text on an item outside the list.
    QCOMPARE(remaining.Get_Remaining_Secs(items[1]), std::optional<qint64>(30));

    // The log is closed before its file is read back, and the counts below show that only item 200
    // was logged, once, with CRLF endings.
    log.close();
    QFile f(log.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QCOMPARE(all.count("Error! Unreadable End Time - Item 200 - Mar-12-24  10:02:00\r\n"), 1);
    QCOMPARE(all.count("Unreadable End Time"), 1);
}

QTEST_GUILESS_MAIN(TestEndTimeText)
#include "tst_endtimetext.moc"

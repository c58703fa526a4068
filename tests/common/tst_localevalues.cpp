/*
 * Checks the helpers that turn a QLocale or QTimeZone into the program's locale and time-zone
 * values. These cover month numbers found in free text, a locale's country, date order, separators
 * and time format, the short date picture, the long date, and a zone's bias, daylight state,
 * offset hours and name. Each _data slot builds rows that its paired slot reads back with QFETCH.
 * The startup and time-zone tests work on the AppState held by a Profile. The time-zone test uses
 * a ManualClock set to each row's instant, so the daylight state and name follow the row rather
 * than the real date.
 */
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/LocaleValues.h"
#include "common/TimeZoneValues.h"
#include "support/Profile.h"

#include <QTest>

class TestLocaleValues : public QObject
{
    Q_OBJECT
private slots:
    void monthNumber_data();
    void monthNumber();
    void localeItems_data();
    void localeItems();
    void shortDateFormat_data();
    void shortDateFormat();
    void startupValuesFollowDefaultLocale();
    void longDate();
    void offsetHoursFromBias_data();
    void offsetHoursFromBias();
    void timeZone_data();
    void timeZone();
};

void TestLocaleValues::monthNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("abbreviation at start") << "Mar-12-05 10:00:00" << "3";
    QTest::newRow("full name") << "ends on 4 October" << "10";
    QTest::newRow("any case") << "DECEMBER" << "12";
    QTest::newRow("sept through sep") << "Sept" << "9";
    // With two month names in one text, the month earliest in the calendar wins over the one first
    // in the text, so "June or May" gives 5. A full name is found before any abbreviation, so "Jan
    // ... March" gives 3, not 1.
    QTest::newRow("calendar order wins") << "June or May" << "5";
    QTest::newRow("full name before abbreviation") << "Jan ... March" << "3";
    // Empty text and text with no month both give an empty string, not "0".
    QTest::newRow("empty") << "" << "";
    QTest::newRow("none") << "Xyz-12-05" << "";
}

void TestLocaleValues::monthNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Get_Month_Number(text), expected);
}

void TestLocaleValues::localeItems_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("expected"); // country, date order, decimal, thousand, time format
    // Date orders 0, 1 and 2 are month-day-year, day-month-year and year-month-day, matching the
    // pictures in shortDateFormat_data; every item is compared as text.
    QTest::newRow("en_US") << "en_US" << QStringList{"United States", "0", ".", ",", "0"};
    QTest::newRow("de_DE") << "de_DE" << QStringList{"Germany", "1", ",", ".", "1"};
    // The narrow no-break space of the French locale has no place in Windows-1252.
    QTest::newRow("fr_FR") << "fr_FR" << QStringList{"France", "1", ",", QStringLiteral("\u00a0"), "1"};
    // Swedish expects the same U+00A0 thousands separator as French.
    QTest::newRow("sv_SE") << "sv_SE" << QStringList{"Sweden", "2", ",", QStringLiteral("\u00a0"), "1"};
}

void TestLocaleValues::localeItems()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);
    const QLocale l(locale);
    QCOMPARE((QStringList{Get_Locale_Country(l), Get_Locale_Date_Order(l), Get_Locale_Decimal(l),
                          Get_Locale_Thousand(l), Get_Locale_Time_Format(l)}),
             expected);
    // An item code the helper does not handle gives an empty string rather than a failure.
    QCOMPARE(Get_Locale_Info(l, 0x9999), QString());
}

void TestLocaleValues::shortDateFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("dateOrder");
    QTest::addColumn<QString>("expected");
    // For orders 0 to 2 the picture is rebuilt with "mmm" for the month. A dot separator is kept
    // and slashes become hyphens, as for en_US and en_GB. Any other order returns the locale's own
    // short picture untouched, as "dd.MM.yy" for German.
    QTest::newRow("slashes, month first") << "en_US" << 0 << "mmm-dd-yy";
    QTest::newRow("dots, day first") << "de_DE" << 1 << "dd.mmm.yy";
    QTest::newRow("hyphens, year first") << "sv_SE" << 2 << "yy-mmm-dd";
    QTest::newRow("hyphens, day first") << "nl_NL" << 1 << "dd-mmm-yy";
    QTest::newRow("slashes, day first") << "en_GB" << 1 << "dd-mmm-yy";
    QTest::newRow("other order keeps the picture") << "de_DE" << 7 << "dd.MM.yy";
}

void TestLocaleValues::shortDateFormat()
{
    QFETCH(QString, locale);
    QFETCH(int, dateOrder);
    QFETCH(QString, expected);
    QCOMPARE(Get_Short_Date_Format(dateOrder, QLocale(locale)), expected);
}

void TestLocaleValues::startupValuesFollowDefaultLocale()
{
    // QLocale::setDefault is process-wide and loadLocaleValues reads the default locale. The
    // second call shows the values are recomputed and overwritten, and it leaves the default at
    // en_US for later tests.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Profile<> home;
    AppState &state = home.state;
    loadLocaleValues(state);
    QCOMPARE(state.DateOrder, 1);
    QCOMPARE(state.DecimalSep, QStringLiteral(","));
    QCOMPARE(state.ThousandsSep, QStringLiteral("."));
    QCOMPARE(state.ShortDateFmt, QStringLiteral("dd.mmm.yy"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    loadLocaleValues(state);
    QCOMPARE(state.DateOrder, 0);
    QCOMPARE(state.ShortDateFmt, QStringLiteral("mmm-dd-yy"));
}

void TestLocaleValues::longDate()
{
    const QDateTime dt(QDate(2005, 3, 13), QTime(3, 30), Qt::UTC);
    QCOMPARE(Format_Locale_Date(dt, QLocale(QStringLiteral("en_US"))), QStringLiteral("Sunday, March 13, 2005"));
    // A null QDateTime gives an empty string rather than a formatted invalid date.
    QCOMPARE(Format_Locale_Date(QDateTime(), QLocale(QStringLiteral("en_US"))), QString());
}

void TestLocaleValues::offsetHoursFromBias_data()
{
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("hours");
    // Bias is minutes west of UTC, and every row fits (480 - bias) / 60 rounded with halves to the
    // even hour. India: 810 / 60 = 13.5 → 14. Newfoundland: 4.5 → 4. Venezuela: 3.5 → 4.
    // Afghanistan: 12.5 → 12. Lord Howe: 18.5 → 18. Nepal: 13.75 → 14.
    QTest::newRow("Pacific") << 480 << 0;
    QTest::newRow("Eastern") << 300 << 3;
    QTest::newRow("UTC") << 0 << 8;
    QTest::newRow("CET") << -60 << 9;
    QTest::newRow("India") << -330 << 14;
    QTest::newRow("Newfoundland") << 210 << 4;
    QTest::newRow("Venezuela") << 270 << 4;
    QTest::newRow("Afghanistan") << -270 << 12;
    QTest::newRow("Darwin") << -570 << 18;
    QTest::newRow("Lord Howe") << -630 << 18;
    QTest::newRow("Nepal") << -345 << 14;
}

void TestLocaleValues::offsetHoursFromBias()
{
    QFETCH(int, bias);
    QFETCH(int, hours);
    QCOMPARE(tzOffsetHoursFromBias(bias), hours);
}

void TestLocaleValues::timeZone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("bias");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("name");
    // Both instants are noon UTC, mid-January and mid-July 2024, so Sydney's daylight period falls
    // in the first and the northern zones' in the second.
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0), Qt::UTC);
    // Columns: zone | now | bias | state | hours | name
    QTest::newRow("Berlin winter") << "Europe/Berlin" << winter << -60 << 1 << 9 << "Central European Standard Time";
    // TZBias stays the zone's standard bias in daylight time, as -60 for Berlin in both rows and
    // 480 for Los Angeles, so the hours column never moves with the season. State 2 marks
    // daylight, 1 standard, and 0 a zone without daylight time, as Kolkata.
    QTest::newRow("Berlin summer") << "Europe/Berlin" << summer << -60 << 2 << 9 << "Central European Summer Time";
    QTest::newRow("Los Angeles summer") << "America/Los_Angeles" << summer << 480 << 2 << 0 << "Pacific Daylight Time";
    // Dublin's zone data keeps summer time as "standard" and winter time as a negative "daylight"
    // saving; the state follows the offsets, as for every other zone.
    QTest::newRow("Dublin winter") << "Europe/Dublin" << winter << 0 << 1 << 8 << "Greenwich Mean Time";
    QTest::newRow("Dublin summer") << "Europe/Dublin" << summer << 0 << 2 << 8 << "Irish Standard Time";
    QTest::newRow("Sydney January") << "Australia/Sydney" << winter << -600 << 2 << 18 << "Australian Eastern Daylight Time";
    QTest::newRow("Sydney July") << "Australia/Sydney" << summer << -600 << 1 << 18 << "Australian Eastern Standard Time";
    QTest::newRow("Kolkata") << "Asia/Kolkata" << summer << -330 << 0 << 14 << "India Standard Time";
}

void TestLocaleValues::timeZone()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, now);
    QFETCH(int, bias);
    QFETCH(int, state);
    QFETCH(int, hours);
    QFETCH(QString, name);
    Profile<ManualClock> home;
    home.clock.setDateTime(now);
    AppState &s = home.state;
    // QTimeZone takes the IANA id as a byte array, hence the Latin-1 conversion.
    Get_Time_Zone(s, QTimeZone(zone.toLatin1()));
    QCOMPARE(s.TZBias, bias);
    QCOMPARE(s.TZState, state);
    // TZOffsetHours is a double even though each expected value here is whole.
    QCOMPARE(s.TZOffsetHours, double(hours));
    QCOMPARE(s.TimeZoneName, name);
}

QTEST_GUILESS_MAIN(TestLocaleValues)
#include "tst_localevalues.moc"

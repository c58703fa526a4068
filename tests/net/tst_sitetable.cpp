/*
 * Checks SiteTable::row against fixed per-site rows, and checks Set_Site_Locale, which writes a
 * row into the Locale section of the settings file and loads the day word, currency and button
 * tips into AppState. Each test builds its own Profile<>, whose settings and state it works on.
 * The cases cover built-in rows without settings, hosts taken from settings, keys overwritten when
 * the site changes, and out-of-range indexes that write nothing but reload stored values.
 */
#include "common/AppState.h"
#include "common/IniFile.h"
#include "net/SiteTable.h"
#include "support/Profile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSiteTable : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void hostsFromSettings();
    void setSiteLocaleWritesRow();
    void setSiteLocaleOutOfRange_data();
    void setSiteLocaleOutOfRange();
};

void TestSiteTable::rows_data()
{
    QTest::addColumn<int>("index");
    // Each expected row has eight fields in the order of the Locale keys written below: home URL,
    // home title, search URL, search title, currency, item base URL, day word and member-area URL.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("United States")
        << 0
        << QStringList{"http://www.ebay.com/?ssPageName=h:h:home:US", "eBay Home",
                       "http://search.ebay.com/ws/search/AdvSearch?sofindtype=13&ssPageName=h:h:fitem:US", "eBay Search",
                       "US", "http://cgi.ebay.com/", "Days",
                       "http://my.ebay.com/ws/eBayISAPI.dll?MyeBay&ssPageName=H:H:MYEBAY:US"};
    // Rows differ in more than domain: only the US search URL uses a bare "&", currencies include
    // "C" and "NT", and the Taiwan URLs carry no ssPageName. The comparison is exact, so every
    // field must stay as written.
    QTest::newRow("Canada") << 2
                            << QStringList{"http://www.ebay.ca/?ssPageName=h:h:home:CA", "eBay Home",
                                           "http://search.ebay.ca/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:CA",
                                           "eBay Search", "C", "http://cgi.ebay.ca/", "Days",
                                           "http://my.ebay.ca/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:CA"};
    QTest::newRow("United Kingdom")
        << 3
        << QStringList{"http://www.ebay.co.uk/?ssPageName=h:h:home:UK", "eBay Home",
                       "http://search.ebay.co.uk/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:Uk",
                       "eBay Search", "GBP", "http://cgi.ebay.co.uk/", "Days",
                       "http://my.ebay.co.uk/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:UK"};
    QTest::newRow("Belgium, French")
        << 5
        << QStringList{"http://www.befr.ebay.be/?ssPageName=h:h:home:BEFR", "eBay accueil",
                       "http://search.befr.ebay.be/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:BEFR",
                       "eBay Rechercher", "EUR", "http://cgi.befr.ebay.be/", "jours",
                       "http://my.befr.ebay.be/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:BEFR"};
    QTest::newRow("Spain") << 11
                           << QStringList{"http://www.ebay.es/?ssPageName=h:h:home:ES", "eBay portada",
                                          "http://search.ebay.es/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:ES",
                                          "eBay Buscar", "EUR", "http://cgi.ebay.es/", QStringLiteral("d\u00edas"),
                                          "http://my.ebay.es/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:ES"};
    QTest::newRow("Switzerland")
        << 12
        << QStringList{"http://www.ebay.ch/?ssPageName=h:h:home:CH", "eBay Startseite",
                       "http://search.ebay.ch/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:CH",
                       "eBay Suchen", "CHF", "http://cgi.ebay.ch/", "Tage",
                       "http://my.ebay.ch/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:CH"};
    QTest::newRow("Taiwan") << 13
                            << QStringList{"http://www.tw.ebay.com/", "eBay Taiwan",
                                           "http://search.tw.ebay.com/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:TW",
                                           "eBay Taiwan", "NT", "http://cgi.tw.ebay.com/", "Day",
                                           "http://my.tw.ebay.com/ws/eBayISAPI.dll?MyeBay"};
}

void TestSiteTable::rows()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    // With null settings no host is overridden, so each row holds its built-in hosts.
    QCOMPARE(SiteTable::row(index, nullptr), expected);
}

// Hosts are settings; a host may bring its own scheme and port.
void TestSiteTable::hostsFromSettings()
{
    Profile<> home;
    IniFile &settings = home.settings;
    settings.setValue(QStringLiteral("Hosts"), QStringLiteral("DEHome"), QStringLiteral("http://127.0.0.1:8123"));
    settings.setValue(QStringLiteral("Hosts"), QStringLiteral("DEItem"), QStringLiteral("localhost:8124"));
    const QStringList row = SiteTable::row(8, &settings);
    QCOMPARE(row[0], QStringLiteral("http://127.0.0.1:8123/?ssPageName=h:h:home:DE"));
    QCOMPARE(row[5], QStringLiteral("http://localhost:8124/"));
    QCOMPARE(row[7], QStringLiteral("http://my.ebay.de/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:DE"));
}

void TestSiteTable::setSiteLocaleWritesRow()
{
    Profile<> home;
    IniFile &settings = home.settings;
    // SiteIndex is set first, so the expected file begins with it, followed by the eight row
    // fields in the same section.
    settings.setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("11"));
    AppState &state = home.state;
    Set_Site_Locale(state, 11);

    QFile f(settings.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each line ends in CRLF, and the bytes must match exactly.
    QCOMPARE(f.readAll(),
             QByteArray("[Locale]\r\nSiteIndex=11\r\n"
                        "HomeSite=http://www.ebay.es/?ssPageName=h:h:home:ES\r\n"
                        "HomeTitle=eBay portada\r\n"
                        "SearchURL=http://search.ebay.es/ws/search/AdvSearch?sofindtype=13&amp;ssPageName=h:h:advsearch:ES\r\n"
                        "SearchTitle=eBay Buscar\r\n"
                        "Currency=EUR\r\n"
                        "CGI=http://cgi.ebay.es/\r\n"
                        "Day=d\xed"
                        "as\r\n"
                        "MyeBay=http://my.ebay.es/ws/eBayISAPI.dll?MyeBay&ssPageName=h:h:mebay:ES\r\n"));
    QCOMPARE(state.DayWord, QStringLiteral("d\u00edas"));
    QCOMPARE(state.HomeCurrency, QStringLiteral("EUR"));
    QCOMPARE(state.HomeButtonTip, QStringLiteral("eBay portada"));
    QCOMPARE(state.SearchButtonTip, QStringLiteral("eBay Buscar"));

    // Another site overwrites the keys in place.
    Set_Site_Locale(state, 3);
    // Nine keys means SiteIndex plus the eight row fields, so switching to row 3 replaced the
    // values without adding keys.
    QCOMPARE(settings.keys(QStringLiteral("Locale")).size(), 9);
    QCOMPARE(settings.value(QStringLiteral("Locale"), QStringLiteral("Currency")), QStringLiteral("GBP"));
    QCOMPARE(state.DayWord, QStringLiteral("Days"));
}

// An index outside the table writes nothing but still reloads the values from what is stored.
void TestSiteTable::setSiteLocaleOutOfRange_data()
{
    QTest::addColumn<int>("index");
    // Index 14 lies one past 13, the highest row tested above, and -1 lies below zero.
    QTest::newRow("14") << 14;
    QTest::newRow("-1") << -1;
}

void TestSiteTable::setSiteLocaleOutOfRange()
{
    QFETCH(int, index);
    Profile<> home;
    IniFile &settings = home.settings;
    AppState &state = home.state;
    // Stale values show that the call resets state even when it writes nothing.
    state.DayWord = QStringLiteral("old");
    state.HomeButtonTip = QStringLiteral("old");

    Set_Site_Locale(state, index);
    // Nothing written means the settings file is not even created.
    QVERIFY(!QFile::exists(settings.path()));
    // With no stored Locale keys, the values fall back to "Day", "eBay Home" and "eBay Search".
    // This day word is not row 0's "Days".
    QCOMPARE(state.DayWord, QStringLiteral("Day"));
    QCOMPARE(state.HomeButtonTip, QStringLiteral("eBay Home"));
    QCOMPARE(state.SearchButtonTip, QStringLiteral("eBay Search"));

    settings.setValue(QStringLiteral("Locale"), QStringLiteral("Day"), QStringLiteral("Tage"));
    settings.setValue(QStringLiteral("Locale"), QStringLiteral("SearchTitle"), QStringLiteral("eBay Suchen"));
    // Snapshot of the file after the two setValue calls. The lambda gives an empty array if the
    // file cannot be opened.
    const QByteArray before = [&] {
        QFile f(settings.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Set_Site_Locale(state, index);
    QFile f(settings.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is unchanged byte for byte: an out-of-range index writes nothing even when the
    // section already exists.
    QCOMPARE(f.readAll(), before);
    // The stored Day and SearchTitle values are read back into state in place of the defaults.
    QCOMPARE(state.DayWord, QStringLiteral("Tage"));
    QCOMPARE(state.SearchButtonTip, QStringLiteral("eBay Suchen"));
}

QTEST_GUILESS_MAIN(TestSiteTable)
#include "tst_sitetable.moc"

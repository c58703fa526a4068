/*
 * Checks three helpers with data-driven Qt tests: Find_Pattern, which searches text for a pattern
 * with wildcards; Read_Ini_String, which reads a value from an INI file written fresh for each
 * row; and the version queries for the system and for executables. Find_Pattern takes its start
 * position by reference and moves it, so each row checks both the result and the start afterwards.
 */
#include "common/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT
private slots:
    void findPattern_data();
    void findPattern();
    void readIniString_data();
    void readIniString();
    void versions();
};

// Positions count from 1: in the page, 'E' is 1 and the first "Mar" begins at 6. '#' matches one
// digit and '*' matches any character. A match returns its position, and start is moved onto it.
void TestSystemInfo::findPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("startAfter");
    const QString page = QStringLiteral("Ends Mar-05-24 in 1 day (Mar-06-24 17:42:09 PST)");
    QTest::newRow("time of day") << page << QStringLiteral("##:##:##") << 1 << 36 << 36;
    QTest::newRow("date with any three letters") << page << QStringLiteral("***-##-##") << 1 << 6 << 6;
    // Starting at 7 skips the date at 6, so the next date, after "(" at 25, is found at 26.
    QTest::newRow("from a later start") << page << QStringLiteral("***-##-##") << 7 << 26 << 26;
    QTest::newRow("digit class rejects letters") << QStringLiteral("ab:cd 12:34") << QStringLiteral("##:##") << 1 << 7 << 7;
    QTest::newRow("case counts") << QStringLiteral("pst PST") << QStringLiteral("PST") << 1 << 5 << 5;
    // With no match the result is 0 and start is set one past the end: the text has 12 characters,
    // so start becomes 13.
    QTest::newRow("no match moves start past the end") << QStringLiteral("no time here") << QStringLiteral("##:##")
                                                       << 1 << 0 << 13;
    // The match at 3 counts even though only its 'c' lies inside the text, because '*' also
    // matches beyond the last character.
    QTest::newRow("star matches past the end") << QStringLiteral("abc") << QStringLiteral("c**") << 1 << 3 << 3;
    // '1' at 3 is followed by nothing, and '#' needs a real digit, so there is no match and start
    // ends at length 3 plus 1.
    QTest::newRow("digit does not match past the end") << QStringLiteral("ab1") << QStringLiteral("1#") << 1 << 0 << 4;
    QTest::newRow("match at the start position") << QStringLiteral("12:00") << QStringLiteral("##") << 1 << 1 << 1;
    QTest::newRow("start below one counts as one") << QStringLiteral("12:00") << QStringLiteral("##") << 0 << 1 << 1;
}

void TestSystemInfo::findPattern()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(int, found);
    QFETCH(int, startAfter);
    QCOMPARE(Find_Pattern(start, text, pattern), found);
    // start is checked after the call, since Find_Pattern writes its new position back through the
    // reference.
    QCOMPARE(start, startAfter);
}

// Each row names a section and key in the file that readIniString writes, and the value expected
// back. An empty value, a missing key and a missing section all give a null QString.
void TestSystemInfo::readIniString_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("INFO") << QStringLiteral("Version") << QStringLiteral("2.0.0.31");
    QTest::newRow("names without regard to case") << QStringLiteral("info") << QStringLiteral("VERSION")
                                                  << QStringLiteral("2.0.0.31");
    QTest::newRow("first of two wins") << QStringLiteral("INFO") << QStringLiteral("Twice") << QStringLiteral("one");
    QTest::newRow("blanks trimmed, quotes removed") << QStringLiteral("Programs") << QStringLiteral("Editor")
                                                    << QStringLiteral(" /usr/bin/gedit --new ");
    // Only the first '=' splits key from value, and ';' does not start a comment here.
    QTest::newRow("value with = and ;") << QStringLiteral("Programs") << QStringLiteral("Args")
                                        << QStringLiteral("a=b;c");
    // The file holds this value as a single code-page byte, not UTF-8, and it must come back as
    // "Café".
    QTest::newRow("code-page text") << QStringLiteral("Programs") << QStringLiteral("Name")
                                    << QString::fromUtf8("Café");
    QTest::newRow("empty value") << QStringLiteral("INFO") << QStringLiteral("Empty") << QString();
    QTest::newRow("missing key") << QStringLiteral("INFO") << QStringLiteral("Nope") << QString();
    QTest::newRow("missing section") << QStringLiteral("Other") << QStringLiteral("Version") << QString();
    const QString longValue(3000, QLatin1Char('x'));
    QTest::newRow("long value kept whole") << QStringLiteral("Programs") << QStringLiteral("Long") << longValue;
}

void TestSystemInfo::readIniString()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // The temporary directory, and the file in it, is removed when the row ends, so each row
    // writes its own file with CRLF line ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ExeFiles.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[INFO]\r\nVersion = 2.0.0.31\r\nTwice=one\r\ntwice=two\r\nEmpty=\r\n\r\n"
            "[Programs]\r\nEditor=\" /usr/bin/gedit --new \"\r\nArgs=a=b;c\r\nName=Caf\xe9\r\nLong=");
    f.write(QByteArray(3000, 'x') + "\r\n");
    f.close();
    QCOMPARE(Read_Ini_String(section, key, path), value);
    // A file that does not exist gives the same empty result as a missing key.
    QCOMPARE(Read_Ini_String(section, key, dir.filePath(QStringLiteral("missing.ini"))), QString());
}

void TestSystemInfo::versions()
{
    QVERIFY(!Get_OS_Version().isEmpty());
    QCOMPARE(OSName(), Get_OS_Version());
    QVERIFY(!OSName().startsWith(QStringLiteral("Windows XP")));
    // Our own executable and the companions built beside it have our version; other files have none,
    // a file of a companion's name elsewhere included.
    QCOMPARE(Get_File_Version(QCoreApplication::applicationFilePath()), QStringLiteral(QUILLON_VERSION));
    const QDir here(QCoreApplication::applicationDirPath());
    QCOMPARE(Get_File_Version(here.filePath(QStringLiteral("quillon-updater"))), QStringLiteral(QUILLON_VERSION));
    QCOMPARE(Get_File_Version(here.filePath(QStringLiteral("quillon-browserhost"))), QStringLiteral(QUILLON_VERSION));
    QTemporaryDir elsewhere;
    QFile stranger(elsewhere.filePath(QStringLiteral("quillon-updater")));
    QVERIFY(stranger.open(QIODevice::WriteOnly));
    // The stranger is made executable so that only its place, outside the application's directory,
    // sets it apart from the real companion.
    stranger.setPermissions(stranger.permissions() | QFileDevice::ExeOwner);
    stranger.close();
    QCOMPARE(Get_File_Version(stranger.fileName()), QString());
    QCOMPARE(Get_File_Version(QStringLiteral("/bin/sh")), QString());
    // A path that does not exist also gives an empty version, with no error.
    QCOMPARE(Get_File_Version(QStringLiteral("/nonexistent/Quilrefit.exe")), QString());
}

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"

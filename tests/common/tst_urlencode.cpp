/*
 * Checks URL_Encode and Base64_Encode against fixed pairs of input and expected output. URL_Encode
 * keeps only letters and digits, turns a blank into '+', and writes every other byte as '%' with
 * two upper-case hex digits. Text is first converted to a single-byte code page.
 */
#include "common/UrlEncode.h"

#include <QTest>

class TestUrlEncode : public QObject
{
    Q_OBJECT
private slots:
    void urlEncode_data();
    void urlEncode();
    void base64_data();
    void base64();
};

void TestUrlEncode::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("letters and digits stay") << QStringLiteral("JohnDoe1977") << QStringLiteral("JohnDoe1977");
    QTest::newRow("blank alone") << QStringLiteral(" ") << QStringLiteral("+");
    QTest::newRow("blanks inside") << QStringLiteral("great seller A") << QStringLiteral("great+seller+A");
    QTest::newRow("ampersand") << QStringLiteral("&") << QStringLiteral("%26");
    QTest::newRow("equals") << QStringLiteral("=") << QStringLiteral("%3D");
    QTest::newRow("plus") << QStringLiteral("+") << QStringLiteral("%2B");
    QTest::newRow("percent") << QStringLiteral("%") << QStringLiteral("%25");
    QTest::newRow("hash") << QStringLiteral("#") << QStringLiteral("%23");
    QTest::newRow("question") << QStringLiteral("?") << QStringLiteral("%3F");
    QTest::newRow("tab gets a leading zero") << QStringLiteral("\t") << QStringLiteral("%09");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a%0D%0Ab");
    // Unlike some encoders, URL_Encode escapes even these marks; only letters and digits pass
    // through unchanged.
    QTest::newRow("marks kept by other encoders") << QStringLiteral("-._*~") << QStringLiteral("%2D%2E%5F%2A%7E");
    QTest::newRow("password with reserved characters")
        << QStringLiteral("p&ss=w+rd%#?") << QStringLiteral("p%26ss%3Dw%2Brd%25%23%3F");
    QTest::newRow("e acute is one code-page byte") << QString::fromUtf8("é") << QStringLiteral("%E9");
    // The euro sign becomes one code-page byte written as %80, and the digit 5 after it stays as
    // it is.
    QTest::newRow("euro sign") << QString::fromUtf8("€5") << QStringLiteral("%805");
    // A character the code page cannot hold becomes '?' first, and that '?' is then escaped as
    // %3F.
    QTest::newRow("outside the code page") << QString::fromUtf8("Ж") << QStringLiteral("%3F");
}

void TestUrlEncode::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(URL_Encode(text), encoded);
}

void TestUrlEncode::base64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("3n bytes") << QStringLiteral("Man") << QStringLiteral("TWFu");
    // Two input bytes give three encoded characters and one '=' of padding; the single byte below
    // gives two characters and "==".
    QTest::newRow("3n+1 bytes") << QStringLiteral("Ma") << QStringLiteral("TWE=");
    QTest::newRow("3n+2 bytes") << QStringLiteral("M") << QStringLiteral("TQ==");
    QTest::newRow("rfc 4648") << QStringLiteral("foobar") << QStringLiteral("Zm9vYmFy");
    // Three characters give four output characters, so each becomes one code-page byte before
    // encoding, and the result uses both '+' and '/'.
    QTest::newRow("both extra characters") << QString::fromUtf8("\xc3\xbb\xc3\xbf\xc3\xbe") << QStringLiteral("+//+");
    // 45 input bytes give 60 characters with no line break inserted, however long the output
    // grows.
    QTest::newRow("smtp login, one line") << QStringLiteral("someone@example.com with a long name and more")
                                          << QStringLiteral("c29tZW9uZUBleGFtcGxlLmNvbSB3aXRoIGEgbG9uZyBuYW1lIGFuZCBtb3Jl");
}

void TestUrlEncode::base64()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(Base64_Encode(text), encoded);
}

QTEST_GUILESS_MAIN(TestUrlEncode)
#include "tst_urlencode.moc"

/*
 * Pins the program's cipher helpers against fixed answers: RC4 and MD5 known answers, Crypt_String
 * on bytes and on text, the byte-to-text code page, and the numbered text table. The table is
 * checked two ways. Get_Res_String goes through an AppState whose settings supply the passphrase,
 * while findTextTableEntry walks table bytes that are already plain. A fault in the layout and a
 * fault in the key therefore fail in different tests. Each table test builds its own Profile<>, so
 * the passphrase test changes only its own settings.
 */
#include "common/AppState.h"
#include "common/CryptoServices.h"
#include "common/IniFile.h"
#include "common/Rc4.h"
#include "support/Profile.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

class TestCryptoServices : public QObject
{
    Q_OBJECT
private slots:
    void rc4KnownAnswers_data();
    void rc4KnownAnswers();
    void md5KnownAnswers_data();
    void md5KnownAnswers();
    void cryptString();
    void bytesAndStrings();
    void cipherStrength();
    void textTable_data();
    void textTable();
    void textTablePassphraseSetting();
    void tableWalk_data();
    void tableWalk();
};

void TestCryptoServices::rc4KnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipherHex");
    QTest::newRow("Key") << QByteArray("Key") << QByteArray("Plaintext") << QByteArray("BBF316E8D940AF0AD3");
    QTest::newRow("Wiki") << QByteArray("Wiki") << QByteArray("pedia") << QByteArray("1021BF0420");
    QTest::newRow("Secret") << QByteArray("Secret") << QByteArray("Attack at dawn")
                            << QByteArray("45A01F645FC35B383552544B9BF5");
}

void TestCryptoServices::rc4KnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipherHex);
    QCOMPARE(Rc4::cipher(plain, key).toHex().toUpper(), cipherHex);
    // RC4 is its own inverse: ciphering the cipher bytes with the same key must give the plain
    // text back.
    QCOMPARE(Rc4::cipher(QByteArray::fromHex(cipherHex), key), plain);
}

void TestCryptoServices::md5KnownAnswers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("digestHex");
    QTest::newRow("empty") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest") << QByteArray("message digest") << QByteArray("f96b697d7cb7938d525a2f31aaf161d0");
}

void TestCryptoServices::md5KnownAnswers()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, digestHex);
    // Only QCryptographicHash is checked here, so a mismatch points at the hash the platform gives
    // rather than at the program's own code.
    QCOMPARE(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(), digestHex);
}

void TestCryptoServices::cryptString()
{
    // RC4 keyed by all 16 bytes of MD5("Quillon") = 3342571574027c2935ec46753b67e20b.
    const QByteArray sealed = Crypt_String(QByteArray("Hello, world"), QByteArray("Quillon"), true);
    QCOMPARE(sealed.toHex().toUpper(), QByteArray("1D8E0D31F057C57E12C2A44E"));
    QCOMPARE(Crypt_String(sealed, QByteArray("Quillon"), false), QByteArray("Hello, world"));

    // Texts: every code-page character survives the trip, whatever bytes the cipher gives.
    QString text;
    // Byte 0 is left out; each of bytes 1 to 255 turns into one character.
    for (int b = 1; b < 256; ++b)
        text += Bytes_To_String(QByteArray(1, char(b)));
    const QString hidden = Crypt_String(text, QStringLiteral("pass phrase"), true);
    // The output has the same length as the input, so each ciphered byte comes back as exactly one
    // character.
    QCOMPARE(hidden.size(), text.size());
    QVERIFY(hidden != text);
    QCOMPARE(Crypt_String(hidden, QStringLiteral("pass phrase"), false), text);
    // A wrong passphrase still gives a string back, only a different one.
    QVERIFY(Crypt_String(hidden, QStringLiteral("other phrase"), false) != text);
}

void TestCryptoServices::bytesAndStrings()
{
    // An empty string still yields one zero byte, not an empty array.
    QCOMPARE(String_To_Bytes(QString()), QByteArray(1, '\0'));
    // Characters map to Windows-1252 bytes: € to 0x80 and é to 0xE9.
    QCOMPARE(String_To_Bytes(QString::fromUtf8("a€é")), QByteArray("a\x80\xe9"));
    QCOMPARE(Bytes_To_String(QByteArray("a\x80\xe9")), QString::fromUtf8("a€é"));
}

void TestCryptoServices::cipherStrength()
{
    // The strength comes back as decimal text, not as a number.
    QCOMPARE(Get_Cipher_Strength(), QStringLiteral("128"));
}

void TestCryptoServices::textTable_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("update server") << QStringLiteral("1") << QStringLiteral("https://update.quillon.invalid");
    QTest::newRow("version path") << QStringLiteral("2") << QStringLiteral("/quillon/version.txt");
    QTest::newRow("contact path") << QStringLiteral("7") << QStringLiteral("/quillon/contact.txt");
    // The number is matched as written: 0, a leading zero and non-digits all give an empty string,
    // as does a number the table lacks.
    QTest::newRow("not in the table") << QStringLiteral("200") << QString();
    QTest::newRow("zero") << QStringLiteral("0") << QString();
    QTest::newRow("leading zero") << QStringLiteral("01") << QString();
    QTest::newRow("not a number") << QStringLiteral("x") << QString();
}

void TestCryptoServices::textTable()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    Profile<> home;
    // Get_Res_String takes the passphrase from the state's settings, so these rows run against the
    // default key.
    QCOMPARE(Get_Res_String(home.state, number), text);
}

void TestCryptoServices::textTablePassphraseSetting()
{
    Profile<> home;
    IniFile &settings = home.settings;
    AppState &state = home.state;
    // The setting's default is the built-in passphrase.
    QCOMPARE(textTablePassphrase(&state), defaultTextTablePassphrase());
    QCOMPARE(defaultTextTablePassphrase().size(), 32);
    QVERIFY(QByteArray::fromHex(defaultTextTablePassphrase().toLatin1()).size() == 16);
    // With the default passphrase the table decrypts to its real entries.
    QCOMPARE(Get_Res_String(state, QStringLiteral("1")), QStringLiteral("https://update.quillon.invalid"));
    // Another passphrase cannot read the table (and the walk over garbage ends cleanly).
    settings.setValue(QStringLiteral("Options"), QStringLiteral("TextTableKey"), QStringLiteral("00000000000000000000000000000000"));
    QCOMPARE(textTablePassphrase(&state), QStringLiteral("00000000000000000000000000000000"));
    // Only inequality is checked: what a wrong passphrase yields is garbage with no fixed value.
    QVERIFY(Get_Res_String(state, QStringLiteral("1")) != QStringLiteral("https://update.quillon.invalid"));
}

void TestCryptoServices::tableWalk_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    // Each record is a number byte, a two-byte length with the low byte first, then the text; a
    // zero byte ends the table. The explicit size 12 keeps the embedded zero bytes.
    const QByteArray two = QByteArray("\x05\x02\x00" "ab" "\x0c\x03\x00" "xyz" "\x00", 12);
    QTest::newRow("first") << two << QStringLiteral("5") << QStringLiteral("ab");
    QTest::newRow("second") << two << QStringLiteral("12") << QStringLiteral("xyz");
    QTest::newRow("missing") << two << QStringLiteral("6") << QString();
    // A record after the end mark is never reached.
    QTest::newRow("after the end mark") << QByteArray("\x05\x02\x00" "ab" "\x00" "\x07\x01\x00" "q", 10)
                                        << QStringLiteral("7") << QString();
    // The number byte is read unsigned, so 0xFF is 255.
    QTest::newRow("number 255") << QByteArray("\xff\x01\x00" "z" "\x00", 5) << QStringLiteral("255") << QStringLiteral("z");
    QByteArray longText(300, 'L');
    // Length bytes 0x2C, 0x01 give 44 + 1 × 256 = 300.
    QTest::newRow("two-byte length") << QByteArray("\x09\x2c\x01", 3) + longText + QByteArray(1, '\0')
                                     << QStringLiteral("9") << QString(longText);
    QTest::newRow("code-page text") << QByteArray("\x03\x02\x00" "\x80\xe9" "\x00", 6) << QStringLiteral("3")
                                    << QString::fromUtf8("€é");
    // The length claims 16 bytes but only 2 follow; the walk returns what is there instead of
    // failing.
    QTest::newRow("record cut short") << QByteArray("\x04\x10\x00" "ab", 5) << QStringLiteral("4") << QStringLiteral("ab");
    // Without an end mark the walk stops at the end of the data.
    QTest::newRow("no end mark") << QByteArray("\x04\x01\x00" "a", 4) << QStringLiteral("8") << QString();
    QTest::newRow("empty") << QByteArray() << QStringLiteral("1") << QString();
}

void TestCryptoServices::tableWalk()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, number);
    QFETCH(QString, text);
    // findTextTableEntry works on plain table bytes; no passphrase is involved.
    QCOMPARE(findTextTableEntry(table, number), text);
}

QTEST_GUILESS_MAIN(TestCryptoServices)
#include "tst_cryptoservices.moc"

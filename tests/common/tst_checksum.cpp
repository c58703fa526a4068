#include "common/Checksum.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The sums written out the long way, both starting at 0.
QString referenceSums(const QByteArray &bytes)
{
    quint32 s1 = 0, s2 = 0;
    for (const char c : bytes) {
        s1 = (s1 + static_cast<unsigned char>(c)) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return QStringLiteral("%1").arg((s2 << 16) | s1, 8, 16, QLatin1Char('0')).toUpper();
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}
} // namespace

class TestChecksum : public QObject
{
    Q_OBJECT
private slots:
    void knownValues_data();
    void knownValues();
    void pieceBoundaries_data();
    void pieceBoundaries();
    void noChecksum();
    void adal();

private:
    QString writeFile(const QByteArray &bytes);
    QTemporaryDir m_dir;
    int m_files = 0;
};

QString TestChecksum::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("f%1.bin").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestChecksum::knownValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("checksum");
    // Start at zero: not the published 024D0127.
    QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("024A0126");
    QTest::newRow("one byte") << QByteArray("\x01", 1) << QStringLiteral("00010001");
    // Upper sum with its top bit set: still 8 digits, no sign.
    QTest::newRow("negative as a 32-bit value") << QByteArray(300, '\xff') << QStringLiteral("B7E32AE3");
    QByteArray all;
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
    QTest::newRow("2304 bytes, two pieces") << all << QStringLiteral("22017BBC");
}

void TestChecksum::knownValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, checksum);
    const QString path = writeFile(bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(Get_File_Checksum(path, bytes.size()), checksum);
}

void TestChecksum::pieceBoundaries_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {1, 2047, 2048, 2049, 4096, 4097, 70000})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestChecksum::pieceBoundaries()
{
    QFETCH(int, size);
    const QByteArray bytes = pattern(size);
    const QString path = writeFile(bytes);
    QCOMPARE(Get_File_Checksum(path, size), referenceSums(bytes));
    // Only the first Length bytes count.
    if (size > 1)
        QCOMPARE(Get_File_Checksum(path, size - 1), referenceSums(bytes.left(size - 1)));
}

void TestChecksum::noChecksum()
{
    const QString path = writeFile("abc");
    QCOMPARE(Get_File_Checksum(path, 0), QStringLiteral("00000001"));
    QCOMPARE(Get_File_Checksum(m_dir.filePath(QStringLiteral("missing.bin")), 3), QStringLiteral("00000001"));
}

void TestChecksum::adal()
{
    // An empty array gives 1 whatever the start value.
    QCOMPARE(ADAL(0x12345678, QByteArray(), 10), 1);
    // Chained pieces give the sums over the whole run.
    const QByteArray bytes = pattern(5000);
    const qint32 first = ADAL(0, bytes.left(2048), 2047);
    const qint32 whole = ADAL(first, bytes.mid(2048), 5000 - 2048 - 1);
    QCOMPARE(QStringLiteral("%1").arg(quint32(whole), 8, 16, QLatin1Char('0')).toUpper(), referenceSums(bytes));
    // Only up to the highest index given.
    QCOMPARE(ADAL(0, QByteArray("abcdef"), 2), ADAL(0, QByteArray("abc"), 2));
    // A start whose upper sum has its top bit set gives a negative result.
    QCOMPARE(ADAL(qint32(0x9C400000), QByteArray("a"), 0), qint32(0x9CA10061));
}

QTEST_GUILESS_MAIN(TestChecksum)
#include "tst_checksum.moc"

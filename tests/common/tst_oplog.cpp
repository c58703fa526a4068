#include "common/Clock.h"
#include "common/OpLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOpLog : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void closedLogKeepsLines();
    void generalDateTimeHasNoZone();
};

void TestOpLog::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("empty text") << QString() << QByteArray(" - \r\n");
    QTest::newRow("plain") << QStringLiteral("Bid Placed") << QByteArray(" - Bid Placed\r\n");
    QTest::newRow("line breaks stay one line") << QStringLiteral("ReDirect to a\r\nb\tc")
                                               << QByteArray(" - ReDirect to a  b c\r\n");
    QTest::newRow("code page") << QString::fromUtf8("Café €") << QByteArray(" - Caf\xe9 \x80\r\n");
}

void TestOpLog::lines()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, tail);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OperationLog.txt"));
    ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)).toMSecsSinceEpoch());
    OpLog log(&clock);
    QVERIFY(log.open(path));
    log.Write_OpLog(text);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QVERIFY2(all.endsWith(tail), all.constData());
    QCOMPARE(all.count("\r\n"), 1);
    QVERIFY(all.startsWith(OpLog::generalDateTime(clock.now()).toLatin1() + " - "));
}

void TestOpLog::closedLogKeepsLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OperationLog.txt"));
    OpLog log;
    log.Write_OpLog(QStringLiteral("before any file")); // nowhere to go, and no failure
    QVERIFY(log.open(path));
    log.Write_OpLog(QStringLiteral("one"));
    log.close();
    log.Write_OpLog(QStringLiteral("while closed"));
    QVERIFY(log.open(path));
    log.Write_OpLog(QStringLiteral("three"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(" - one\r"));
    QVERIFY(lines[1].endsWith(" - while closed\r"));
    QVERIFY(lines[2].endsWith(" - three\r"));
}

void TestOpLog::generalDateTimeHasNoZone()
{
    const QDateTime t(QDate(2024, 3, 5), QTime(13, 4, 5));
    const QString text = OpLog::generalDateTime(t);
    QVERIFY2(text.contains(QStringLiteral("04:05")) || text.contains(QStringLiteral("4:05")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('(')) && !text.contains(QLatin1Char('[')), qPrintable(text));
    QVERIFY2(!text.contains(t.timeZoneAbbreviation()) || t.timeZoneAbbreviation().isEmpty(), qPrintable(text));
    QCOMPARE(text, text.simplified());
}

QTEST_GUILESS_MAIN(TestOpLog)
#include "tst_oplog.moc"

/*
 * Checks the OpLog writer against files in a QTemporaryDir. Each Write_OpLog call appends one
 * CRLF-ended line: the generalDateTime stamp, " - ", then the text in a single-byte code page. A
 * line written before any file was opened is lost, while one written after close reaches the file
 * when it is opened again. A line cut short by a full disk is ended before the next line starts,
 * in the same run or after a restart. A ManualClock fixes the stamp, so the expected bytes can be
 * built from OpLog::generalDateTime.
 */
#include "common/Clock.h"
#include "common/OpLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

class TestOpLog : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void closedLogKeepsLines();
    void lineAfterACutLineStartsOnItsOwn_data();
    void lineAfterACutLineStartsOnItsOwn();
    void generalDateTimeHasNoZone();
};

void TestOpLog::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("tail");
    // A null text still gives the stamp, the " - " separator and the CRLF.
    QTest::newRow("empty text") << QString() << QByteArray(" - \r\n");
    QTest::newRow("plain") << QStringLiteral("Bid Placed") << QByteArray(" - Bid Placed\r\n");
    // CR, LF and tab each become one space, so "a\r\nb\tc" becomes "a  b c" with two spaces, and
    // the entry stays on one line.
    QTest::newRow("line breaks stay one line") << QStringLiteral("ReDirect to a\r\nb\tc")
                                               << QByteArray(" - ReDirect to a  b c\r\n");
    // The text is written in Windows-1252, where é is byte 0xE9 and € is byte 0x80.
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
    // Exactly one CRLF shows that line breaks in the text were flattened, not written through.
    QCOMPARE(all.count("\r\n"), 1);
    // The stamp comes from the injected clock, so it can be rebuilt from clock.now().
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
    // Splitting on LF gives the three written lines plus an empty piece after the last LF. "before
    // any file" is absent because no file was open when it was written.
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(" - one\r"));
    QVERIFY(lines[1].endsWith(" - while closed\r"));
    QVERIFY(lines[2].endsWith(" - three\r"));
}

// A full disk cuts a line short (here the file size limit, which cuts a write at an exact byte as a full
// disk does at its last free byte): the next line, in the same run or the next start, still starts on a
// line of its own; the cut line keeps what reached the disk.
void TestOpLog::lineAfterACutLineStartsOnItsOwn_data()
{
    QTest::addColumn<int>("missing"); // how many bytes of the line the disk did not take (-1: all)
    QTest::addColumn<bool>("restart");
    QTest::newRow("cut mid-line, same run") << 20 << false;
    QTest::newRow("cut mid-line, next start") << 20 << true;
    QTest::newRow("only the LF missing, same run") << 1 << false;
    QTest::newRow("only the LF missing, next start") << 1 << true;
    QTest::newRow("nothing written, next start") << -1 << true;
}

void TestOpLog::lineAfterACutLineStartsOnItsOwn()
{
    QFETCH(int, missing);
    QFETCH(bool, restart);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("OperationLog.txt"));
    ManualClock clock(QDateTime(QDate(2026, 12, 16), QTime(2, 18, 35)).toMSecsSinceEpoch());
    auto log = std::make_unique<OpLog>(&clock);
    QVERIFY(log->open(path));
    log->Write_OpLog(QStringLiteral("Remote Access eMail Check - No Messages"));
    // The file is new, so its size is exactly the byte length of one line.
    const qint64 lineBytes = QFileInfo(path).size();
    if (missing < 0)
        missing = int(lineBytes);

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, whose default action ends the process. Ignoring
    // it makes the write stop short instead, and the old handler is put back afterwards.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit admits the first line plus all but `missing` bytes of the second, identical line.
    // With missing = 1, only its final LF is lost, leaving the CR on disk.
    small.rlim_cur = rlim_t(2 * lineBytes - missing);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    log->Write_OpLog(QStringLiteral("Remote Access eMail Check - No Messages")); // as long as the first
    // The limit and handler are restored before the later writes, so those lines go in full.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    if (restart) {
        // A fresh OpLog on the same file stands for the next start of the program; it must still
        // see the unfinished last line.
        log = std::make_unique<OpLog>(&clock);
        QVERIFY(log->open(path));
    }
    log->Write_OpLog(QStringLiteral("Program Started"));
    log->Write_OpLog(QStringLiteral("Program Ended"));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const QByteArray stamp = OpLog::generalDateTime(clock.now()).toLatin1() + " - ";
    const QByteArray first = stamp + "Remote Access eMail Check - No Messages\r\n";
    const QByteArray cut = first.left(first.size() - missing);
    // The expected repair: a cut ending in CR gets only LF, any other cut gets CRLF, and an empty
    // cut adds nothing. With missing = 20, the line loses its last 20 bytes and then takes a full
    // CRLF.
    const QByteArray ended = cut.isEmpty() ? QByteArray() : (cut.endsWith('\r') ? cut + '\n' : cut + "\r\n");
    // The clock never moves, so all four lines share one stamp.
    QCOMPARE(all, first + ended + stamp + "Program Started\r\n" + stamp + "Program Ended\r\n");
}

void TestOpLog::generalDateTimeHasNoZone()
{
    const QDateTime t(QDate(2024, 3, 5), QTime(13, 4, 5));
    const QString text = OpLog::generalDateTime(t);
    QVERIFY2(text.contains(QStringLiteral("04:05")) || text.contains(QStringLiteral("4:05")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('(')) && !text.contains(QLatin1Char('[')), qPrintable(text));
    // The second test keeps an empty zone abbreviation from failing the check.
    QVERIFY2(!text.contains(t.timeZoneAbbreviation()) || t.timeZoneAbbreviation().isEmpty(), qPrintable(text));
    // The stamp has no leading, trailing or doubled blanks.
    QCOMPARE(text, text.simplified());
}

QTEST_GUILESS_MAIN(TestOpLog)
#include "tst_oplog.moc"

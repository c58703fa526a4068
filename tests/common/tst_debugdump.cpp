/*
 * Checks that Save_Debug_Page writes a page into the profile's Debug folder as Windows-1252 text
 * with a CRLF added. The file is named after its tag, plus the clock's HHMMSS when the Debug/IFN
 * setting is True. Each test gets a fresh profile on a manual clock set by init, so names taken
 * from the time are fixed. cleanup drops the state pointer before the profile it points into.
 */
#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DebugDump.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "support/Profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class TestDebugDump : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void naming_data();
    void naming();
    void replacesOlderDump();
    void noFolderNoFile();

private:
    QByteArray read(const QString &name) const;
    std::unique_ptr<Profile<ManualClock>> m_home;
    Paths m_paths;
    AppState *m_state = nullptr;
};

void TestDebugDump::init()
{
    m_home = std::make_unique<Profile<ManualClock>>();
    m_paths = m_home->paths;
    // Save_Debug_Page does not create this folder (see noFolderNoFile), so it is made here first.
    QVERIFY(QDir().mkpath(m_paths.data(QStringLiteral("Debug"))));
    m_state = &m_home->state;
    // 09:05:07 local time, whatever the machine's zone.
    m_home->clock.setDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7), QTimeZone::systemTimeZone()));
}

void TestDebugDump::cleanup()
{
    m_state = nullptr;
    m_home.reset();
}

QByteArray TestDebugDump::read(const QString &name) const
{
    QFile f(m_paths.data(QStringLiteral("Debug/") + name));
    // A marker text makes a missing file fail the comparison visibly rather than look empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestDebugDump::naming_data()
{
    QTest::addColumn<QString>("ifn");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain name") << QString() << QStringLiteral("HTMLAddItem") << QStringLiteral("HTMLAddItem.txt");
    QTest::newRow("switch off") << QStringLiteral("False") << QStringLiteral("TEXTAddItem") << QStringLiteral("TEXTAddItem.txt");
    // The clock time 09:05:07 set in init becomes 090507.
    QTest::newRow("incremental names") << QStringLiteral("True") << QStringLiteral("HTMLValidatePage")
                                       << QStringLiteral("HTMLValidatePage090507.txt");
}

void TestDebugDump::naming()
{
    QFETCH(QString, ifn);
    QFETCH(QString, tag);
    QFETCH(QString, file);
    if (!ifn.isEmpty())
        m_home->settings.setValue(QStringLiteral("Debug"), QStringLiteral("IFN"), ifn);
    Save_Debug_Page(*m_state, QString::fromUtf8("<html>Caf\u00e9\r\n</html>"), tag);
    // é becomes the byte 0xE9, the page's own CRLF is kept and one more CRLF is appended.
    QCOMPARE(read(file), QByteArray("<html>Caf\xe9\r\n</html>\r\n"));
    // No other file is left in the folder.
    QCOMPARE(QDir(m_paths.data(QStringLiteral("Debug"))).entryList(QDir::Files), QStringList{file});
}

void TestDebugDump::replacesOlderDump()
{
    Save_Debug_Page(*m_state, QStringLiteral("a much longer first page"), QStringLiteral("HTMLUpdateItem"));
    Save_Debug_Page(*m_state, QStringLiteral("second"), QStringLiteral("HTMLUpdateItem"));
    // The shorter second page replaces the first whole, with no tail of the longer one left
    // behind.
    QCOMPARE(read(QStringLiteral("HTMLUpdateItem.txt")), QByteArray("second\r\n"));

    // With incremental names, two dumps in the same second share one file: the later one stays.
    m_home->settings.setValue(QStringLiteral("Debug"), QStringLiteral("IFN"), QStringLiteral("True"));
    Save_Debug_Page(*m_state, QStringLiteral("one"), QStringLiteral("FBGET"));
    // 400 ms keeps the clock inside second 07, so the same name is reused.
    m_home->clock.advanceMs(400);
    Save_Debug_Page(*m_state, QStringLiteral("two"), QStringLiteral("FBGET"));
    QCOMPARE(read(QStringLiteral("FBGET090507.txt")), QByteArray("two\r\n"));
    // Another second moves the name to 090508; the earlier file is left alone.
    m_home->clock.advanceMs(1000);
    Save_Debug_Page(*m_state, QStringLiteral("three"), QStringLiteral("FBGET"));
    QCOMPARE(read(QStringLiteral("FBGET090508.txt")), QByteArray("three\r\n"));
    QCOMPARE(read(QStringLiteral("FBGET090507.txt")), QByteArray("two\r\n"));
}

void TestDebugDump::noFolderNoFile()
{
    QVERIFY(QDir(m_paths.data(QStringLiteral("Debug"))).removeRecursively());
    Save_Debug_Page(*m_state, QStringLiteral("page"), QStringLiteral("HTMLMyeBay"));
    // Nothing is created, not even the folder.
    QVERIFY(!QFile::exists(m_paths.data(QStringLiteral("Debug"))));
    QVERIFY(!QFile::exists(m_paths.data(QStringLiteral("Debug/HTMLMyeBay.txt"))));
}

QTEST_GUILESS_MAIN(TestDebugDump)
#include "tst_debugdump.moc"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/DebugDump.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "support/BareServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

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
    QTemporaryDir *m_dir = nullptr;
    Paths m_paths;
    IniFile *m_settings = nullptr;
    ManualClock m_clock;
    BareServices m_stateBare;
    std::unique_ptr<AppState> m_state;
};

void TestDebugDump::init()
{
    m_dir = new QTemporaryDir;
    m_paths = Paths::forHome(m_dir->path());
    QVERIFY(QDir().mkpath(m_paths.data(QStringLiteral("Debug"))));
    m_settings = new IniFile(m_paths.settingsFile);
    m_state = std::make_unique<AppState>(m_paths, *m_settings, m_clock, m_stateBare.opLog);
    // 09:05:07 local time, whatever the machine's zone.
    m_clock.setDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7), QTimeZone::systemTimeZone()));
}

void TestDebugDump::cleanup()
{
    delete m_settings;
    delete m_dir;
}

QByteArray TestDebugDump::read(const QString &name) const
{
    QFile f(m_paths.data(QStringLiteral("Debug/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestDebugDump::naming_data()
{
    QTest::addColumn<QString>("ifn");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain name") << QString() << QStringLiteral("HTMLAddItem") << QStringLiteral("HTMLAddItem.txt");
    QTest::newRow("switch off") << QStringLiteral("False") << QStringLiteral("TEXTAddItem") << QStringLiteral("TEXTAddItem.txt");
    QTest::newRow("incremental names") << QStringLiteral("True") << QStringLiteral("HTMLValidatePage")
                                       << QStringLiteral("HTMLValidatePage090507.txt");
}

void TestDebugDump::naming()
{
    QFETCH(QString, ifn);
    QFETCH(QString, tag);
    QFETCH(QString, file);
    if (!ifn.isEmpty())
        m_settings->setValue(QStringLiteral("Debug"), QStringLiteral("IFN"), ifn);
    Save_Debug_Page(*m_state, QString::fromUtf8("<html>Caf\u00e9\r\n</html>"), tag);
    QCOMPARE(read(file), QByteArray("<html>Caf\xe9\r\n</html>\r\n"));
    QCOMPARE(QDir(m_paths.data(QStringLiteral("Debug"))).entryList(QDir::Files), QStringList{file});
}

void TestDebugDump::replacesOlderDump()
{
    Save_Debug_Page(*m_state, QStringLiteral("a much longer first page"), QStringLiteral("HTMLUpdateItem"));
    Save_Debug_Page(*m_state, QStringLiteral("second"), QStringLiteral("HTMLUpdateItem"));
    QCOMPARE(read(QStringLiteral("HTMLUpdateItem.txt")), QByteArray("second\r\n"));

    // With incremental names, two dumps in the same second share one file: the later one stays.
    m_settings->setValue(QStringLiteral("Debug"), QStringLiteral("IFN"), QStringLiteral("True"));
    Save_Debug_Page(*m_state, QStringLiteral("one"), QStringLiteral("FBGET"));
    m_clock.advanceMs(400);
    Save_Debug_Page(*m_state, QStringLiteral("two"), QStringLiteral("FBGET"));
    QCOMPARE(read(QStringLiteral("FBGET090507.txt")), QByteArray("two\r\n"));
    m_clock.advanceMs(1000);
    Save_Debug_Page(*m_state, QStringLiteral("three"), QStringLiteral("FBGET"));
    QCOMPARE(read(QStringLiteral("FBGET090508.txt")), QByteArray("three\r\n"));
    QCOMPARE(read(QStringLiteral("FBGET090507.txt")), QByteArray("two\r\n"));
}

void TestDebugDump::noFolderNoFile()
{
    QVERIFY(QDir(m_paths.data(QStringLiteral("Debug"))).removeRecursively());
    Save_Debug_Page(*m_state, QStringLiteral("page"), QStringLiteral("HTMLMyeBay"));
    QVERIFY(!QFile::exists(m_paths.data(QStringLiteral("Debug"))));
    QVERIFY(!QFile::exists(m_paths.data(QStringLiteral("Debug/HTMLMyeBay.txt"))));
}

QTEST_GUILESS_MAIN(TestDebugDump)
#include "tst_debugdump.moc"

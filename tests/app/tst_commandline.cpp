#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The program's command line as a person meets it in a terminal: --help and --version print and end
// without a window or a profile, and a start without a display says so and ends with an error.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void printsAndEnds_data();
    void printsAndEnds();
    void noDisplay_data();
    void noDisplay();

private:
    struct Run
    {
        QProcess::ExitStatus status;
        int code;
        QByteArray out;
        QByteArray err;
    };
    // The program run with a profile folder of the test's (not created beforehand) and no display
    // unless one is given.
    Run run(const QStringList &args, const QString &display = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
};

void TestCommandLine::init()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_BIN)), QUILLON_BIN);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = m_dir->filePath(QStringLiteral("profile"));
}

TestCommandLine::Run TestCommandLine::run(const QStringList &args, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QUILLON_HOME"), m_home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLON_BIN), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus(), p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

void TestCommandLine::printsAndEnds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("printed");
    const QByteArrayList help{"Usage: quillon", "--home <DIR>", "/Normal", "/Minimized", "--help", "--version",
                              "QUILLON_HOME"};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << help;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << help;
    QTest::newRow("--help after other switches")
        << QStringList{QStringLiteral("--home"), QStringLiteral("/elsewhere"), QStringLiteral("/Normal"),
                       QStringLiteral("--help")}
        << help;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QByteArrayList{"quillon 2.0.0.30\n"};
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QByteArrayList{"quillon 2.0.0.30\n"};
}

void TestCommandLine::printsAndEnds()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, printed);
    const Run r = run(args);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 0);
    for (const QByteArray &text : printed)
        QVERIFY2(r.out.contains(text), r.out.constData());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // No profile was made, and no instance lock or socket.
    QVERIFY(!QFileInfo::exists(m_home));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

void TestCommandLine::noDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("none") << QString() << QStringList();
    QTest::newRow("none, minimised") << QString() << QStringList{QStringLiteral("/Minimized")};
    // A display number no X server answers on.
    QTest::newRow("unreachable") << QStringLiteral(":7391") << QStringList();
}

void TestCommandLine::noDisplay()
{
    QFETCH(QString, display);
    QFETCH(QStringList, args);
    const Run r = run(args, display);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("quillon: no display to show the window on"), r.err.constData());
    QVERIFY(!QFileInfo::exists(m_home));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

// The first-run wizard of the program as a new user meets it, on a display of the test's own: it opens at
// the first start, and at every start after one whose wizard did not run to its Finish (closed with
// Escape, or the program ended while it showed), although each such start leaves its settings behind;
// once Finish has stored the set-up, the next start opens the main window at once.
#include "common/IniFile.h"
#include "common/Wait.h"
#include "support/Xvfb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kWizardTitle = QStringLiteral("Quillon II New Installation Setup");
}

class TestFirstStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unfinishedWizardComesAgain_data();
    void unfinishedWizardComesAgain();
    void finishedWizardDoesNotComeAgain();

private:
    // Starts the program on the test's profile, on the test's display.
    QProcess *start();
    // Waits until the start has either opened the wizard (its window's id) or begun its run without it
    // ("Program Started" logged once more than before it); "" for the latter.
    QString wizardOrRun(QProcess *program, int startsBefore, bool *decided);
    // The visible window of the program titled so ("" none).
    static QString windowOf(QProcess *program, const QString &title);
    // Keys into a window, given the focus first: each step an xdotool command ("key" with key names, or
    // "type" with one text).
    static bool keys(const QString &window, const QList<QStringList> &steps);
    // Ends the program as a logout does (as File > Exit, without a question).
    bool end(QProcess *program);
    int programStarts() const;
    QString profile() const { return m_dir->filePath(QStringLiteral("profile")); }

    Xvfb m_display;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QProcess *> m_started;
};

void TestFirstStart::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_BIN)), QUILLON_BIN);
    QVERIFY(m_display.start("1024x768x24"));
}

void TestFirstStart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *sub : {"run", "home", "profile"})
        QVERIFY(QDir().mkpath(m_dir->filePath(QLatin1String(sub))));
    QFile::setPermissions(m_dir->filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFirstStart::cleanup()
{
    for (QProcess *p : std::as_const(m_started)) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        delete p;
    }
    m_started.clear();
}

QProcess *TestFirstStart::start()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QUILLON_HOME"), profile());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The user's own folders stay as they are: no keyring, no browser found for the browsers' entry.
    e.insert(QStringLiteral("HOME"), m_dir->filePath(QStringLiteral("home")));
    e.remove(QStringLiteral("XDG_CONFIG_HOME"));
    e.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    e.insert(QStringLiteral("QUILLON_NO_KEYRING"), QStringLiteral("1"));
    auto *p = new QProcess;
    m_started.append(p);
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(QUILLON_BIN), {});
    return p;
}

int TestFirstStart::programStarts() const
{
    QFile log(profile() + QStringLiteral("/OperationLog.txt"));
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("Program Started")) : 0;
}

QString TestFirstStart::windowOf(QProcess *program, const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(program->processId()), QStringLiteral("--name"),
                                             QLatin1Char('^') + title + QLatin1Char('$')});
    search.waitForFinished(10000);
    return QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

QString TestFirstStart::wizardOrRun(QProcess *program, int startsBefore, bool *decided)
{
    QString wizard;
    *decided = QCoro::waitFor(waitUntil(60000, [&] {
        if (program->state() == QProcess::NotRunning)
            return true;
        wizard = windowOf(program, kWizardTitle);
        return !wizard.isEmpty() || programStarts() > startsBefore;
    }));
    return wizard;
}

bool TestFirstStart::keys(const QString &window, const QList<QStringList> &steps)
{
    QList<QStringList> commands{{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}};
    commands += steps;
    for (const QStringList &command : std::as_const(commands)) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), command);
        if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0)
            return false;
    }
    return true;
}

bool TestFirstStart::end(QProcess *program)
{
    program->terminate();
    const bool ended = QCoro::waitFor(waitUntil(60000, [program] { return program->state() == QProcess::NotRunning; }));
    QFile log(profile() + QStringLiteral("/OperationLog.txt"));
    return ended && program->exitStatus() == QProcess::NormalExit && log.open(QIODevice::ReadOnly)
           && log.readAll().trimmed().endsWith("Program Ended");
}

void TestFirstStart::unfinishedWizardComesAgain_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("closed with Escape") << true;
    QTest::newRow("the program ended while it showed") << false;
}

void TestFirstStart::unfinishedWizardComesAgain()
{
    QFETCH(bool, escape);
    QProcess *first = start();
    bool decided = false;
    const QString wizard = wizardOrRun(first, 0, &decided);
    QVERIFY(decided);
    QVERIFY2(!wizard.isEmpty(), "the first start did not open the first-run wizard");
    if (escape) {
        QVERIFY(keys(wizard, {{QStringLiteral("key"), QStringLiteral("Escape")}}));
        // The run goes on without the set-up.
        QVERIFY(QCoro::waitFor(waitUntil(60000, [this] { return programStarts() == 1; })));
        QVERIFY(windowOf(first, kWizardTitle).isEmpty());
    }
    QVERIFY(end(first));
    // The run left its settings behind, but not the set-up.
    QVERIFY(QFileInfo::exists(profile() + QStringLiteral("/QLRev12.ini")));

    const int startsBefore = programStarts();
    QProcess *next = start();
    QVERIFY(!wizardOrRun(next, startsBefore, &decided).isEmpty());
    QVERIFY(decided);
    QCOMPARE(programStarts(), startsBefore);
    QVERIFY(end(next));
}

void TestFirstStart::finishedWizardDoesNotComeAgain()
{
    QProcess *first = start();
    bool decided = false;
    const QString wizard = wizardOrRun(first, 0, &decided);
    QVERIFY(decided);
    QVERIFY2(!wizard.isEmpty(), "the first start did not open the first-run wizard");
    // As a user goes through it by the keyboard: Next, the member, Next, the connection kept, Next; on
    // the last page, which opens with the focus on Finish, Finish; then Exit.
    const QString k = QStringLiteral("key"), t = QStringLiteral("type");
    const QString ret = QStringLiteral("Return"), tab = QStringLiteral("Tab");
    QVERIFY(keys(wizard, {{k, ret}, {t, QStringLiteral("bob")}, {k, tab}, {t, QStringLiteral("pw")}, {k, tab},
                          {t, QStringLiteral("pw")}, {k, ret, ret, ret, ret}}));
    QVERIFY(QCoro::waitFor(waitUntil(60000, [this] { return programStarts() == 1; })));
    QVERIFY(end(first));
    QCOMPARE(IniFile(profile() + QStringLiteral("/QLRev12.ini")).value(QStringLiteral("Options"), QStringLiteral("LastUser")),
             QStringLiteral("bob"));

    QProcess *next = start();
    QVERIFY(wizardOrRun(next, 1, &decided).isEmpty());
    QVERIFY(decided);
    QCOMPARE(programStarts(), 2);
    QVERIFY(end(next));
}

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"

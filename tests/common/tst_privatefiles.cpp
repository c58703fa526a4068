#include "common/Clock.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool makeFile(const QString &path, mode_t mode)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("old") == 3 && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

using Writer = std::function<bool(const QString &path)>;
} // namespace

Q_DECLARE_METATYPE(Writer)

// The profile's files are the user's alone whatever the umask: each way the program writes one makes it
// 0600 (and an older one with wider modes too), its folders 0700; what the user exports keeps the usual
// modes; a file that names a program to start is never writable by others; and a profile left open to
// others is tightened without reaching outside it.
class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_umask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_umask); }
    void writersMakePrivateFiles_data();
    void writersMakePrivateFiles();
    void foldersArePrivate();
    void tightenStaysInsideTheProfile();

private:
    mode_t m_umask = 022;
};

void TestPrivateFiles::writersMakePrivateFiles_data()
{
    QTest::addColumn<Writer>("write");
    QTest::addColumn<int>("before"); // the file's modes before, -1 when it is new
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("mask"); // the umask it is written under
    const Writer whole = [](const QString &path) { return writeWholeFile(path, "bytes"); };
    const Writer shared = [](const QString &path) { return writeWholeFile(path, "bytes", nullptr, FileAccess::Shared); };
    const Writer readOnly = [](const QString &path) {
        return writeWholeFile(path, "bytes", nullptr, FileAccess::SharedReadOnly);
    };
    const Writer text = [](const QString &path) { return writeTextFile(path, QStringLiteral("page")); };
    const Writer ini = [](const QString &path) {
        IniFile(path).setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("60"));
        return QFile::exists(path);
    };
    const Writer log = [](const QString &path) {
        Clock clock;
        OpLog opLog(&clock);
        const bool opened = opLog.open(path);
        opLog.Write_OpLog(QStringLiteral("Program Started"));
        return opened;
    };
    QTest::newRow("whole file, new") << whole << -1 << 0600 << 022;
    QTest::newRow("whole file over one open to others") << whole << 0644 << 0600 << 022;
    QTest::newRow("page copy, new") << text << -1 << 0600 << 022;
    QTest::newRow("settings, new") << ini << -1 << 0600 << 022;
    QTest::newRow("settings open to others") << ini << 0644 << 0600 << 022;
    QTest::newRow("log, new") << log << -1 << 0600 << 022;
    // What the user exports to a folder of their choosing.
    QTest::newRow("export, new") << shared << -1 << 0644 << 022;
    QTest::newRow("export over one of the user's") << shared << 0640 << 0640 << 022;
    // A file that names a program to start (an autostart entry, a browser's host manifest): read as
    // the umask allows, written by the user alone.
    QTest::newRow("program entry, new") << readOnly << -1 << 0644 << 022;
    QTest::newRow("program entry, new, open umask") << readOnly << -1 << 0644 << 0;
    QTest::newRow("program entry over one open to others") << readOnly << 0666 << 0644 << 0;
    QTest::newRow("program entry over one of the user's") << readOnly << 0600 << 0600 << 0;
}

void TestPrivateFiles::writersMakePrivateFiles()
{
    QFETCH(Writer, write);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, mask);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    if (before >= 0)
        QVERIFY(makeFile(path, mode_t(before)));
    ::umask(mode_t(mask));
    const bool written = write(path);
    ::umask(022);
    QVERIFY(written);
    QCOMPARE(modeOf(path), mode_t(after));
}

void TestPrivateFiles::foldersArePrivate()
{
    QTemporaryDir dir;
    const Paths paths = Paths::forHome(dir.filePath(QStringLiteral("new/profile")));
    QVERIFY(paths.ensure());
    QCOMPARE(modeOf(paths.dataDir), mode_t(0700));
    QCOMPARE(modeOf(paths.systemDir), mode_t(0700));
    // Every folder it had to make on the way.
    QCOMPARE(modeOf(dir.filePath(QStringLiteral("new"))), mode_t(0700));
    QVERIFY(makePrivateFolder(paths.data(QStringLiteral("Saved Items"))));
    QCOMPARE(modeOf(paths.data(QStringLiteral("Saved Items"))), mode_t(0700));
    // An existing folder is left as it is; a file where the folder should be is no folder.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QVERIFY(makePrivateFolder(dir.path()));
    QCOMPARE(modeOf(dir.path()), mode_t(0755));
    QVERIFY(makeFile(dir.filePath(QStringLiteral("plain")), 0644));
    QVERIFY(!makePrivateFolder(dir.filePath(QStringLiteral("plain"))));
    QVERIFY(!makePrivateFolder(dir.filePath(QStringLiteral("plain/below"))));
}

void TestPrivateFiles::tightenStaysInsideTheProfile()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Saved Items/deep")) && QDir().mkpath(outside));
    QVERIFY(makeFile(home + QStringLiteral("/Auction Items.dat"), 0644));
    QVERIFY(makeFile(home + QStringLiteral("/Saved Items/deep/page.html"), 0664));
    QVERIFY(makeFile(home + QStringLiteral("/tool.sh"), 0755));
    QVERIFY(makeFile(outside + QStringLiteral("/theirs.txt"), 0644));
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0755) == 0);
    for (const QString &folder : {home, home + QStringLiteral("/Saved Items"), home + QStringLiteral("/Saved Items/deep")})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0775) == 0);
    // Links that lead out of the profile: neither followed nor changed.
    QVERIFY(QFile::link(outside + QStringLiteral("/theirs.txt"), home + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(outside, home + QStringLiteral("/folder-link")));

    QCOMPARE(Paths::forHome(home).tighten(), QStringList());
    QCOMPARE(modeOf(home), mode_t(0700));
    QCOMPARE(modeOf(home + QStringLiteral("/Saved Items")), mode_t(0700));
    QCOMPARE(modeOf(home + QStringLiteral("/Saved Items/deep")), mode_t(0700));
    QCOMPARE(modeOf(home + QStringLiteral("/Auction Items.dat")), mode_t(0600));
    QCOMPARE(modeOf(home + QStringLiteral("/Saved Items/deep/page.html")), mode_t(0600));
    QCOMPARE(modeOf(home + QStringLiteral("/tool.sh")), mode_t(0700));
    QCOMPARE(modeOf(outside), mode_t(0755));
    QCOMPARE(modeOf(outside + QStringLiteral("/theirs.txt")), mode_t(0644));
    QCOMPARE(modeOf(dir.path()), mode_t(0700)); // QTemporaryDir's own, untouched
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"

/*
 * Tests the updater's install step against an installation laid out in a temporary folder.
 * Installation builds a program folder, a settings file that names an update public key, and a
 * signed update staged in the data folder's "Update Files"; each test then calls Updater::install
 * with the Run that describes them. Install returns an empty string on success and a reason
 * otherwise, and the tests check the program files, UpdateStatus, UpdateHistory and the release
 * notes file against that outcome. Faults are brought in between staging and install: the
 * information is changed after signing, a staged file is overwritten, the signature is redone or
 * removed, the versions are changed, or Run::replace is swapped for a hook that fails.
 * UpdateVerify::confinedPath is also tested on its own.
 */
#include "common/IniFile.h"
#include "common/UpdateVerify.h"
#include "common/Version.h"
#include "sandbox/UpdateHost.h"
#include "updater/Updater.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Release = sandbox::UpdateHost::Release;

namespace {

// An empty array comes back when the file can't be opened, so a missing file compares equal to
// empty content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first, so nested names such as "Help/index.html" can be written into
// a fresh folder; an existing file is truncated.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An installed program (its folder with the program and a help page), its settings and data folder, and
// a downloaded update in "Update Files", signed with a key the settings name.
struct Installation
{
    // Declared first because the paths below are built from it in declaration order; the whole
    // tree goes when the Installation is destroyed.
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("program"));
    QString data = dir.filePath(QStringLiteral("data"));
    QString updates = data + QStringLiteral("/Update Files");
    QString settingsFile = dir.filePath(QStringLiteral("QLRev12.ini"));
    // The first half is stored in the settings as UpdatePublicKey, and the second half is what
    // stage signs with.
    QPair<QString, QByteArray> keys = sandbox::UpdateHost::newKeyPair();
    Release release{QStringLiteral("2.0.0.31"), QStringLiteral("Faster bids"), {},
                    {{QStringLiteral("quillon"), "#!/bin/sh\necho new\n"}, {QStringLiteral("Help\\index.html"), "new help"}},
                    {}};

    Installation()
    {
        writeFile(program + QStringLiteral("/quillon"), "#!/bin/sh\necho old\n");
        // Owner-only read, write and execute on the old program, so the later checks that the
        // program is executable test something real.
        QFile::setPermissions(program + QStringLiteral("/quillon"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(program + QStringLiteral("/Help/index.html"), "old help");
        IniFile settings(settingsFile);
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
        // A successful install appends to this entry after ";", and a refusal must leave it
        // exactly as it is.
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateHistory"), QStringLiteral("2.0.0.29 - earlier"));
    }

    // Stores the update as the download leaves it; the information is signed before spoil changes it.
    void stage(const std::function<void(QByteArray &info)> &spoil = {})
    {
        QByteArray info = sandbox::UpdateHost::infoFor(release);
        const QByteArray sig = sandbox::UpdateHost::sign(info, keys.second);
        if (spoil)
            spoil(info);
        // The trailing CRLF is added after signing; the "key" fault uses
        // UpdateVerify::signedBytesOfStored to get back the signed bytes from such a stored file.
        writeFile(updates + QStringLiteral("/UpdateInfo.dat"), info + "\r\n");
        writeFile(updates + QStringLiteral("/UpdateInfo.sig"), sig + "\r\n");
        // Each release file is placed under Update Files with backslashes turned into folders,
        // e.g. "Help\index.html" becomes "Update Files/Help/index.html".
        for (const auto &f : release.files)
            writeFile(updates + QLatin1Char('/') + QString(f.name).replace(QLatin1Char('\\'), QLatin1Char('/')), f.bytes);
    }

    // The program that runs is 2.0.0.30, revision 1.
    Updater::Run run() const
    {
        Updater::Run r{updates, program, settingsFile, data};
        r.programVersion = QStringLiteral("2.0.0.30");
        r.programRevision = QStringLiteral("1");
        return r;
    }
    // Every file under the program's folder, as paths below it.
    QStringList programFiles() const
    {
        QStringList files;
        // Folders and hidden entries are listed too, so a folder that an install made and left
        // behind shows up in a comparison; sorting removes any dependence on iteration order.
        QDirIterator it(program, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(program).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
    // The file is read afresh on each call, so the result reflects what install wrote to it.
    QString setting(const QString &key) const { return IniFile(settingsFile).value(QStringLiteral("Options"), key); }
};

} // namespace

// The updater installs only a signed update, and records it.
class TestUpdater : public QObject
{
    Q_OBJECT
private slots:
    void installsAndRecordsASignedUpdate();
    void refusesAndLeavesTheInstallationAlone_data();
    void refusesAndLeavesTheInstallationAlone();
    void onlyANewerReleaseIsInstalled_data();
    void onlyANewerReleaseIsInstalled();
    void installIsAllOrNothing_data();
    void installIsAllOrNothing();
    void confinedNames_data();
    void confinedNames();
};

void TestUpdater::installsAndRecordsASignedUpdate()
{
    Installation in;
    in.stage();
    const QDateTime now = QDateTime::currentDateTime();
    // An empty reason means the install went through.
    QCOMPARE(Updater::install(in.run(), now), QString());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")), QByteArray("#!/bin/sh\necho new\n"));
    // The staged copy was written without the execute bit, so the install itself must give the new
    // program one.
    QVERIFY(QFileInfo(in.program + QStringLiteral("/quillon")).isExecutable());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/Help/index.html")), QByteArray("new help"));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), QStringLiteral("1"));
    // The new entry is joined with ";" and built by historyEntry from the version and the time
    // passed to install.
    QCOMPARE(in.setting(QStringLiteral("UpdateHistory")),
             QStringLiteral("2.0.0.29 - earlier;") + Updater::historyEntry(QStringLiteral("2.0.0.31"), now));
    const QByteArray notes = fileBytes(in.data + QStringLiteral("/UpdateSynop.txt"));
    QVERIFY2(notes.startsWith("Quillon II 2.0.0.31\r\n\r\nFaster bids\r\n"), notes.constData());
    // No temporary copy is left beside the files.
    QCOMPARE(QDir(in.program).entryList(QDir::Files), QStringList{QStringLiteral("quillon")});
}

void TestUpdater::refusesAndLeavesTheInstallationAlone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file changed after signing") << "file";
    QTest::newRow("information changed after signing") << "info";
    QTest::newRow("signed by another key") << "key";
    QTest::newRow("no signature") << "unsigned";
    QTest::newRow("name leaves the folder") << "traversal";
    QTest::newRow("absolute name") << "absolute";
    QTest::newRow("no SHA-256 listed") << "no hash";
}

void TestUpdater::refusesAndLeavesTheInstallationAlone()
{
    QFETCH(QString, fault);
    Installation in;
    // Both faults rename the second release file before staging, so the signed information itself
    // lists the bad name; relative to the program folder, "../escaped" and the absolute name both
    // point at dir/escaped, which must never be created.
    if (fault == QLatin1String("traversal"))
        in.release.files[1].name = QStringLiteral("../escaped");
    if (fault == QLatin1String("absolute"))
        in.release.files[1].name = in.dir.filePath(QStringLiteral("escaped"));
    std::function<void(QByteArray &)> spoil;
    if (fault == QLatin1String("info"))
        spoil = [](QByteArray &info) { info.replace("Faster", "Slower"); };
    in.stage(spoil);
    if (fault == QLatin1String("file"))
        writeFile(in.updates + QStringLiteral("/quillon"), "#!/bin/sh\necho evil\n");
    if (fault == QLatin1String("key")) {
        const QByteArray info = fileBytes(in.updates + QStringLiteral("/UpdateInfo.dat"));
        // The signature covers exactly the bytes that are verified, but it is made with a fresh
        // private key that doesn't match the public key in the settings.
        writeFile(in.updates + QStringLiteral("/UpdateInfo.sig"),
                  sandbox::UpdateHost::sign(UpdateVerify::signedBytesOfStored(info), sandbox::UpdateHost::newKeyPair().second));
    }
    if (fault == QLatin1String("unsigned"))
        QFile::remove(in.updates + QStringLiteral("/UpdateInfo.sig"));
    if (fault == QLatin1String("no hash")) {
        // A correctly signed information that lists a file without its SHA-256.
        QByteArray info = sandbox::UpdateHost::infoFor(in.release);
        // 75 is "FileSHA256=" (11 characters) plus the 64 that follow it, cut from the first
        // listing only; the result is signed with the right key, so only the missing hash is
        // wrong.
        info.replace(info.indexOf("FileSHA256="), 75, "");
        writeFile(in.updates + QStringLiteral("/UpdateInfo.dat"), info + "\r\n");
        writeFile(in.updates + QStringLiteral("/UpdateInfo.sig"), sandbox::UpdateHost::sign(info, in.keys.second));
    }
    const QString why = Updater::install(in.run(), QDateTime::currentDateTime());
    QVERIFY(!why.isEmpty());
    // On any refusal the program files, the notes file and both settings stay as they were before
    // the install.
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")), QByteArray("#!/bin/sh\necho old\n"));
    QCOMPARE(fileBytes(in.program + QStringLiteral("/Help/index.html")), QByteArray("old help"));
    QVERIFY(!QFile::exists(in.dir.filePath(QStringLiteral("escaped"))));
    QVERIFY(!QFile::exists(in.data + QStringLiteral("/UpdateSynop.txt")));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), QString());
    QCOMPARE(in.setting(QStringLiteral("UpdateHistory")), QStringLiteral("2.0.0.29 - earlier"));
}

void TestUpdater::onlyANewerReleaseIsInstalled_data()
{
    QTest::addColumn<QString>("programVersion"); // what the program says runs; "" says nothing
    QTest::addColumn<QString>("programRevision");
    QTest::addColumn<QString>("version");        // what the signed information names
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("installed");
    QTest::newRow("newer version") << "2.0.0.30" << "1" << "2.0.0.31" << "" << true;
    QTest::newRow("older signed release replayed") << "2.0.0.30" << "1" << "2.0.0.29" << "" << false;
    QTest::newRow("the same release again") << "2.0.0.30" << "1" << "2.0.0.30" << "" << false;
    QTest::newRow("older by major version") << "2.0.0.30" << "1" << "1.9.9.99" << "" << false;
    QTest::newRow("revised release of the version") << "2.0.0.30" << "1" << "2.0.0.30" << "2" << true;
    QTest::newRow("older revision") << "2.0.0.30" << "2" << "2.0.0.30" << "1" << false;
    QTest::newRow("older version, higher revision") << "2.0.0.30" << "1" << "2.0.0.29" << "5" << false;
    // Signed information without a usable version is refused rather than read as newer.
    QTest::newRow("no version named") << "2.0.0.30" << "1" << "" << "" << false;
    QTest::newRow("version not a number") << "2.0.0.30" << "1" << "latest" << "" << false;
    // An older program that doesn't say: this updater's own version stands for it.
    QTest::newRow("unsaid, the updater's own release") << "" << "" << Product::Version << "" << true;
    // With no program version given, a release older than the updater's own version is still
    // refused.
    QTest::newRow("unsaid, older release") << "" << "" << "1.0.0.1" << "" << false;
}

void TestUpdater::onlyANewerReleaseIsInstalled()
{
    QFETCH(QString, programVersion);
    QFETCH(QString, programRevision);
    QFETCH(QString, version);
    QFETCH(QString, revision);
    QFETCH(bool, installed);
    Installation in;
    // Set before stage, so the changed version and revision are part of what gets signed.
    in.release.version = version;
    in.release.revision = revision;
    in.stage();
    Updater::Run run = in.run();
    run.programVersion = programVersion;
    run.programRevision = programRevision;
    const QString why = Updater::install(run, QDateTime::currentDateTime());
    QCOMPARE(why.isEmpty(), installed);
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")),
             installed ? QByteArray("#!/bin/sh\necho new\n") : QByteArray("#!/bin/sh\necho old\n"));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), installed ? QStringLiteral("1") : QString());
    // History is checked only on refusal, because a success appends an entry that carries the
    // current time.
    if (!installed)
        QCOMPARE(in.setting(QStringLiteral("UpdateHistory")), QStringLiteral("2.0.0.29 - earlier"));
}

void TestUpdater::installIsAllOrNothing_data()
{
    QTest::addColumn<QString>("fault");
    // A folder stands where the last file goes: it can't be replaced.
    QTest::newRow("the last file's place is a folder") << "folder";
    // The rename itself fails at the last file, after the others are in place.
    QTest::newRow("the last file can't be put in place") << "rename";
}

// The files replaced before the last one failed are put back, new ones (and the folders made for them)
// removed; nothing of the install is left behind.
void TestUpdater::installIsAllOrNothing()
{
    QFETCH(QString, fault);
    Installation in;
    // readme.txt is the last file installed; Sounds/Win.wav is new, and so is its Sounds folder.
    in.release.files = {{QStringLiteral("quillon"), "#!/bin/sh\necho new\n"},
                        {QStringLiteral("Sounds/Win.wav"), "new sound"},
                        {QStringLiteral("Help/index.html"), "new help"},
                        {QStringLiteral("readme.txt"), "new readme"}};
    // A folder holding a file sits where readme.txt goes, so no file can be put in its place.
    if (fault == QLatin1String("folder"))
        writeFile(in.program + QStringLiteral("/readme.txt/notes"), "a folder's file");
    else
        writeFile(in.program + QStringLiteral("/readme.txt"), "old readme");
    in.stage();
    // Taken after staging, which writes only under the data folder, so this is the program folder
    // as install finds it.
    const QStringList before = in.programFiles();
    Updater::Run run = in.run();
    QStringList replaced;
    if (fault == QLatin1String("rename"))
        run.replace = [&replaced](const QString &from, const QString &to) {
            if (to.endsWith(QLatin1String("/readme.txt")))
                return false;
            replaced.append(to);
            return Updater::Run::renameOver(from, to);
        };
    const QString why = Updater::install(run, QDateTime::currentDateTime());
    // The reason names the file that failed.
    QVERIFY2(why.contains(QLatin1String("readme.txt")), qPrintable(why));
    if (fault == QLatin1String("rename"))
        QCOMPARE(replaced.size(), 3); // the way back was needed
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")), QByteArray("#!/bin/sh\necho old\n"));
    // The restored old program keeps its execute bit.
    QVERIFY(QFileInfo(in.program + QStringLiteral("/quillon")).isExecutable());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/Help/index.html")), QByteArray("old help"));
    if (fault == QLatin1String("rename"))
        QCOMPARE(fileBytes(in.program + QStringLiteral("/readme.txt")), QByteArray("old readme"));
    // Folders are in the list, so a Sounds folder left behind would make this comparison fail.
    QCOMPARE(in.programFiles(), before);
    QVERIFY(!QFile::exists(in.data + QStringLiteral("/UpdateSynop.txt")));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), QString());
}

void TestUpdater::confinedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inside"); // the path below the folder; "" refused
    QTest::newRow("plain") << "quillon" << "quillon";
    QTest::newRow("subfolder") << "Help/index.html" << "Help/index.html";
    QTest::newRow("backslash subfolder") << "Sounds\\Win.wav" << "Sounds/Win.wav";
    QTest::newRow("parent") << "../x" << "";
    QTest::newRow("parent inside") << "Help/../../x" << "";
    QTest::newRow("backslash parent") << "..\\x" << "";
    QTest::newRow("dot") << "./x" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("drive") << "C:\\x" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("empty component") << "Help//x" << "";
    QTest::newRow("control character") << "a\nb" << "";
    QTest::newRow("through a link out") << "link/x" << "";
}

void TestUpdater::confinedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, inside);
    QTemporaryDir dir;
    QTemporaryDir outside;
    // A link inside dir points at another temporary folder, so "link/x" is inside by name but
    // outside on disk.
    QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));
    const QString path = UpdateVerify::confinedPath(dir.path(), name);
    // A refused name gives an empty string; an accepted one comes back under dir.path() with '/'
    // separators, e.g. "Sounds\Win.wav" becomes dir + "/Sounds/Win.wav".
    QCOMPARE(path, inside.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + inside);
}

// Runs the tests under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"

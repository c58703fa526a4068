#include "common/IniFile.h"
#include "common/UpdateVerify.h"
#include "sandbox/UpdateHost.h"
#include "updater/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using Release = sandbox::UpdateHost::Release;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("program"));
    QString data = dir.filePath(QStringLiteral("data"));
    QString updates = data + QStringLiteral("/Update Files");
    QString settingsFile = dir.filePath(QStringLiteral("QLRev12.ini"));
    QPair<QString, QByteArray> keys = sandbox::UpdateHost::newKeyPair();
    Release release{QStringLiteral("2.0.0.31"), QStringLiteral("Faster bids"), {},
                    {{QStringLiteral("quillon"), "#!/bin/sh\necho new\n"}, {QStringLiteral("Help\\index.html"), "new help"}},
                    {}};

    Installation()
    {
        writeFile(program + QStringLiteral("/quillon"), "#!/bin/sh\necho old\n");
        QFile::setPermissions(program + QStringLiteral("/quillon"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(program + QStringLiteral("/Help/index.html"), "old help");
        IniFile settings(settingsFile);
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateHistory"), QStringLiteral("2.0.0.29 - earlier"));
    }

    // Stores the update as the download leaves it; the information is signed before spoil changes it.
    void stage(const std::function<void(QByteArray &info)> &spoil = {})
    {
        QByteArray info = sandbox::UpdateHost::infoFor(release);
        const QByteArray sig = sandbox::UpdateHost::sign(info, keys.second);
        if (spoil)
            spoil(info);
        writeFile(updates + QStringLiteral("/UpdateInfo.dat"), info + "\r\n");
        writeFile(updates + QStringLiteral("/UpdateInfo.sig"), sig + "\r\n");
        for (const auto &f : release.files)
            writeFile(updates + QLatin1Char('/') + QString(f.name).replace(QLatin1Char('\\'), QLatin1Char('/')), f.bytes);
    }

    Updater::Run run() const { return {updates, program, settingsFile, data}; }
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
    void confinedNames_data();
    void confinedNames();
};

void TestUpdater::installsAndRecordsASignedUpdate()
{
    Installation in;
    in.stage();
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(Updater::install(in.run(), now), QString());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")), QByteArray("#!/bin/sh\necho new\n"));
    QVERIFY(QFileInfo(in.program + QStringLiteral("/quillon")).isExecutable());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/Help/index.html")), QByteArray("new help"));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), QStringLiteral("1"));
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
        writeFile(in.updates + QStringLiteral("/UpdateInfo.sig"),
                  sandbox::UpdateHost::sign(UpdateVerify::signedBytesOfStored(info), sandbox::UpdateHost::newKeyPair().second));
    }
    if (fault == QLatin1String("unsigned"))
        QFile::remove(in.updates + QStringLiteral("/UpdateInfo.sig"));
    if (fault == QLatin1String("no hash")) {
        // A correctly signed information that lists a file without its SHA-256.
        QByteArray info = sandbox::UpdateHost::infoFor(in.release);
        info.replace(info.indexOf("FileSHA256="), 75, "");
        writeFile(in.updates + QStringLiteral("/UpdateInfo.dat"), info + "\r\n");
        writeFile(in.updates + QStringLiteral("/UpdateInfo.sig"), sandbox::UpdateHost::sign(info, in.keys.second));
    }
    const QString why = Updater::install(in.run(), QDateTime::currentDateTime());
    QVERIFY(!why.isEmpty());
    QCOMPARE(fileBytes(in.program + QStringLiteral("/quillon")), QByteArray("#!/bin/sh\necho old\n"));
    QCOMPARE(fileBytes(in.program + QStringLiteral("/Help/index.html")), QByteArray("old help"));
    QVERIFY(!QFile::exists(in.dir.filePath(QStringLiteral("escaped"))));
    QVERIFY(!QFile::exists(in.data + QStringLiteral("/UpdateSynop.txt")));
    QCOMPARE(in.setting(QStringLiteral("UpdateStatus")), QString());
    QCOMPARE(in.setting(QStringLiteral("UpdateHistory")), QStringLiteral("2.0.0.29 - earlier"));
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
    QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));
    const QString path = UpdateVerify::confinedPath(dir.path(), name);
    QCOMPARE(path, inside.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + inside);
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"

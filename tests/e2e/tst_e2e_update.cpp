/*
 * Runs the update path end to end against the simulated site's update host. The installed program
 * is a shell script that writes its version and arguments into a marker file each time it starts,
 * so a restart can be read back from disk. Each test writes that script into a temporary folder,
 * publishes a release signed with a fresh key pair, and points the profile's settings at the host
 * and its public key. It then drives UpdateCheck and UpdateDownload, which hand over to the
 * separate updater binary. The first test expects the newer release installed and restarted; the
 * second expects an older release refused throughout.
 */
#include "common/IniFile.h"
#include "common/UpdateVerify.h"
#include "common/Version.h"
#include "common/Wait.h"
#include "sandbox/Site.h"
#include "sandbox/UpdateHost.h"
#include "shell/ShellState.h"
#include "shell/UpdateCheck.h"
#include "shell/UpdateDownload.h"
#include "shell/UpdateServer.h"
#include "support/Profile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// An unreadable or missing file reads as an empty array, so comparing a marker that never appeared
// fails on its contents instead of throwing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program that says which version it is when it starts, into a file beside it.
QByteArray programAt(const QString &version, const QString &marker)
{
    // echo appends a newline, so a start with the argument /MINIMIZED leaves "<version>
    // /MINIMIZED\n" in the marker.
    return "#!/bin/sh\necho " + version.toUtf8() + " \"$@\" > '" + marker.toUtf8() + "'\n";
}

} // namespace

// A whole update, from the version check to the program's new start: the signed files come from the
// simulated update server, the real updater installs them into the program's folder, records the
// update and starts the program again, which is then the new version.
class TestE2eUpdate : public QObject
{
    Q_OBJECT
private slots:
    void signedUpdateInstallsAndTheProgramRestartsAtTheNewVersion();
    void olderSignedReleaseReplayedIsRefused();
};

void TestE2eUpdate::signedUpdateInstallsAndTheProgramRestartsAtTheNewVersion()
{
    // The updater is a separately built program; without it the restart half of the path can't
    // run, so the test stops here and names the missing path.
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_UPDATER_BIN)), QUILLON_UPDATER_BIN);
    Profile<> p;
    QTemporaryDir programDir;
    const QString marker = programDir.filePath(QStringLiteral("started"));
    const QString program = programDir.filePath(QStringLiteral("quillon"));
    {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(programAt(QStringLiteral("2.0.0.30"), marker));
        f.close();
        // Without the owner's execute bit the updater could not start the script again after
        // installing.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    sandbox::Site site;
    sandbox::UpdateHost host(site);
    QVERIFY(site.start());
    // The first key of the pair is stored below as UpdatePublicKey and the second signs the
    // published release, so the program checks the signature against the matching key.
    const auto keys = sandbox::UpdateHost::newKeyPair();
    host.setVersion("2.0.0.31");
    const QByteArray newProgram = programAt(QStringLiteral("2.0.0.31"), marker);
    // The release carries the program under its installed name and a file in a subfolder, so
    // installation must create Help beside the program.
    host.publish({QStringLiteral("2.0.0.31"), QStringLiteral("A better snipe."), {},
                  {{QStringLiteral("quillon"), newProgram}, {QStringLiteral("Help/new.html"), "<p>new</p>"}}, {}},
                 keys.second);
    p.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), site.url(QStringLiteral("update")));
    p.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);

    ShellState shell;
    UpdateServer server(p.state);
    // The program's folder is the user's: the check lets the update through.
    const UpdateDownload::Program installed{QStringLiteral(QUILLON_UPDATER_BIN), program, programDir.path(),
                                            {QStringLiteral("/MINIMIZED")}, false};
    UpdateCheck check(p.state, server, p.port, p.port, installed);
    QCOMPARE(QCoro::waitFor(check.MnuTitleUpdateFile_Click()), UpdateCheck::Outcome::Downloader);
    UpdateDownload download(p.state, shell, server, installed);
    download.setPausesMs(0, 0);
    QCOMPARE(QCoro::waitFor(download.Update_Click()), UpdateDownload::Outcome::Started);

    // The marker appears only when the restarted script runs, which happens after the updater has
    // finished its work in its own process, so the test polls for it.
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return QFile::exists(marker); })));
    // The version shows the new script is the one that ran, and /MINIMIZED shows the installed
    // program's start arguments were passed through the updater to the restart.
    QCOMPARE(fileBytes(marker), QByteArray("2.0.0.31 /MINIMIZED\n"));
    QCOMPARE(fileBytes(program), newProgram);
    QCOMPARE(fileBytes(programDir.filePath(QStringLiteral("Help/new.html"))), QByteArray("<p>new</p>"));
    IniFile settings(p.paths.settingsFile);
    // These values are read from the settings file on disk, not from p.settings, because the
    // updater records the update there.
    QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateStatus")), QStringLiteral("1"));
    QVERIFY(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateHistory")).startsWith(QStringLiteral("2.0.0.31 - ")));
    QVERIFY(fileBytes(p.paths.data(QStringLiteral("UpdateSynop.txt"))).contains("A better snipe."));
    QVERIFY(p.opLogLines().contains(QStringLiteral("Program Updated")));
}

// An older release, signed in its day, offered again with a version answer that says it is newer: the
// program refuses it at the check and at the download, and the updater, started on it all the same
// (its files put where a download leaves them), installs nothing and starts the running program again.
void TestE2eUpdate::olderSignedReleaseReplayedIsRefused()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUILLON_UPDATER_BIN)), QUILLON_UPDATER_BIN);
    Profile<> p;
    QTemporaryDir programDir;
    const QString marker = programDir.filePath(QStringLiteral("started"));
    const QString program = programDir.filePath(QStringLiteral("quillon"));
    const QByteArray running = programAt(Product::Version, marker);
    {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(running);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    sandbox::Site site;
    sandbox::UpdateHost host(site);
    QVERIFY(site.start());
    const auto keys = sandbox::UpdateHost::newKeyPair();
    const sandbox::UpdateHost::Release old{QStringLiteral("2.0.0.29"), QStringLiteral("An older snipe."), {},
                                           {{QStringLiteral("quillon"), programAt(QStringLiteral("2.0.0.29"), marker)}},
                                           {}};
    host.setVersion("2.0.0.31");
    host.publish(old, keys.second);
    p.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), site.url(QStringLiteral("update")));
    p.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);

    ShellState shell;
    UpdateServer server(p.state);
    const UpdateDownload::Program installed{QStringLiteral(QUILLON_UPDATER_BIN), program, programDir.path(),
                                            {QStringLiteral("/MINIMIZED")}, false};
    UpdateCheck check(p.state, server, p.port, p.port, installed);
    QCOMPARE(QCoro::waitFor(check.MnuTitleUpdateFile_Click()), UpdateCheck::Outcome::NotNewer);
    // The same refusal text is expected twice: in the check's log line here and in the updater's
    // failure line at the end.
    const QString refusal = QStringLiteral("the update 2.0.0.29 is not newer than the running ") + Product::Version;
    QVERIFY(p.opLogLines().contains(QStringLiteral("Update Refused - ") + refusal));

    // The release as its download would have left it.
    const QString folder = p.paths.data(UpdateVerify::Folder);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray info = sandbox::UpdateHost::infoFor(old);
    // The signature covers the bare info bytes, while the stored info file carries a trailing
    // CRLF.
    const QList<std::pair<QString, QByteArray>> stored{
        {UpdateVerify::InfoFile, info + QByteArray("\r\n")},
        {UpdateVerify::SignatureFile, sandbox::UpdateHost::sign(info, keys.second)},
        {QStringLiteral("quillon"), old.files.first().bytes}};
    for (const auto &[name, bytes] : stored) {
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    UpdateDownload download(p.state, shell, server, installed);
    download.setPausesMs(0, 0);
    QCOMPARE(QCoro::waitFor(download.Update_Click()), UpdateDownload::Outcome::Cancelled);
    // No file fetches from the host shows the download was cancelled on the stored release before
    // anything was downloaded.
    QCOMPARE(host.fileFetches(), 0);
    QVERIFY(!QFile::exists(marker));

    QProcess updater;
    updater.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // The updater is started with the arguments the download would have used, so it reads the same
    // stored folder.
    updater.start(QStringLiteral(QUILLON_UPDATER_BIN), download.updaterArguments());
    QVERIFY(updater.waitForFinished(60000));
    // Exit code 1 is the updater's answer for a release it refused to install.
    QCOMPARE(updater.exitCode(), 1);
    // The shell's redirection creates the marker before echo writes into it, so an empty file can
    // be seen briefly; waiting for a non-empty size avoids reading it half-written.
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; })));
    QCOMPARE(fileBytes(marker), Product::Version.toUtf8() + " /MINIMIZED\n");
    QCOMPARE(fileBytes(program), running);
    IniFile settings(p.paths.settingsFile);
    // Empty values show the updater recorded neither a status nor a history entry for the refused
    // release.
    QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateStatus")), QString());
    QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateHistory")), QString());
    QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("UpdateSynop.txt"))));
    QVERIFY2(p.opLogLines().contains(QStringLiteral("Update Failed - ") + refusal),
             qPrintable(p.opLogLines().join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(TestE2eUpdate)
#include "tst_e2e_update.moc"

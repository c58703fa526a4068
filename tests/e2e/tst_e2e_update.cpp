#include "common/IniFile.h"
#include "common/Wait.h"
#include "sandbox/Site.h"
#include "sandbox/UpdateHost.h"
#include "shell/ShellState.h"
#include "shell/UpdateCheck.h"
#include "shell/UpdateDownload.h"
#include "shell/UpdateServer.h"
#include "support/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program that says which version it is when it starts, into a file beside it.
QByteArray programAt(const QString &version, const QString &marker)
{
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
};

void TestE2eUpdate::signedUpdateInstallsAndTheProgramRestartsAtTheNewVersion()
{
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
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    sandbox::Site site;
    sandbox::UpdateHost host(site);
    QVERIFY(site.start());
    const auto keys = sandbox::UpdateHost::newKeyPair();
    host.setVersion("2.0.0.31");
    const QByteArray newProgram = programAt(QStringLiteral("2.0.0.31"), marker);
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

    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return QFile::exists(marker); })));
    QCOMPARE(fileBytes(marker), QByteArray("2.0.0.31 /MINIMIZED\n"));
    QCOMPARE(fileBytes(program), newProgram);
    QCOMPARE(fileBytes(programDir.filePath(QStringLiteral("Help/new.html"))), QByteArray("<p>new</p>"));
    IniFile settings(p.paths.settingsFile);
    QCOMPARE(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateStatus")), QStringLiteral("1"));
    QVERIFY(settings.value(QStringLiteral("Options"), QStringLiteral("UpdateHistory")).startsWith(QStringLiteral("2.0.0.31 - ")));
    QVERIFY(fileBytes(p.paths.data(QStringLiteral("UpdateSynop.txt"))).contains("A better snipe."));
    QVERIFY(p.opLogLines().contains(QStringLiteral("Program Updated")));
}

QTEST_GUILESS_MAIN(TestE2eUpdate)
#include "tst_e2e_update.moc"

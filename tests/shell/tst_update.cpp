/*
 * Tests the update check, the signed update information and the file download against a simulated
 * update site. Each test builds an UpdateSite, which starts the site, points the settings at its
 * "update" host with a fresh key pair and places shell scripts for the updater and the program. A
 * test then publishes a release, runs UpdateCheck::MnuTitleUpdateFile_Click to get a Check
 * outcome, and for downloads builds an UpdateDownload with download() and runs Update_Click. Knobs
 * on the site inject error statuses, delays and stalls, and the profile's port records every
 * message, status line, question and sound for the comparisons.
 */
#include "common/IniFile.h"
#include "common/UpdateVerify.h"
#include "common/Wait.h"
#include "sandbox/Site.h"
#include "sandbox/UpdateHost.h"
#include "shell/ShellState.h"
#include "shell/UpdateCheck.h"
#include "shell/UpdateDownload.h"
#include "shell/UpdateServer.h"
#include "support/Profile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using Check = UpdateCheck::Outcome;
using Download = UpdateDownload::Outcome;
using Release = sandbox::UpdateHost::Release;

namespace {

// A file that can't be opened reads as an empty array, so a missing file fails the byte
// comparisons instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY in this void helper records a failure and returns from the helper only; the calling test
// goes on.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The owner execute bit lets the scripts be run as the updater and the program.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A profile whose update server is the simulated site's update host, holding the key pair the test
// signs with; the settings name its public key. The "updater" is a script that records its arguments.
struct UpdateSite : Profile<>
{
    // Members are built in declaration order: the site comes before the host bound to it,
    // programDir before the paths taken from it, and program before the check that receives it.
    sandbox::Site site;
    sandbox::UpdateHost host{site};
    // The first half goes into the settings as the public key; the second half is the key every
    // publish and sign call in these tests signs with.
    QPair<QString, QByteArray> keys = sandbox::UpdateHost::newKeyPair();
    ShellState shell;
    UpdateServer server{state};
    QTemporaryDir programDir;
    // The updater script writes its arguments here, so this file existing means the updater ran.
    QString updaterArgs = programDir.filePath(QStringLiteral("updater-args"));
    UpdateDownload::Program program{programDir.filePath(QStringLiteral("quillon-updater")),
                                    programDir.filePath(QStringLiteral("quillon")), programDir.path(), {}};
    // The same port fills both of the check's interface arguments, so every message, question and
    // status lands in one recorder.
    UpdateCheck check{state, server, port, port, program};

    UpdateSite()
    {
        // Started before its URL is read into the UpdateServer setting.
        site.start();
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), site.url(QStringLiteral("update")));
        settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdatePublicKey"), keys.first);
        // The updater echoes "$@" into the single-quoted updaterArgs path; the program script does
        // nothing.
        writeFile(program.updater, "#!/bin/sh\necho \"$@\" > '" + updaterArgs.toUtf8() + "'\n", true);
        writeFile(program.program, "#!/bin/sh\n", true);
        // Five seconds for each request; slowServerIsNoAnswer lowers it to 300 ms.
        server.setTimeoutMs(5000);
    }

    // Each call builds a fresh download over the same state, shell and server, so it reads
    // whatever the check left in the update folder.
    std::unique_ptr<UpdateDownload> download()
    {
        auto d = std::make_unique<UpdateDownload>(state, shell, server, program);
        // Zero pauses keep the downloads from waiting between steps.
        d->setPausesMs(0, 0);
        return d;
    }
    QString folder() const { return paths.data(QStringLiteral("Update Files")); }

    static Release release()
    {
        // One file one byte over a multiple of 1024, one in a subfolder.
        QByteArray big(2049, 'x');
        // The distinct last byte means a copy cut at 2048 bytes, or padded with 'x', compares
        // unequal.
        big[2048] = 'z';
        return Release{QStringLiteral("2.0.0.31"), QStringLiteral("Fixes"), {},
                       {{QStringLiteral("quillon"), big}, {QStringLiteral("Help/index.html"), "<html>help</html>"}}, {}};
    }
};

} // namespace

// The version check, the signed update information and the download of its files, against the
// simulated update server.
class TestUpdate : public QObject
{
    Q_OBJECT
private slots:
    // Each test with a _data partner runs once for each row that partner adds.
    void versionAnswers_data();
    void versionAnswers();
    void revisedVersionAnswers_data();
    void revisedVersionAnswers();
    void requestsCarryTheirUserAgent();
    void updateSourceModes_data();
    void updateSourceModes();
    void startUpCheckAsksAndRecordsTheCheck();
    void onlyASignedInformationReplacesTheFolder_data();
    void onlyASignedInformationReplacesTheFolder();
    void reinstallOpensOnlyASecureAddress_data();
    void reinstallOpensOnlyASecureAddress();
    void unwritableInstallIsNotDownloaded_data();
    void unwritableInstallIsNotDownloaded();
    void updateInformationThatCantBeKeptIsAnError();
    void signedFilesAreDownloadedAndTheUpdaterStarted();
    void refusedDownloadsWriteNothing_data();
    void refusedDownloadsWriteNothing();
    void missingUpdaterClosesTheWindow();
    void updaterIsRefreshedOnlyWhenSigned_data();
    void updaterIsRefreshedOnlyWhenSigned();
    void slowServerIsNoAnswer();
    void cancelStopsTheDownload();
    void onlyANewerSignedReleaseIsTaken_data();
    void onlyANewerSignedReleaseIsTaken();
    void requestsEndAtTheirDeadline_data();
    void requestsEndAtTheirDeadline();
    void unreachableServerIsSaidSo_data();
    void unreachableServerIsSaidSo();
    void progressTexts_data();
    void progressTexts();
    void onlySecureOrLoopbackAddressesAreFetched_data();
    void onlySecureOrLoopbackAddressesAreFetched();
};

void TestUpdate::versionAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<Check>("outcome");
    QTest::addColumn<QString>("shown"); // the status line or the message box
    QTest::newRow("same version") << QByteArray("2.0.0.30") << 200 << Check::NoUpdate << "No Update is Required......";
    QTest::newRow("newer") << QByteArray("2.0.0.31") << 200 << Check::Downloader << "";
    QTest::newRow("newer, line end after it") << QByteArray("2.0.0.31\r\n") << 200 << Check::Downloader << "";
    QTest::newRow("newer major, same last digits") << QByteArray("3.0.0.30") << 200 << Check::Downloader << "";
    QTest::newRow("two-digit part") << QByteArray("2.0.0.100") << 200 << Check::Downloader << "";
    QTest::newRow("older") << QByteArray("2.0.0.29") << 200 << Check::NoUpdate << "No Update is Required......";
    QTest::newRow("older major, same last digits") << QByteArray("1.0.0.30") << 200 << Check::NoUpdate
                                                   << "No Update is Required......";
    QTest::newRow("11 characters") << QByteArray("2.0.0.31.99") << 200 << Check::InvalidVersion
                                   << "Error Invalid Version Level....";
    QTest::newRow("not a version") << QByteArray("latest") << 200 << Check::InvalidVersion
                                   << "Error Invalid Version Level....";
    QTest::newRow("empty") << QByteArray() << 200 << Check::VersionError << "Error Retrieving Version Level....";
    QTest::newRow("error page with a version in it") << QByteArray("2.0.0.31") << 404 << Check::VersionError
                                                     << "Error Retrieving Version Level....";
    QTest::newRow("server error") << QByteArray("2.0.0.31") << 500 << Check::VersionError
                                  << "Error Retrieving Version Level....";
}

void TestUpdate::versionAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(Check, outcome);
    QFETCH(QString, shown);
    UpdateSite u;
    // Every row publishes a signed release, so a Downloader outcome has update information to
    // fetch.
    u.host.setVersion(answer);
    u.host.publish(UpdateSite::release(), u.keys.second);
    // The knob on the version path is added only for error rows; 200 rows get the host's own
    // answer.
    if (status != 200) {
        sandbox::Knob k;
        k.host = QStringLiteral("update");
        k.pathPrefix = sandbox::UpdateHost::VersionPath;
        k.status = status;
        u.site.addKnob(k);
    }
    QSignalSpy opened(&u.check, &UpdateCheck::downloaderRequested);
    // QCoro::waitFor runs the check's coroutine to its end on the event loop.
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), outcome);
    // downloaderRequested fires exactly once, and only for the Downloader outcome.
    QCOMPARE(opened.size(), outcome == Check::Downloader ? 1 : 0);
    // Rows that open the downloader have an empty shown text and check no message.
    if (outcome == Check::NoUpdate) {
        QCOMPARE(u.port.status(), shown);
        // "No update" is a status line with one sound; the other outcomes use a message box.
        QCOMPARE(u.port.sounds, QStringList{QStringLiteral("Generalx1")});
    } else if (!shown.isEmpty()) {
        QCOMPARE(u.port.messages, QStringList{shown});
        // An update check's errors are shown as errors.
        QCOMPARE(u.port.messageIcons, QList<Notices::MessageIcon>{Notices::MessageIcon::Critical});
    }
}

// With Ctrl held the revision answer is compared instead of the version; this program is revision
// 1. The revision compares as a number, so "10" is newer than "1", and "0" is a case that shows
// nothing at all.
void TestUpdate::revisedVersionAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Check>("outcome");
    QTest::newRow("same revision") << QByteArray("1") << Check::NoRevision;
    QTest::newRow("2") << QByteArray("2") << Check::Downloader;
    QTest::newRow("10 sorts after 1") << QByteArray("10") << Check::Downloader;
    QTest::newRow("0") << QByteArray("0") << Check::Silent;
}

void TestUpdate::revisedVersionAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(Check, outcome);
    UpdateSite u;
    u.port.shift = 2; // Ctrl held
    u.host.setRevision(answer);
    u.host.publish(UpdateSite::release(), u.keys.second);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), outcome);
    if (outcome == Check::NoRevision)
        QCOMPARE(u.port.status(), QStringLiteral("No Revised Update is Available..."));
    if (outcome == Check::Silent)
        QVERIFY(u.port.messages.isEmpty() && u.port.statuses.isEmpty());
}

// Three checks run in a row: the menu's, the menu's with Ctrl held and the start-up one. Each
// request's User-Agent shows who asked.
void TestUpdate::requestsCarryTheirUserAgent()
{
    UpdateSite u;
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::NoUpdate);
    u.port.shift = 2;
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::NoRevision);
    u.port.shift = 0;
    // ChkUpdates turns the start-up check on; it returns false because the version is the
    // program's own.
    u.settings.setValue(QStringLiteral("Options"), QStringLiteral("ChkUpdates"), QStringLiteral("1"));
    QVERIFY(!QCoro::waitFor(u.check.startupCheck()));
    // Collects the User-Agent header of each recorded request to the update host on one path, in
    // request order.
    const auto agents = [&](const QByteArray &path) {
        QList<QByteArray> out;
        for (const auto &r : u.site.requests(QStringLiteral("update"), path))
            out.append(r.header("User-Agent"));
        return out;
    };
    // Only two version requests are recorded, "M-30-1" from the menu and "A-30-1" from start-up,
    // so the Ctrl-held check asked only the revision path, with "30-1".
    QCOMPARE(agents(sandbox::UpdateHost::VersionPath), (QList<QByteArray>{"M-30-1", "A-30-1"}));
    QCOMPARE(agents(sandbox::UpdateHost::RevisionPath), QList<QByteArray>{"30-1"});
}

void TestUpdate::updateSourceModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<Check>("outcome");
    // The update needs a re-install: only the information mode still asks about it.
    QTest::newRow("direct") << UpdateCheck::DirectMode << Check::Downloader;
    QTest::newRow("information") << UpdateCheck::InformationMode << Check::ReinstallCancelled;
}

// A set UpdateSource skips the version question entirely: no version request is made. Each mode is
// used once and then cleared.
void TestUpdate::updateSourceModes()
{
    QFETCH(QString, mode);
    QFETCH(Check, outcome);
    UpdateSite u;
    Release r = UpdateSite::release();
    // A release with an address needs a re-install; answerYes false makes the information mode's
    // question end cancelled.
    r.url = QStringLiteral("https://example.com/setup.deb");
    u.host.publish(r, u.keys.second); // the server's version is the program's own
    u.port.answerYes = false;
    u.check.UpdateSource = mode;
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), outcome);
    QVERIFY(u.check.UpdateSource.isEmpty());
    QVERIFY(u.site.requests(QStringLiteral("update"), sandbox::UpdateHost::VersionPath).isEmpty());
}

// The start-up check asks one question when a newer version is found, logs "Version Check" and
// remembers when it checked.
void TestUpdate::startUpCheckAsksAndRecordsTheCheck()
{
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    u.port.answerYes = false;
    QVERIFY(!QCoro::waitFor(u.check.startupCheck()));
    QCOMPARE(u.port.questions.size(), 1);
    QVERIFY(u.port.questions.first().startsWith(QStringLiteral("Quillon Version Alert|UPDATE ALERT!")));
    QVERIFY(u.opLogLines().contains(QStringLiteral("Version Check")));
    // Checked within the hour: not asked again.
    QVERIFY(!QCoro::waitFor(u.check.startupCheck()));
    // The second start-up call made no request: only one version request in total.
    QCOMPARE(u.site.requests(QStringLiteral("update"), sandbox::UpdateHost::VersionPath).size(), 1);

    // Yes: the update starts and the start-up duties end there.
    u.settings.setValue(QStringLiteral("Options"), QStringLiteral("VerChkTime"), QStringLiteral("1"));
    u.port.answerYes = true;
    QSignalSpy opened(&u.check, &UpdateCheck::downloaderRequested);
    // startupCheck returns true once the update starts, after the downloader is requested.
    QVERIFY(QCoro::waitFor(u.check.startupCheck()));
    QCOMPARE(opened.size(), 1);
}

void TestUpdate::onlyASignedInformationReplacesTheFolder_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("signed") << "";
    QTest::newRow("information changed after signing") << "tampered";
    QTest::newRow("signed by another key") << "other key";
    QTest::newRow("no signature") << "unsigned";
    QTest::newRow("signature not Base64") << "garbage";
}

// The signature covers the information's exact bytes. Each fault keeps the bytes or the signature
// wrong in a single way: one changed letter under the good signature, a signature from an
// unrelated key, none at all, or text that isn't Base64.
void TestUpdate::onlyASignedInformationReplacesTheFolder()
{
    QFETCH(QString, fault);
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    const QByteArray info = u.host.info();
    const QByteArray good = sandbox::UpdateHost::sign(info, u.keys.second);
    // info is const, so the change is made on a copy.
    if (fault == QLatin1String("tampered"))
        u.host.setInfo(QByteArray(info).replace("Fixes", "Fixez"), good);
    else if (fault == QLatin1String("other key"))
        u.host.setInfo(info, sandbox::UpdateHost::sign(info, sandbox::UpdateHost::newKeyPair().second));
    else if (fault == QLatin1String("unsigned"))
        u.host.setInfo(info, {});
    else if (fault == QLatin1String("garbage"))
        u.host.setInfo(info, "not a signature");

    // An earlier update's folder.
    QDir().mkpath(u.folder());
    writeFile(u.folder() + QStringLiteral("/old"), "old");

    const Check outcome = QCoro::waitFor(u.check.MnuTitleUpdateFile_Click());
    // Accepted information empties the earlier folder and is stored with a CRLF after it, and the
    // stored copy then passes checkStoredInfo, whose empty string means no error.
    if (fault.isEmpty()) {
        QCOMPARE(outcome, Check::Downloader);
        QVERIFY(!QFile::exists(u.folder() + QStringLiteral("/old")));
        QCOMPARE(fileBytes(u.folder() + QStringLiteral("/UpdateInfo.dat")), info + "\r\n");
        QCOMPARE(UpdateVerify::checkStoredInfo(u.folder(), u.keys.first), QString());
    } else {
        // Refused information leaves the earlier folder as it was and shows exactly one message.
        QCOMPARE(outcome, Check::InfoRefused);
        QCOMPARE(QDir(u.folder()).entryList(QDir::Files), QStringList{QStringLiteral("old")});
        QCOMPARE(u.port.messages.size(), 1);
    }
}

void TestUpdate::reinstallOpensOnlyASecureAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Check>("outcome");
    QTest::newRow("https, OK") << "https://example.com/setup.deb" << true << Check::Reinstall;
    QTest::newRow("https, Cancel") << "https://example.com/setup.deb" << false << Check::ReinstallCancelled;
    QTest::newRow("plain http") << "http://example.com/setup.deb" << true << Check::ReinstallRefused;
}

// The re-install question is asked in all three rows with the Information icon, even for plain
// http. Only https with OK opens the browser, at exactly the published address.
void TestUpdate::reinstallOpensOnlyASecureAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QFETCH(Check, outcome);
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    Release r = UpdateSite::release();
    r.url = url;
    u.host.publish(r, u.keys.second);
    u.port.answerYes = ok;
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), outcome);
    QVERIFY(u.port.questions.value(0).startsWith(QStringLiteral("Program Reinstall Required|THIS UPDATE REQUIRES")));
    QCOMPARE(u.port.okCancelIcons, QList{Questions::OkCancelIcon::Information});
    QCOMPARE(u.port.browser, outcome == Check::Reinstall ? QStringList{url} : QStringList());
}

void TestUpdate::unwritableInstallIsNotDownloaded_data()
{
    QTest::addColumn<QString>("readOnly"); // "folder" or "file"
    QTest::addColumn<Check>("outcome");
    QTest::newRow("packaged: the folder is the system's") << "folder" << Check::PackageInstall;
    // The updater renames the new file over it: only the folder matters.
    QTest::newRow("a read-only program in the user's folder") << "file" << Check::Downloader;
}

// The copied Program says exactly one path is unwritable. A separate check is built from that copy
// but shares the fixture's state, server and port.
void TestUpdate::unwritableInstallIsNotDownloaded()
{
    QFETCH(QString, readOnly);
    QFETCH(Check, outcome);
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    // The "folder" row makes the install folder unwritable, the "file" row the program file.
    const QString path = readOnly == QLatin1String("folder") ? u.program.installFolder : u.program.program;
    UpdateDownload::Program packaged = u.program;
    packaged.writable = [path](const QString &p) { return p != path; };
    UpdateCheck check(u.state, u.server, u.port, u.port, packaged);
    QSignalSpy opened(&check, &UpdateCheck::downloaderRequested);
    QCOMPARE(QCoro::waitFor(check.MnuTitleUpdateFile_Click()), outcome);
    // Neither row fetches an update file; the check itself never downloads files.
    QCOMPARE(u.host.fileFetches(), 0);
    if (outcome == Check::Downloader) {
        QCOMPARE(opened.size(), 1);
        return;
    }
    QCOMPARE(opened.size(), 0);
    // An unwritable install folder ends in a message and a log line naming the folder, never in
    // the downloader.
    QCOMPARE(u.port.messages,
             QStringList{"This Program Was Installed As A Package - Please Update It With Your Package Manager...."});
    QVERIFY(u.opLogLines().contains("Update Not Installed - the program folder is not writable: " + path));
}

// "Update Files" can't be made (a file stands in its place): an error, never a download window.
void TestUpdate::updateInformationThatCantBeKeptIsAnError()
{
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    // An empty plain file is created where the update folder should be, so the folder can't be
    // made.
    QFile blocker(u.state.paths.data(UpdateVerify::Folder));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy opened(&u.check, &UpdateCheck::downloaderRequested);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::InfoError);
    QCOMPARE(opened.size(), 0);
    QCOMPARE(u.port.messages, QStringList{"Error Retrieving Update Information...."});
    QCOMPARE(u.port.messageIcons, QList<Notices::MessageIcon>{Notices::MessageIcon::Critical});
}

// The whole successful path: the check stores the information, the download writes each file under
// the update folder by its relative name (including the Help subfolder), asks the run to end and
// starts the updater.
void TestUpdate::signedFilesAreDownloadedAndTheUpdaterStarted()
{
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    const Release r = UpdateSite::release();
    u.host.publish(r, u.keys.second);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    auto d = u.download();
    // The description comes from the stored information, which was signed with "Fixes".
    QCOMPARE(d->description(), QStringLiteral("Fixes"));
    QSignalSpy ended(d.get(), &UpdateDownload::endOfRunRequested);
    QSignalSpy progress(d.get(), &UpdateDownload::progress);
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::Started);
    for (const auto &f : r.files)
        QCOMPARE(fileBytes(u.folder() + QLatin1Char('/') + f.name), f.bytes);
    QCOMPARE(ended.size(), 1);
    QVERIFY(u.shell.ShutdownInProgress);
    // The progress signal's second argument is the text; its first is the percentage.
    QCOMPARE(progress.last().at(1).toString(), QStringLiteral("Download completed! Program restarting."));
    // The updater runs on its own, so the test waits up to ten seconds for its arguments file.
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return QFile::exists(u.updaterArgs); })));
    const QString args = QString::fromUtf8(fileBytes(u.updaterArgs)).trimmed();
    // The updater is given the update folder first and the program's path after it.
    QVERIFY2(args.startsWith(QStringLiteral("--update-folder ") + u.folder()), qPrintable(args));
    QVERIFY(args.contains(QStringLiteral("--program ") + u.program.program));
}

void TestUpdate::refusedDownloadsWriteNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box"); // the title of the box shown; "" none
    QTest::newRow("file changed after signing") << "tampered" << "Signature Error - Update Cancelled";
    QTest::newRow("Adler-32 and SHA-256 both wrong") << "crc" << "Checksum Error - Update Cancelled";
    QTest::newRow("path leaves the folder") << "traversal" << "File Name Error - Update Cancelled";
    QTest::newRow("absolute path") << "absolute" << "File Name Error - Update Cancelled";
    QTest::newRow("wrong Content-Length") << "length" << "File Size Error - Update Cancelled";
    QTest::newRow("no Content-Length, short body") << "chunked short" << "";
    QTest::newRow("file missing on the server") << "404" << "";
    QTest::newRow("the site's own 404 page, its own length") << "missing" << "";
    QTest::newRow("stored information changed") << "stored" << "Signature Error - Update Cancelled";
}

// Name faults are set before publishing, so they are signed. Byte and length faults are set after
// the check, so the signed information still holds the good sums and sizes. Each row must end
// Cancelled, with at most one box and nothing written.
void TestUpdate::refusedDownloadsWriteNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, box);
    UpdateSite u;
    Release r = UpdateSite::release();
    if (fault == QLatin1String("traversal"))
        r.files[1].name = QStringLiteral("Help/../../escaped");
    if (fault == QLatin1String("absolute"))
        r.files[1].name = u.programDir.filePath(QStringLiteral("escaped"));
    u.host.setVersion("2.0.0.31");
    u.host.publish(r, u.keys.second);
    if (fault == QLatin1String("missing")) { // listed and signed, not on the server: an error status is no size
        // The information for both files is built before republishing with only the first, then
        // restored with a valid signature, so the second file is listed but not served.
        const QByteArray info = sandbox::UpdateHost::infoFor(r);
        u.host.publish({r.version, r.description, {}, {r.files[0]}, {}}, u.keys.second);
        u.host.setInfo(info, sandbox::UpdateHost::sign(info, u.keys.second));
    }
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    // Read after any renaming, so it names the path the refused download would have written.
    const QString second = r.files[1].name;
    // "icmp" for "help" keeps the Adler-32 sums (+1, -2, +1 on three bytes in a row): only the SHA-256 sees it.
    if (fault == QLatin1String("tampered"))
        u.host.setFileBytes(second, QByteArray(r.files[1].bytes).replace("help", "icmp"));
    if (fault == QLatin1String("crc"))
        u.host.setFileBytes(second, QByteArray(r.files[1].bytes).replace("help", "hepl"));
    // The header claims one byte more than the body holds.
    if (fault == QLatin1String("length"))
        u.host.setContentLength(second, r.files[1].bytes.size() + 1);
    if (fault == QLatin1String("chunked short")) {
        // Five bytes with no Content-Length header: only the signed size can show the body is
        // short.
        u.host.setFileBytes(second, r.files[1].bytes.left(5));
        u.host.setContentLength(second, -1);
    }
    if (fault == QLatin1String("stored")) {
        QFile f(u.folder() + QStringLiteral("/UpdateInfo.dat"));
        QVERIFY(f.open(QIODevice::Append));
        // Appending a section after the check makes the stored information no longer match its
        // signature, so the download refuses before any fetch.
        f.write("[FILE3]\r\n");
    }
    if (fault == QLatin1String("404")) {
        sandbox::Knob k;
        k.host = QStringLiteral("update");
        // The prefix covers the first file, so the run stops before the second is requested.
        k.pathPrefix = sandbox::UpdateHost::FilesPath + "quillon";
        k.status = 404;
        u.site.addKnob(k);
    }

    auto d = u.download();
    QSignalSpy boxes(d.get(), &UpdateDownload::errorBox);
    QSignalSpy ended(d.get(), &UpdateDownload::endOfRunRequested);
    QSignalSpy closed(d.get(), &UpdateDownload::closeRequested);
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::Cancelled);
    // One box at most, said once the run is over; the window closes after it.
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !closed.isEmpty(); })));
    QCOMPARE(ended.size(), 0);
    QVERIFY(!u.shell.ShutdownInProgress);
    QVERIFY(boxes.size() <= 1);
    // A box's first argument is its title, which the rows give.
    QCOMPARE(boxes.isEmpty() ? QString() : boxes.first().at(0).toString(), box);
    // Faults with no box report through the status line instead.
    if (box.isEmpty())
        QCOMPARE(u.port.status(), QStringLiteral("Update Error! Update Cancelled!"));
    // Nothing refused was written, inside the folder or out of it; the updater never ran.
    QVERIFY(!QFile::exists(u.folder() + QLatin1Char('/') + second));
    QVERIFY(!QFile::exists(u.programDir.filePath(QStringLiteral("escaped"))));
    QVERIFY(!QFile::exists(u.paths.dataDir + QStringLiteral("/escaped")));
    QVERIFY(!QFile::exists(u.updaterArgs));
    // Bad names and a changed stored information are refused before any file is requested.
    if (fault == QLatin1String("traversal") || fault == QLatin1String("absolute") || fault == QLatin1String("stored"))
        QCOMPARE(u.host.fileFetches(), 0);
}

// The updater is deleted after the check, so its absence is found only by the download, before any
// file is fetched.
void TestUpdate::missingUpdaterClosesTheWindow()
{
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    QFile::remove(u.program.updater);
    auto d = u.download();
    QSignalSpy boxes(d.get(), &UpdateDownload::errorBox);
    QSignalSpy closed(d.get(), &UpdateDownload::closeRequested);
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::UpdaterMissing);
    QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return !closed.isEmpty(); })));
    QCOMPARE(boxes.size(), 1);
    // The box's message names the missing updater's full path.
    QCOMPARE(boxes.first().at(1).toString(), QStringLiteral("Error! Update File \"") + u.program.updater + QStringLiteral("\" Missing."));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(u.host.fileFetches(), 0);
}

void TestUpdate::updaterIsRefreshedOnlyWhenSigned_data()
{
    QTest::addColumn<bool>("tampered");
    QTest::newRow("signed") << false;
    QTest::newRow("changed after signing") << true;
}

// The published updater writes to a ".new" arguments file, so a run of the fresh updater can be
// told from a run of the old one.
void TestUpdate::updaterIsRefreshedOnlyWhenSigned()
{
    QFETCH(bool, tampered);
    UpdateSite u;
    Release r = UpdateSite::release();
    const QString argsFile = u.updaterArgs + QStringLiteral(".new");
    r.updater = "#!/bin/sh\necho \"$@\" > '" + argsFile.toUtf8() + "'\n";
    u.host.setVersion("2.0.0.31");
    u.host.publish(r, u.keys.second);
    if (tampered) // a route added later answers first: one byte more than the signed updater
        u.site.on(QStringLiteral("update"), "GET", sandbox::UpdateHost::UpdaterPath,
                  [&](const sandbox::Request &) -> std::optional<sandbox::Response> {
                      // The reply is the signed updater with one '#' added, so only its size and
                      // sums are wrong.
                      return sandbox::Response::text(r.updater + "#");
                  });
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    const QByteArray oldUpdater = fileBytes(u.program.updater);
    auto d = u.download();
    QSignalSpy boxes(d.get(), &UpdateDownload::errorBox);
    const Download outcome = QCoro::waitFor(d->Update_Click());
    if (tampered) {
        QCOMPARE(outcome, Download::UpdaterRefreshFailed);
        // One box, whatever refused the file; the log says what did.
        QVERIFY(boxes.wait(10000));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().at(1).toString(), QStringLiteral("Error Downloading Program Updater..."));
        // For an updater script of N bytes the log reads "Expected: N - Actual: N+1".
        QVERIFY2(u.opLogLines().contains(QStringLiteral("Update Error - quillon-updater - File Size - Expected: %1 - Actual: %2")
                                             .arg(r.updater.size())
                                             .arg(r.updater.size() + 1)),
                 qPrintable(u.opLogLines().join(QLatin1Char('|'))));
        // A refused updater leaves the old one in place and no program file is downloaded.
        QCOMPARE(fileBytes(u.program.updater), oldUpdater);
        QVERIFY(!QFile::exists(u.folder() + QStringLiteral("/quillon")));
    } else {
        QCOMPARE(outcome, Download::Started);
        // A signed updater replaces the old file byte for byte.
        QCOMPARE(fileBytes(u.program.updater), r.updater);
        // The fresh updater is the one started.
        QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return QFile::exists(argsFile); })));
    }
}

void TestUpdate::slowServerIsNoAnswer()
{
    UpdateSite u;
    // 300 ms is far below the knob's 3000 ms delay on the version answer, so the request times
    // out.
    u.server.setTimeoutMs(300);
    sandbox::Knob k;
    k.host = QStringLiteral("update");
    k.pathPrefix = sandbox::UpdateHost::VersionPath;
    k.delayMs = 3000;
    u.site.addKnob(k);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::VersionError);
    QCOMPARE(u.port.messages, QStringList{QStringLiteral("Error Retrieving Version Level....")});
}

// The first file stalls after 1000 of its 2049 bytes, and the first nonzero progress cancels the
// download.
void TestUpdate::cancelStopsTheDownload()
{
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    // The first file stalls half way.
    sandbox::Knob k;
    k.host = QStringLiteral("update");
    k.pathPrefix = sandbox::UpdateHost::FilesPath;
    k.stallAfter = 1000;
    u.site.addKnob(k);
    auto d = u.download();
    QSignalSpy closed(d.get(), &UpdateDownload::closeRequested);
    const auto cancelOnProgress = [&] { d->CancelDL_Click(); };
    // The connection's context is the download itself, so it ends when the download is destroyed.
    connect(d.get(), &UpdateDownload::progress, d.get(), [&](int percent) {
        if (percent > 0)
            cancelOnProgress();
    });
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::Cancelled);
    // The close may come before the wait begins, when QSignalSpy::wait would return false, so a
    // signal already caught also passes.
    QVERIFY(closed.wait(2000) || !closed.isEmpty());
    // Only the first file was requested, and nothing of it was written.
    QCOMPARE(u.host.fileFetches(), 1);
    QVERIFY(!QFile::exists(u.folder() + QStringLiteral("/quillon")));
    QVERIFY(!QFile::exists(u.updaterArgs));
}

void TestUpdate::onlyANewerSignedReleaseIsTaken_data()
{
    QTest::addColumn<QString>("mode");     // "" the menu's check, "direct", or "revision" (Ctrl held)
    QTest::addColumn<QString>("version");  // what the signed information names
    QTest::addColumn<QString>("revision");
    QTest::addColumn<Check>("outcome");
    // The version answer says 2.0.0.31 (and the revision answer 2): neither is signed.
    QTest::newRow("older signed release replayed") << "" << "2.0.0.29" << "" << Check::NotNewer;
    QTest::newRow("this program's own release") << "" << "2.0.0.30" << "" << Check::NotNewer;
    QTest::newRow("no version named") << "" << "" << "" << Check::NotNewer;
    QTest::newRow("older release, direct mode") << "direct" << "2.0.0.29" << "" << Check::NotNewer;
    QTest::newRow("revised release") << "revision" << "2.0.0.30" << "2" << Check::Downloader;
    QTest::newRow("revision answer, unrevised release") << "revision" << "2.0.0.30" << "" << Check::NotNewer;
    QTest::newRow("newer release") << "" << "2.0.0.31" << "" << Check::Downloader;
}

void TestUpdate::onlyANewerSignedReleaseIsTaken()
{
    QFETCH(QString, mode);
    QFETCH(QString, version);
    QFETCH(QString, revision);
    QFETCH(Check, outcome);
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.setRevision("2");
    Release r = UpdateSite::release();
    r.version = version;
    r.revision = revision;
    u.host.publish(r, u.keys.second);
    if (mode == QLatin1String("direct"))
        u.check.UpdateSource = UpdateCheck::DirectMode;
    if (mode == QLatin1String("revision"))
        u.port.shift = 2;
    // An earlier folder's file shows that a refusal never touches the folder.
    QDir().mkpath(u.folder());
    writeFile(u.folder() + QStringLiteral("/old"), "old");

    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), outcome);
    if (outcome == Check::Downloader) {
        QCOMPARE(UpdateVerify::checkStoredInfo(u.folder(), u.keys.first), QString());
        return;
    }
    // Refused before the folder is touched, with a word to the user and the log.
    QCOMPARE(QDir(u.folder()).entryList(QDir::Files), QStringList{QStringLiteral("old")});
    QCOMPARE(u.port.messages, QStringList{"Error! The Update Is Not Newer Than This Program - Update Cancelled!"});
    // The refusal is the first thing logged.
    QVERIFY2(u.opLogLines().value(0).startsWith(QStringLiteral("Update Refused - the update")),
             qPrintable(u.opLogLines().join(QLatin1Char('|'))));

    // Stored all the same (an information left from before, or put there), the download refuses it too.
    QByteArray info = sandbox::UpdateHost::infoFor(r);
    // Stored as the check stores it: the information plus CRLF, with a valid signature beside it.
    writeFile(u.folder() + QStringLiteral("/UpdateInfo.dat"), info + "\r\n");
    writeFile(u.folder() + QStringLiteral("/UpdateInfo.sig"), sandbox::UpdateHost::sign(info, u.keys.second));
    auto d = u.download();
    QSignalSpy boxes(d.get(), &UpdateDownload::errorBox);
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::Cancelled);
    QVERIFY(boxes.wait(10000));
    // The download checks the version again and refuses with a box, fetching no file.
    QCOMPARE(boxes.value(0).value(0).toString(), QStringLiteral("Version Error - Update Cancelled"));
    QCOMPARE(u.host.fileFetches(), 0);
    QVERIFY(!QFile::exists(u.updaterArgs));
}

void TestUpdate::requestsEndAtTheirDeadline_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("version answer") << "version";
    QTest::newRow("update file") << "file";
}

// A server that keeps a request going, never idle for long, is cut at the deadline, and what it sent
// by then is not the answer.
void TestUpdate::requestsEndAtTheirDeadline()
{
    QFETCH(QString, what);
    UpdateSite u;
    u.host.setVersion("2.0.0.31");
    u.host.publish(UpdateSite::release(), u.keys.second);
    // Half sent, then a pause well within the idle time-out, then the rest.
    sandbox::Knob k;
    k.host = QStringLiteral("update");
    // A 2500 ms pause is under the 5000 ms idle time-out but past the 500 ms deadline, so only the
    // deadline can end it.
    k.stallMs = 2500;
    if (what == QLatin1String("version")) {
        u.server.setDeadlinesMs(500, 60000);
        k.pathPrefix = sandbox::UpdateHost::VersionPath;
        // Four bytes of the version answer arrive before the pause: a partial version is still an
        // error.
        k.stallAfter = 4;
        u.site.addKnob(k);
        QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::VersionError);
        QCOMPARE(u.port.messages, QStringList{QStringLiteral("Error Retrieving Version Level....")});
        return;
    }
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::Downloader);
    u.server.setDeadlinesMs(60000, 500);
    k.pathPrefix = sandbox::UpdateHost::FilesPath;
    // 1000 of the first file's 2049 bytes arrive before the pause, which the log line reports as
    // sent by then.
    k.stallAfter = 1000;
    u.site.addKnob(k);
    auto d = u.download();
    QCOMPARE(QCoro::waitFor(d->Update_Click()), Download::Cancelled);
    QCOMPARE(u.port.status(), QStringLiteral("Update Error! Update Cancelled!"));
    QVERIFY2(u.opLogLines().contains(QStringLiteral("Update Error - quillon - HTTP 200, 1000 bytes, deadline passed")),
             qPrintable(u.opLogLines().join(QLatin1Char('|'))));
    QVERIFY(!QFile::exists(u.folder() + QStringLiteral("/quillon")));
    QVERIFY(!QFile::exists(u.updaterArgs));
}

void TestUpdate::unreachableServerIsSaidSo_data()
{
    QTest::addColumn<QString>("server");
    // The .invalid top-level domain is reserved and never resolves.
    QTest::newRow("no such host") << "https://quillon-update.invalid";
    QTest::newRow("connection refused") << "refused";
}

// Only the update server failed: the start-up check says so, and not that the Internet is gone.
void TestUpdate::unreachableServerIsSaidSo()
{
    QFETCH(QString, server);
    UpdateSite u;
    if (server == QLatin1String("refused")) {
        // A port that was free a moment ago, and nobody listens on now.
        QTcpServer gone;
        // Listening on port 0 picks a free loopback port, closed right after so connections to it
        // are refused.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        server = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
        gone.close();
    }
    u.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), server);
    u.settings.setValue(QStringLiteral("Options"), QStringLiteral("ChkUpdates"), QStringLiteral("1"));
    // At start-up an unreachable server is only a status line, with no message box.
    QVERIFY(!QCoro::waitFor(u.check.startupCheck()));
    QCOMPARE(u.port.statuses, QStringList{QStringLiteral("Error! Update Server Not Reachable!")});
    QVERIFY(u.port.messages.isEmpty());
    // The menu's check says it too, then that no version came.
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::VersionError);
    QCOMPARE(u.port.status(), QStringLiteral("Error! Update Server Not Reachable!"));
    QCOMPARE(u.port.messages, QStringList{QStringLiteral("Error Retrieving Version Level....")});
}

void TestUpdate::progressTexts_data()
{
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    const QString crlf = QStringLiteral("\r\n");
    // 700000 bytes in 70 s is 10000 bytes a second, shown as "10.0"; 1000 bytes in 9 s is about
    // 111, shown as "0.1". 70 s reads as 1 Minute, 10 Seconds; under a minute still reads "0
    // Minute".
    QTest::newRow("70 s") << qint64(70) << qint64(700000)
                          << "Downloading Update...." + crlf + crlf + "Elapsed Time: 1 Minute, 10 Seconds" + crlf + crlf
                                 + "Speed: 10.0 kbps";
    QTest::newRow("under a minute") << qint64(9) << qint64(1000)
                                    << "Downloading Update...." + crlf + crlf + "Elapsed Time: 0 Minute, 9 Seconds"
                                           + crlf + crlf + "Speed: 0.1 kbps";
}

void TestUpdate::progressTexts()
{
    QFETCH(qint64, secs);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The speed text is made first and then placed in the progress text with the elapsed seconds.
    QCOMPARE(UpdateDownload::progressText(secs, UpdateDownload::speedText(bytes, secs)), text);
}

void TestUpdate::onlySecureOrLoopbackAddressesAreFetched_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://update.example.com/v.txt" << true;
    QTest::newRow("http to a remote host") << "http://update.example.com/v.txt" << false;
    QTest::newRow("http to loopback") << "http://127.0.0.1:8080/v.txt" << true;
    QTest::newRow("http to localhost") << "http://localhost:8080/v.txt" << true;
    QTest::newRow("http to IPv6 loopback") << "http://[::1]:8080/v.txt" << true;
    QTest::newRow("http to a host named like loopback") << "http://127.0.0.1.example.com/v.txt" << false;
    QTest::newRow("ftp") << "ftp://update.example.com/v.txt" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
}

void TestUpdate::onlySecureOrLoopbackAddressesAreFetched()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // The rule is tested directly first; only refused addresses go on to a real check.
    QCOMPARE(UpdateServer::allowed(QUrl(url)), allowed);
    if (allowed)
        return;
    // A server setting of that kind fetches nothing and reports the retrieval error.
    UpdateSite u;
    u.settings.setValue(QStringLiteral("Options"), QStringLiteral("UpdateServer"), url);
    QCOMPARE(QCoro::waitFor(u.check.MnuTitleUpdateFile_Click()), Check::VersionError);
    QVERIFY(u.opLogLines().value(0).startsWith(QStringLiteral("Update Address Refused - ")));
    // A refused address sends no request to the site at all.
    QVERIFY(u.site.requests().isEmpty());
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"

/*
 * Runs the version check at start-up and from the menu, then fetches, verifies and stores the
 * update information. Both entry points ask the server for a version text through versionRequest
 * and, when it names a newer release, go on to fetchInfo. fetchInfo downloads the information and
 * its signature, refuses them unless the signature holds and the signed release is newer, and only
 * then rewrites the update folder. It ends by asking for the download window through a signal or,
 * for a re-install, by opening the setup address in the browser. After each co_await a QPointer to
 * this is checked first, since the object may be destroyed while a request or a modal box runs.
 */
#include "shell/UpdateCheck.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/UpdateVerify.h"
#include "common/Version.h"
#include "common/WindowPort.h"
#include "shell/UpdateServer.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QVersionNumber>

namespace {

// The time of the last check as it was stored (the system's general date-and-time text).
std::optional<QDateTime> storedCheckTime(const QString &text)
{
    const QLocale loc = QLocale::system();
    QString time = loc.timeFormat(QLocale::LongFormat);
    // The time-zone letters "t", with the white space before them, are taken out of the long time
    // format, so a text with no zone part still matches the format.
    time.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    const QDateTime t = loc.toDateTime(text, loc.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
    // An empty or unparsable stored text gives nullopt, which lastCheckIsRecent treats as no
    // recent check.
    if (t.isValid())
        return t;
    return std::nullopt;
}

// The update information as the download will read it once stored.
UpdateVerify::Info infoOf(const QByteArray &body)
{
    // The body goes through a temporary file because Info::read takes an IniFile by file name; a
    // failed open, a short write or a failed flush returns a default-constructed Info instead.
    QTemporaryFile file;
    if (!file.open() || file.write(body) != body.size() || !file.flush())
        return {};
    return UpdateVerify::Info::read(IniFile(file.fileName()));
}

} // namespace

UpdateCheck::UpdateCheck(AppState &state, UpdateServer &server, Questions &questions,
                         Browser &browser, UpdateDownload::Program program, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_server(server)
    , m_questions(questions)
    , m_browser(browser)
    , m_program(std::move(program))
{
}

bool UpdateCheck::isNewer(const QString &programVersion, const QString &serverVersion)
{
    return UpdateVerify::versionIsNewer(programVersion, serverVersion);
}

QByteArray UpdateCheck::userAgent(const QString &letter)
{
    // For a version text ending in "30" and revision "1", the letter "M" gives "M-30-1", and an
    // empty letter gives "30-1".
    const QString tail = Product::Version.right(2) + QLatin1Char('-') + Product::Revision;
    return (letter.isEmpty() ? tail : letter + QLatin1Char('-') + tail).toLatin1();
}

QCoro::Task<QString> UpdateCheck::versionRequest(QString url, QByteArray agent)
{
    // The guard is taken before the await: if this object is destroyed while the request runs, the
    // coroutine returns an empty text without touching any member.
    const QPointer<UpdateCheck> self(this);
    const UpdateServer::Answer a = co_await m_server.get(url, agent, 4096);
    if (!self)
        co_return QString();
    // Only the update server failed to answer: the connection to the site may well be fine.
    if (a.unreachable)
        m_state.status(QStringLiteral("Error! Update Server Not Reachable!"));
    if (!a.ok) {
        // Only a non-zero HTTP status is logged; an unreachable server is reported through the
        // status line above instead.
        if (a.status != 0)
            m_state.log(QStringLiteral("Update Server Error - HTTP ") + QString::number(a.status));
        co_return QString();
    }
    // A line end after the answer is not part of it.
    co_return QString::fromLatin1(a.body).trimmed();
}

bool UpdateCheck::lastCheckIsRecent() const
{
    const auto last = storedCheckTime(Keys::Options::VerChkTime.get(m_state.settings));
    if (!last)
        return false;
    const QDateTime now = m_state.now().toLocalTime();
    const auto hourOf = [](const QDateTime &t) { return t.toSecsSinceEpoch() / 3600; };
    // Both times are cut to whole hours counted from the epoch: a check in the hour before now's
    // differs by 1 and counts as recent, one two hours back does not, and a stored time later than
    // now also counts as recent.
    return hourOf(now) - hourOf(*last) <= 1;
}

QCoro::Task<bool> UpdateCheck::startupCheck()
{
    // With updates switched off or a recent check, nothing is asked and false lets the start-up
    // duties go on.
    if (!Keys::Options::ChkUpdates.get(m_state.settings) || lastCheckIsRecent())
        co_return false;
    const QPointer<UpdateCheck> self(this);
    const QString answer = co_await versionRequest(m_server.address(UpdateServer::Version), userAgent(QStringLiteral("A")));
    // An empty answer leaves LatestVersion and the stored check time untouched, so the next start
    // checks again.
    if (!self || answer.isEmpty())
        co_return false;
    LatestVersion = answer;
    Keys::Options::VerChkTime.set(m_state.settings, OpLog::generalDateTime(m_state.now().toLocalTime()));
    m_state.log(QStringLiteral("Version Check"));
    // An equal or older server version ends quietly; only a newer one brings up the question.
    if (answer == Product::Version || !isNewer(Product::Version, answer))
        co_return false;
    const QString text = QStringLiteral("UPDATE ALERT! A NEWER VERSION OF THIS PROGRAM IS AVAILABLE!") + CrLf + CrLf
                         + QStringLiteral("DO YOU WISH TO UPDATE NOW?");
    // self is checked after the question because its box runs the event loop.
    if (!m_questions.askYesNo(text, QStringLiteral("Quillon Version Alert")) || !self)
        co_return false;
    const Outcome outcome = co_await MnuTitleUpdateFile_Click();
    // A packaged install updates through the package manager: this run goes on with its duties.
    co_return outcome != Outcome::PackageInstall;
}

QCoro::Task<UpdateCheck::Outcome> UpdateCheck::MnuTitleUpdateFile_Click()
{
    // A running download or item refresh turns the menu command into a status line and nothing
    // more.
    if (m_state.Downloading || m_state.UpdatingItems) {
        m_state.status(QStringLiteral("Busy, Download In Progress...."));
        co_return Outcome::Busy;
    }
    const QPointer<UpdateCheck> self(this);
    const QString general = Keys::Sounds::of(QStringLiteral("General")).get(m_state.settings);

    // A keyShift() of 2 takes the revised-version path: the server's revision text is compared
    // case-sensitively with this program's revision, and only a greater one (for example "2"
    // against "1") goes on to fetchInfo.
    if (m_questions.keyShift() == 2) {
        const QString answer = co_await versionRequest(m_server.address(UpdateServer::Revision), userAgent({}));
        if (!self || answer.isEmpty())
            co_return Outcome::Silent;
        if (answer == Product::Revision) {
            m_state.status(QStringLiteral("No Revised Update is Available..."));
            m_state.notices.playSound(general, 1);
            co_return Outcome::NoRevision;
        }
        if (QString::compare(answer, Product::Revision, Qt::CaseSensitive) > 0)
            co_return co_await fetchInfo(true);
        co_return Outcome::Silent;
    }

    // DirectMode applies once: it is cleared, the version request is skipped, and fetchInfo(false)
    // never reaches the re-install branch.
    if (UpdateSource == DirectMode) {
        UpdateSource.clear();
        co_return co_await fetchInfo(false);
    }
    // InformationMode skips the version request but keeps the re-install test on.
    if (UpdateSource != InformationMode) {
        const QString answer = co_await versionRequest(m_server.address(UpdateServer::Version), userAgent(QStringLiteral("M")));
        if (!self)
            co_return Outcome::Silent;
        // Unlike the start-up check, LatestVersion is set here even to an empty answer.
        LatestVersion = answer;
        if (answer.isEmpty()) {
            m_state.notices.message(QStringLiteral("Error Retrieving Version Level...."), Notices::MessageIcon::Critical, {});
            co_return Outcome::VersionError;
        }
        // An answer longer than 10 characters or not a version number is refused before any
        // comparison.
        if (answer.size() > 10 || !UpdateVerify::versionNumberOf(answer)) {
            m_state.notices.message(QStringLiteral("Error Invalid Version Level...."), Notices::MessageIcon::Critical, {});
            co_return Outcome::InvalidVersion;
        }
        if (!isNewer(Product::Version, answer)) {
            m_state.status(QStringLiteral("No Update is Required......"));
            m_state.notices.playSound(general, 1);
            co_return Outcome::NoUpdate;
        }
    }
    co_return co_await fetchInfo(true);
}

QCoro::Task<UpdateCheck::Outcome> UpdateCheck::fetchInfo(bool reinstallTest)
{
    // Clearing UpdateSource first makes either mode last for one check only, whatever the outcome.
    UpdateSource.clear();
    const QPointer<UpdateCheck> self(this);
    const QString infoUrl = m_server.address(UpdateServer::Info);
    const UpdateServer::Answer info = co_await m_server.get(infoUrl, {}, 1 << 20);
    if (!self)
        co_return Outcome::InfoError;
    if (!info.ok || info.body.isEmpty()) {
        m_state.notices.message(QStringLiteral("Error Retrieving Update Information...."), Notices::MessageIcon::Critical, {});
        co_return Outcome::InfoError;
    }
    // The signature sits beside the information: the same address with ".sig" for ".dat".
    QString sigUrl = infoUrl;
    sigUrl.replace(QRegularExpression(QStringLiteral("\\.dat$"), QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral(".sig"));
    // Without a ".dat" ending the replace changes nothing, so ".sig" is appended: ".../info" gives
    // ".../info.sig".
    if (sigUrl == infoUrl)
        sigUrl += QStringLiteral(".sig");
    const UpdateServer::Answer sig = co_await m_server.get(sigUrl, {}, 4096);
    if (!self)
        co_return Outcome::InfoError;
    // A failed signature fetch is refused and logged just as an invalid signature is.
    if (!sig.ok || !UpdateVerify::signatureValid(info.body, sig.body, UpdateVerify::publicKey(m_state.settings))) {
        m_state.log(QStringLiteral("Update Refused - the update information is not signed by the update key"));
        m_state.notices.message(QStringLiteral("Error! The Update Information Is Not Signed Correctly - Update Cancelled!"));
        co_return Outcome::InfoRefused;
    }

    // The version the server answered is not signed: the signed information says which release this
    // is, and an older one offered again (a downgrade to a release with known faults) is refused.
    if (const QString why = UpdateVerify::checkNewer(infoOf(info.body), Product::Version, Product::Revision);
        !why.isEmpty()) {
        m_state.log(QStringLiteral("Update Refused - ") + why);
        m_state.notices.message(QStringLiteral("Error! The Update Is Not Newer Than This Program - Update Cancelled!"));
        co_return Outcome::NotNewer;
    }

    // Only now is the folder replaced: an update that can't be trusted leaves it as it was.
    const QString folder = m_state.paths.data(UpdateVerify::Folder);
    // The old folder goes entirely, so no file of an earlier update remains beside the new pair.
    QDir(folder).removeRecursively();
    QString error;
    // The information is stored as received plus CRLF and the signature trimmed plus CRLF; the
    // signature was checked against both bodies as fetched.
    if (!makePrivateFolder(folder)
        || !writeWholeFile(folder + QLatin1Char('/') + UpdateVerify::InfoFile, info.body + "\r\n", &error)
        || !writeWholeFile(folder + QLatin1Char('/') + UpdateVerify::SignatureFile, sig.body.trimmed() + "\r\n",
                           &error)) {
        // Without them on disk the download could only fail later, or find another update's.
        m_state.log(QStringLiteral("Update Information Not Saved - ") + folder + QStringLiteral(" ") + error);
        m_state.notices.message(QStringLiteral("Error Retrieving Update Information...."), Notices::MessageIcon::Critical, {});
        co_return Outcome::InfoError;
    }

    // The setup URL is read back from the stored file, so it is the same INFO/URL value the
    // download will read.
    const QString url = IniFile(folder + QLatin1Char('/') + UpdateVerify::InfoFile).value(QStringLiteral("INFO"), QStringLiteral("URL"));
    // A missing setup URL or a fetchInfo(false) call leads to the download window; only a URL with
    // the re-install test on leads to the re-install box.
    if (url.isEmpty() || !reinstallTest) {
        // Downloaded, it would fail in the updater and be offered again at the next check.
        if (const QString folder = m_program.unwritable(); !folder.isEmpty()) {
            m_state.log(QStringLiteral("Update Not Installed - the program folder is not writable: ") + folder);
            m_state.notices.message(
                QStringLiteral("This Program Was Installed As A Package - Please Update It With Your Package Manager...."));
            co_return Outcome::PackageInstall;
        }
        // The download window opens over the folder just written.
        emit downloaderRequested();
        co_return Outcome::Downloader;
    }
    const QString text = QStringLiteral("THIS UPDATE REQUIRES A PROGRAM RE-INSTALL.") + CrLf + CrLf
                         + QStringLiteral("PLEASE READ THE FOLLOWING INSTRUCTIONS BEFORE PROCEEDING:") + CrLf + CrLf
                         + QStringLiteral("Step 1: Click OK to begin the program download, saving this download to a convenient location.")
                         + CrLf + QStringLiteral("Step 2: Exit the program.") + CrLf
                         + QStringLiteral("Step 3: Remove (uninstall) this program.") + CrLf
                         + QStringLiteral("Step 4: Install the new program version.") + CrLf;
    const bool proceed = m_questions.askOkCancel(text, QStringLiteral("Program Reinstall Required"),
                                                 Questions::OkCancelIcon::Information);
    // The box's loop runs the program on: the window, and this with it, may have gone meanwhile.
    if (!self || !proceed)
        co_return Outcome::ReinstallCancelled;
    // The setup address is checked only after the user agrees; UpdateServer::allowed decides, and
    // a refused address is logged and ends the check.
    if (!UpdateServer::allowed(QUrl(url))) {
        m_state.log(QStringLiteral("Update Refused - the setup address is not HTTPS: ") + url);
        m_state.notices.message(QStringLiteral("Error! The Setup Address Is Not Secure - Update Cancelled!"));
        co_return Outcome::ReinstallRefused;
    }
    m_browser.openBrowserWindow(url);
    co_return Outcome::Reinstall;
}

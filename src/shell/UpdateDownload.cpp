/*
 * Runs one update. Update_Click checks the updater file, the stored signed information and its
 * version, and confines every listed name to the update folder before anything is fetched. It may
 * then refresh the updater, awaits fetchFile for each file in turn, and finally starts the updater
 * detached. fetchFile streams one reply from UpdateServer::start into memory through two handlers
 * that only set flags. After the finished signal it judges the HTTP status, the announced and
 * received size, the optional checksum and the required SHA-256, and only then writes the target.
 * DLCancelled and m_reply are shared between a run and cancelUpdate, and every box goes through
 * sayThen.
 */
#include "shell/UpdateDownload.h"

#include "common/AppState.h"
#include "common/Checksum.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/UpdateVerify.h"
#include "common/Version.h"
#include "common/Wait.h"
#include "shell/ShellState.h"
#include "shell/UpdateServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <cstdio>

namespace {

// Formats ADAL's value over the whole body as eight upper-case hex digits, zero-padded, to compare
// with FileCRC; a value of 0x1A2B gives "00001A2B". An empty body returns "00000001" without
// calling ADAL.
QString updateFileCrc(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("00000001");
    return QStringLiteral("%1").arg(quint32(ADAL(0, bytes, bytes.size() - 1)), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

UpdateDownload::UpdateDownload(AppState &state, ShellState &shell, UpdateServer &server, Program program,
                               QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_shell(shell)
    , m_server(server)
    , m_program(std::move(program))
{
}

// Asks the writable hook about installFolder and hands the folder back only when the answer is no,
// so an empty result means the updater may write there.
QString UpdateDownload::Program::unwritable() const
{
    return writable(installFolder) ? QString() : installFolder;
}

bool UpdateDownload::Program::isWritable(const QString &path)
{
    return QFileInfo(path).isWritable();
}

// Splits the seconds into minutes and a remainder, so 125 seconds reads "2 Minute, 5 Seconds"; the
// parts are separated by pairs of CrLf.
QString UpdateDownload::progressText(qint64 elapsedSecs, const QString &speed)
{
    return QStringLiteral("Downloading Update....") + CrLf + CrLf + QStringLiteral("Elapsed Time: ")
           + QString::number(elapsedSecs / 60) + QStringLiteral(" Minute, ") + QString::number(elapsedSecs % 60)
           + QStringLiteral(" Seconds") + CrLf + CrLf + QStringLiteral("Speed: ") + speed + QStringLiteral(" kbps");
}

QString UpdateDownload::speedText(qint64 bytes, qint64 elapsedSecs)
{
    // Bytes per second over 1000, with one decimal: 250000 bytes in 10 s gives "25.0". Zero
    // seconds counts as one, so nothing divides by zero.
    return QString::number(double(bytes) / double(qMax<qint64>(elapsedSecs, 1)) / 1000.0, 'f', 1);
}

QString UpdateDownload::folder() const
{
    return m_state.paths.data(UpdateVerify::Folder);
}

QString UpdateDownload::description() const
{
    return IniFile(folder() + QLatin1Char('/') + UpdateVerify::InfoFile).value(QStringLiteral("INFO"), QStringLiteral("Description"));
}

void UpdateDownload::cancelUpdate()
{
    // The flag is set before the abort, because the abort finishes the reply and the resumed
    // fetchFile and Update_Click read DLCancelled to end without a box.
    DLCancelled = true;
    if (m_reply)
        m_reply->abort();
}

void UpdateDownload::CancelDL_Click()
{
    cancelUpdate();
    closeSoon();
}

void UpdateDownload::closeSoon()
{
    QTimer::singleShot(50, this, [this] { emit closeRequested(); });
}

void UpdateDownload::sayThen(const QString &title, const QString &text, std::function<void()> then)
{
    // Queued: the box's loop runs once the run's frame and the handlers that reach into it are gone, never
    // under a reply's signal or a frame that the loop could end.
    QMetaObject::invokeMethod(
        this,
        [this, title, text, then = std::move(then)] {
            const QPointer<UpdateDownload> self(this);
            // No text means no box, only the follow-up step.
            if (!text.isEmpty())
                emit errorBox(title, text);
            // The window, and this with it, may have gone while the box was up.
            if (self && then)
                then();
        },
        Qt::QueuedConnection);
}

// Returns written=false with an empty title and text when nothing more should be shown: a cancel,
// an HTTP or transfer failure already logged and put on the status line, or a failed write. For a
// refusal the user must see, it returns a box's title and text instead.
QCoro::Task<UpdateDownload::Fetched> UpdateDownload::fetchFile(QString url, QString name, qint64 size, QString crc,
                                                               QString sha256, QString target)
{
    const QString fileLine = QStringLiteral("Error! File - ") + name + CrLf;
    const QPointer<UpdateDownload> self(this);
    // Null means UpdateServer refused the address, so no request was sent.
    QNetworkReply *reply = m_server.start(url);
    if (!reply) {
        m_state.log(QStringLiteral("Update Refused - not an HTTPS address: ") + url);
        co_return Fetched{false, QStringLiteral("Address Error - Update Cancelled"),
                          fileLine + QStringLiteral("The address is not secure: ") + url};
    }
    // Kept so cancelUpdate can abort this transfer; it is cleared once the reply has finished.
    m_reply = reply;
    // The handlers only take note of what they find: what it means is said once the transfer is over.
    bool errorPage = false; // an HTTP error status: a failed download, whatever length its page has
    // Set when Content-Length disagrees with size; announced keeps the header as sent, for the
    // message.
    bool sizeError = false;
    QString announced;
    QByteArray body;
    QElapsedTimer started;
    started.start();
    int pieces = 0;
    QString speed;
    // Runs on each metaDataChanged. A non-2xx status marks an error page. A Content-Length that is
    // present but is not a number, is zero or differs from size marks a size error: with size 1000
    // and a header of "900", announced becomes "900". A missing header passes, leaving the
    // received size to decide.
    const auto onHeaders = [&, reply] {
        if (errorPage || sizeError)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray length = reply->rawHeader("Content-Length").trimmed();
        bool ok = false;
        const qint64 bytes = length.toLongLong(&ok);
        if (status < 200 || status >= 300)
            errorPage = true;
        else if (!length.isEmpty() && (!ok || bytes == 0 || bytes != size)) {
            sizeError = true;
            announced = QString::fromLatin1(length);
        } else
            return;
        // Not from inside the reply's own signal: the reply reports an abort there twice.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Going past size aborts at once, and the later size comparison then fails the file. The speed
    // is refreshed on every 20th chunk once a second has passed and otherwise keeps its last
    // figure. For the percentage, 250 of 1000 bytes gives 25, and an expected size of 0 shows 100.
    const auto onData = [&, reply] {
        if (errorPage || sizeError)
            return;
        body += reply->readAll();
        if (body.size() > size) {
            reply->abort();
            return;
        }
        ++pieces;
        const qint64 secs = started.elapsed() / 1000;
        if (pieces % 20 == 0 && secs >= 1)
            speed = speedText(body.size(), secs);
        const int percent = size > 0 ? qRound(double(body.size()) * 100.0 / double(size)) : 100;
        emit progress(percent, progressText(secs, speed));
    };
    // With this as their context, the handlers go with the download should it go first.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, onHeaders);
    QObject::connect(reply, &QIODevice::readyRead, this, onData);
    // If the reply has already finished, its finished signal will not come again, so waiting for
    // it would never return.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    reply->deleteLater();
    // If this object went during the wait, the frame returns an empty result without touching any
    // member.
    if (!self)
        co_return Fetched{};
    // The handlers capture this frame's locals by reference, so they are cut off here. Any data
    // still unread is then taken by calling onData directly.
    QObject::disconnect(reply, nullptr, this, nullptr);
    m_reply = nullptr;
    if (!sizeError && !errorPage && reply->bytesAvailable() > 0)
        onData();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A transfer error, including an abort by the deadline, or a non-2xx status fails the file
    // even when the size matched.
    const bool failed = errorPage || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300;
    if (DLCancelled)
        co_return Fetched{};
    if (sizeError) {
        const QString what = QStringLiteral("File Size - Expected: ") + QString::number(size)
                             + QStringLiteral(" - Actual: ") + announced;
        m_state.log(QStringLiteral("Update Error - ") + name + QStringLiteral(" - ") + what);
        co_return Fetched{false, QStringLiteral("File Size Error - Update Cancelled"), fileLine + what};
    }
    // A failed transfer, or a body shorter or longer than expected, ends with the log and the
    // status line only, with no box.
    if (failed || body.size() != size) {
        // What arrived before a deadline, an idle time-out or the size ended it is never the file.
        m_state.log(QStringLiteral("Update Error - ") + name + QStringLiteral(" - HTTP ") + QString::number(status)
                    + QStringLiteral(", ") + QString::number(body.size()) + QStringLiteral(" bytes")
                    + (UpdateServer::deadlinePassed(reply) ? QStringLiteral(", deadline passed") : QString()));
        m_state.status(QStringLiteral("Update Error! Update Cancelled!"));
        co_return Fetched{};
    }
    // FileCRC is optional: an empty value skips this check.
    if (!crc.isEmpty() && updateFileCrc(body) != crc) {
        const QString what = QStringLiteral("Checksum - Expected: ") + crc + QStringLiteral(" - Actual: ") + updateFileCrc(body);
        m_state.log(QStringLiteral("Update Error - ") + name + QStringLiteral(" - ") + what);
        co_return Fetched{false, QStringLiteral("Checksum Error - Update Cancelled"), fileLine + what};
    }
    // The SHA-256 check always applies: a value that is not 64 characters long is refused, as is a
    // digest that differs.
    if (sha256.size() != 64 || UpdateVerify::sha256Hex(body) != sha256) {
        m_state.log(QStringLiteral("Update Refused - ") + name + QStringLiteral(" does not match the signed update information"));
        co_return Fetched{false, QStringLiteral("Signature Error - Update Cancelled"),
                          fileLine + QStringLiteral("The file is not the one the signed update information lists.")};
    }
    // The target's folder is created before the whole body is written in one call.
    makePrivateFolder(QFileInfo(target).absolutePath());
    QString error;
    if (!writeWholeFile(target, body, &error, FileAccess::Shared)) {
        m_state.log(QStringLiteral("Update Error - ") + error);
        m_state.status(QStringLiteral("Update Error! Update Cancelled!"));
        co_return Fetched{};
    }
    co_return Fetched{true, {}, {}};
}

// The options come in a fixed order and the program's own arguments follow "--", the usual
// end-of-options mark. "--wait-pid" with this process's id is added only when outliveThisProcess
// is set.
QStringList UpdateDownload::updaterArguments() const
{
    QStringList args{QStringLiteral("--update-folder"), folder(),
                     QStringLiteral("--install-folder"), m_program.installFolder,
                     QStringLiteral("--settings"), m_state.paths.settingsFile,
                     QStringLiteral("--data"), m_state.paths.dataDir,
                     QStringLiteral("--program"), m_program.program,
                     QStringLiteral("--program-version"), Product::Version,
                     QStringLiteral("--program-revision"), Product::Revision};
    if (m_program.outliveThisProcess)
        args << QStringLiteral("--wait-pid") << QString::number(QCoreApplication::applicationPid());
    args << QStringLiteral("--") << m_program.arguments;
    return args;
}

QCoro::Task<UpdateDownload::Outcome> UpdateDownload::Update_Click()
{
    // While a run is in progress, a second click starts nothing and returns Cancelled at once.
    if (m_running)
        co_return Outcome::Cancelled;
    m_running = true;
    // Clears m_running when the coroutine frame is destroyed, on every co_return path.
    struct Running
    {
        bool &flag;
        ~Running() { flag = false; }
    } running{m_running};
    // A new run starts uncancelled, since an earlier cancel or refusal leaves the flag set.
    DLCancelled = false;
    const QPointer<UpdateDownload> self(this);

    const QFileInfo updater(m_program.updater);
    // A missing or zero-length updater ends the run before any network use, and the box is
    // followed by a close request.
    if (!updater.isFile() || updater.size() == 0) {
        sayThen(QString(), QStringLiteral("Error! Update File \"") + m_program.updater + QStringLiteral("\" Missing."),
                [this] { emit closeRequested(); });
        co_return Outcome::UpdaterMissing;
    }

    const QString dir = folder();
    // The stored signature is checked against the configured public key before any value is read
    // from the information.
    if (const QString why = UpdateVerify::checkStoredInfo(dir, UpdateVerify::publicKey(m_state.settings)); !why.isEmpty()) {
        m_state.log(QStringLiteral("Update Refused - ") + why);
        sayThen(QStringLiteral("Signature Error - Update Cancelled"), QStringLiteral("Error! ") + why + QLatin1Char('.'),
                [this] { emit closeRequested(); });
        co_return Outcome::Cancelled;
    }
    const UpdateVerify::Info info = UpdateVerify::Info::read(IniFile(dir + QLatin1Char('/') + UpdateVerify::InfoFile));
    // Refuses information whose release is not newer than this build's version and revision; the
    // reason goes to both the log and the box.
    if (const QString why = UpdateVerify::checkNewer(info, Product::Version, Product::Revision); !why.isEmpty()) {
        m_state.log(QStringLiteral("Update Refused - ") + why);
        sayThen(QStringLiteral("Version Error - Update Cancelled"), QStringLiteral("Error! ") + why + QLatin1Char('.'),
                [this] { emit closeRequested(); });
        co_return Outcome::Cancelled;
    }

    // Every name is looked at before the first byte is fetched.
    QStringList targets;
    // An empty result from confinedPath, or a name that would land on the information or signature
    // file, refuses the whole run. targets keeps the order of info.files, so index i pairs them in
    // the loop below.
    for (const UpdateVerify::FileEntry &e : info.files) {
        const QString target = UpdateVerify::confinedPath(dir, e.FileName);
        if (target.isEmpty() || target == dir + QLatin1Char('/') + UpdateVerify::InfoFile
            || target == dir + QLatin1Char('/') + UpdateVerify::SignatureFile) {
            m_state.log(QStringLiteral("Update Refused - the file name leaves the update folder: ") + e.FileName);
            sayThen(QStringLiteral("File Name Error - Update Cancelled"),
                    QStringLiteral("Error! File - ") + e.FileName + CrLf + QStringLiteral("The name leaves the update folder."),
                    [this] { emit closeRequested(); });
            co_return Outcome::Cancelled;
        }
        targets.append(target);
    }

    if (!info.UpdaterEXE.isEmpty()) {
        // The fresh updater goes beside the old one and replaces it only once it is the signed one.
        const QString staged = dir + QStringLiteral("/.updater");
        // The updater is fetched with no FileCRC but with its signed size and SHA-256, into a
        // staging file inside the update folder.
        const Fetched fetched = co_await fetchFile(m_server.address(UpdateServer::UpdaterProgram),
                                                   QFileInfo(m_program.updater).fileName(), info.UpdaterSize, {},
                                                   info.updaterSha256, staged);
        if (!self)
            co_return Outcome::Cancelled;
        // Sets rwxr-xr-x on the staged file before the rename, so the updater can be run at its
        // final path.
        QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // rename replaces m_program.updater in one step and can fail, for instance across file
        // systems. Either failure removes the staged file and ends the run with the window left
        // open.
        if (!fetched.written
            || ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_program.updater).constData()) != 0) {
            QFile::remove(staged);
            // One box for the refresh, whatever refused the file (the log has which); the window stays.
            if (!DLCancelled)
                sayThen(QString(), QStringLiteral("Error Downloading Program Updater..."), {});
            co_return Outcome::UpdaterRefreshFailed;
        }
    }

    const QString filesBase = m_server.address(UpdateServer::Files);
    for (int i = 0; i < info.files.size(); ++i) {
        const UpdateVerify::FileEntry &e = info.files.at(i);
        // Resets the bar for each file.
        emit progress(0, QString());
        // The name is percent-encoded with '/' kept, so "sub dir/a b.dll" becomes
        // "sub%20dir/a%20b.dll" after the files base.
        const QString url = filesBase + QString::fromLatin1(QUrl::toPercentEncoding(e.FileName, "/"));
        const Fetched fetched = co_await fetchFile(url, e.FileName, e.FileSize, e.FileCRC, e.sha256, targets.at(i));
        if (!self)
            co_return Outcome::Cancelled;
        if (DLCancelled)
            co_return Outcome::Cancelled; // the cancel closes the window itself
        if (!fetched.written) {
            // Marked as cancelled, so the close that follows the box is the only reaction. Empty
            // text from fetchFile means the close comes without a box.
            DLCancelled = true;
            sayThen(fetched.title, fetched.text, [this] { closeSoon(); });
            co_return Outcome::Cancelled;
        }
        // The pause can outlive this object, hence the check after it.
        co_await pauseMs(m_betweenFilesMs);
        if (!self)
            co_return Outcome::Cancelled;
    }

    emit progress(100, QStringLiteral("Download completed! Program restarting."));
    co_await pauseMs(m_beforeRestartMs);
    if (!self)
        co_return Outcome::Cancelled;
    const QStringList args = updaterArguments();
    const bool started = QProcess::startDetached(m_program.updater, args);
    // Set whether or not the start succeeded, because either path ends the run.
    m_shell.ShutdownInProgress = true;
    // A failed start still ends the run, after the box.
    if (!started) {
        sayThen(QString(), QStringLiteral("Error! Can't Run Update Program!") + CrLf, [this] { emit endOfRunRequested(); });
        co_return Outcome::StartFailed;
    }
    emit endOfRunRequested();
    co_return Outcome::Started;
}

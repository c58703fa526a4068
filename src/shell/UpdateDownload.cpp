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

QString UpdateDownload::Program::unwritable() const
{
    return writable(installFolder) ? QString() : installFolder;
}

bool UpdateDownload::Program::isWritable(const QString &path)
{
    return QFileInfo(path).isWritable();
}

QString UpdateDownload::progressText(qint64 elapsedSecs, const QString &speed)
{
    return QStringLiteral("Downloading Update....") + CrLf + CrLf + QStringLiteral("Elapsed Time: ")
           + QString::number(elapsedSecs / 60) + QStringLiteral(" Minute, ") + QString::number(elapsedSecs % 60)
           + QStringLiteral(" Seconds") + CrLf + CrLf + QStringLiteral("Speed: ") + speed + QStringLiteral(" kbps");
}

QString UpdateDownload::speedText(qint64 bytes, qint64 elapsedSecs)
{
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
    DLCancelled = true;
    if (m_reply)
        m_reply->abort();
}

void UpdateDownload::CancelDL_Click()
{
    cancelUpdate();
    QTimer::singleShot(50, this, [this] { emit closeRequested(); });
}

QCoro::Task<bool> UpdateDownload::fetchFile(QString url, QString name, qint64 size, QString crc, QString sha256,
                                            QString target)
{
    const QString fileLine = QStringLiteral("Error! File - ") + name + CrLf;
    const QPointer<UpdateDownload> self(this);
    QNetworkReply *reply = m_server.start(url);
    if (!reply) {
        m_state.log(QStringLiteral("Update Refused - not an HTTPS address: ") + url);
        emit errorBox(QStringLiteral("Address Error - Update Cancelled"), fileLine + QStringLiteral("The address is not secure: ") + url);
        co_return false;
    }
    m_reply = reply;
    bool sizeError = false;
    QByteArray body;
    QElapsedTimer started;
    started.start();
    int pieces = 0;
    QString speed;
    const auto onHeaders = [&, reply] {
        const QByteArray length = reply->rawHeader("Content-Length");
        if (length.isEmpty())
            return;
        bool ok = false;
        const qint64 announced = length.trimmed().toLongLong(&ok);
        if (!ok || announced == 0 || announced != size) {
            sizeError = true;
            emit errorBox(QStringLiteral("File Size Error - Update Cancelled"),
                          fileLine + QStringLiteral("File Size - Expected: ") + QString::number(size)
                              + QStringLiteral(" - Actual: ") + QString::fromLatin1(length.trimmed()));
            // Not from inside the reply's own signal: the reply reports an abort there twice.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    const auto onData = [&, reply] {
        if (sizeError)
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
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    reply->deleteLater();
    if (!self)
        co_return false;
    QObject::disconnect(reply, nullptr, this, nullptr);
    m_reply = nullptr;
    if (!sizeError && reply->bytesAvailable() > 0)
        onData();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || status < 200 || status >= 300;
    if (DLCancelled || sizeError)
        co_return false;
    if (failed || body.size() != size) {
        // What arrived before a deadline, an idle time-out or the size ended it is never the file.
        m_state.log(QStringLiteral("Update Error - ") + name + QStringLiteral(" - HTTP ") + QString::number(status)
                    + QStringLiteral(", ") + QString::number(body.size()) + QStringLiteral(" bytes")
                    + (UpdateServer::deadlinePassed(reply) ? QStringLiteral(", deadline passed") : QString()));
        m_state.status(QStringLiteral("Update Error! Update Cancelled!"));
        co_return false;
    }
    if (!crc.isEmpty() && updateFileCrc(body) != crc) {
        emit errorBox(QStringLiteral("Checksum Error - Update Cancelled"),
                      fileLine + QStringLiteral("Checksum - Expected: ") + crc + QStringLiteral(" - Actual: ") + updateFileCrc(body));
        co_return false;
    }
    if (sha256.size() != 64 || UpdateVerify::sha256Hex(body) != sha256) {
        m_state.log(QStringLiteral("Update Refused - ") + name + QStringLiteral(" does not match the signed update information"));
        emit errorBox(QStringLiteral("Signature Error - Update Cancelled"),
                      fileLine + QStringLiteral("The file is not the one the signed update information lists."));
        co_return false;
    }
    makePrivateFolder(QFileInfo(target).absolutePath());
    QString error;
    if (!writeWholeFile(target, body, &error, FileAccess::Shared)) {
        m_state.log(QStringLiteral("Update Error - ") + error);
        m_state.status(QStringLiteral("Update Error! Update Cancelled!"));
        co_return false;
    }
    co_return true;
}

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
    if (m_running)
        co_return Outcome::Cancelled;
    m_running = true;
    struct Running
    {
        bool &flag;
        ~Running() { flag = false; }
    } running{m_running};
    DLCancelled = false;
    const QPointer<UpdateDownload> self(this);

    const QFileInfo updater(m_program.updater);
    if (!updater.isFile() || updater.size() == 0) {
        emit errorBox(QString(), QStringLiteral("Error! Update File \"") + m_program.updater + QStringLiteral("\" Missing."));
        emit closeRequested();
        co_return Outcome::UpdaterMissing;
    }

    const QString dir = folder();
    if (const QString why = UpdateVerify::checkStoredInfo(dir, UpdateVerify::publicKey(m_state.settings)); !why.isEmpty()) {
        m_state.log(QStringLiteral("Update Refused - ") + why);
        emit errorBox(QStringLiteral("Signature Error - Update Cancelled"), QStringLiteral("Error! ") + why + QLatin1Char('.'));
        emit closeRequested();
        co_return Outcome::Cancelled;
    }
    const UpdateVerify::Info info = UpdateVerify::Info::read(IniFile(dir + QLatin1Char('/') + UpdateVerify::InfoFile));
    if (const QString why = UpdateVerify::checkNewer(info, Product::Version, Product::Revision); !why.isEmpty()) {
        m_state.log(QStringLiteral("Update Refused - ") + why);
        emit errorBox(QStringLiteral("Version Error - Update Cancelled"), QStringLiteral("Error! ") + why + QLatin1Char('.'));
        emit closeRequested();
        co_return Outcome::Cancelled;
    }

    // Every name is looked at before the first byte is fetched.
    QStringList targets;
    for (const UpdateVerify::FileEntry &e : info.files) {
        const QString target = UpdateVerify::confinedPath(dir, e.FileName);
        if (target.isEmpty() || target == dir + QLatin1Char('/') + UpdateVerify::InfoFile
            || target == dir + QLatin1Char('/') + UpdateVerify::SignatureFile) {
            m_state.log(QStringLiteral("Update Refused - the file name leaves the update folder: ") + e.FileName);
            emit errorBox(QStringLiteral("File Name Error - Update Cancelled"),
                          QStringLiteral("Error! File - ") + e.FileName + CrLf
                              + QStringLiteral("The name leaves the update folder."));
            emit closeRequested();
            co_return Outcome::Cancelled;
        }
        targets.append(target);
    }

    if (!info.UpdaterEXE.isEmpty()) {
        // The fresh updater goes beside the old one and replaces it only once it is the signed one.
        const QString staged = dir + QStringLiteral("/.updater");
        const bool ok = co_await fetchFile(m_server.address(UpdateServer::UpdaterProgram), QFileInfo(m_program.updater).fileName(),
                                           info.UpdaterSize, {}, info.updaterSha256, staged);
        if (!self)
            co_return Outcome::Cancelled;
        QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (!ok || ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_program.updater).constData()) != 0) {
            QFile::remove(staged);
            emit errorBox(QString(), QStringLiteral("Error Downloading Program Updater..."));
            co_return Outcome::UpdaterRefreshFailed;
        }
    }

    const QString filesBase = m_server.address(UpdateServer::Files);
    for (int i = 0; i < info.files.size(); ++i) {
        const UpdateVerify::FileEntry &e = info.files.at(i);
        emit progress(0, QString());
        const QString url = filesBase + QString::fromLatin1(QUrl::toPercentEncoding(e.FileName, "/"));
        const bool ok = co_await fetchFile(url, e.FileName, e.FileSize, e.FileCRC, e.sha256, targets.at(i));
        if (!self)
            co_return Outcome::Cancelled;
        if (!ok || DLCancelled) {
            DLCancelled = true;
            QTimer::singleShot(50, this, [this] { emit closeRequested(); });
            co_return Outcome::Cancelled;
        }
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
    if (!started)
        emit errorBox(QString(), QStringLiteral("Error! Can't Run Update Program!") + CrLf);
    m_shell.ShutdownInProgress = true;
    emit endOfRunRequested();
    co_return started ? Outcome::Started : Outcome::StartFailed;
}

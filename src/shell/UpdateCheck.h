#pragma once
#include "shell/UpdateDownload.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

struct AppState;
class Browser;
class Questions;
class UpdateServer;

// "Check for Updates" and the start-up version check. The server's version answer is compared with the
// program's version as version numbers (QVersionNumber: 2.0.0.31 is newer than 2.0.0.30, 10.0 newer
// than 9.9); an error page, an empty answer and a text that is not a version number are no answer.
// The update information is taken only with a valid signature by the update key and when the release
// it names is newer than this program (the version answer itself is not signed), and only then does it
// replace the folder "Update Files" (UpdateInfo.dat and its signature UpdateInfo.sig); the download
// window (UpdateDownload) takes it from there.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // The program is the one an update would replace: one the user may not write is not downloaded.
    UpdateCheck(AppState &state, UpdateServer &server, Questions &questions, Browser &browser,
                UpdateDownload::Program program, QObject *parent = nullptr);

    // How a check ended.
    enum class Outcome {
        Busy,               // a download or refresh runs
        NoRevision,         // "No Revised Update is Available..."
        Silent,             // the revised-version check ended without a word
        VersionError,       // "Error Retrieving Version Level...."
        InvalidVersion,     // "Error Invalid Version Level...."
        NoUpdate,           // "No Update is Required......"
        InfoError,          // "Error Retrieving Update Information...."
        InfoRefused,        // the update information's signature is not valid
        NotNewer,           // the signed information names a release not newer than this program
        ReinstallCancelled, // the re-install box answered Cancel
        Reinstall,          // the full setup's address opened in the browser
        ReinstallRefused,   // the full setup's address is not one the program may open
        Downloader,         // the download window was asked for
        PackageInstall,     // the program's folder is not the user's to write: left to the package manager
    };

    // The mode texts of UpdateSource (set by the About box's service prompt).
    static inline const QString DirectMode = QStringLiteral("DIRECT");
    static inline const QString InformationMode = QStringLiteral("INFORMATION");
    QString UpdateSource;

    QString LatestVersion; // the last version answer

    // True when the server's version text names a newer version than the program's.
    static bool isNewer(const QString &programVersion, const QString &serverVersion);
    // The User-Agent of a version request: "<letter>-<last two of the version>-<revision>" ("M-30-1");
    // the revised-version request has no letter ("30-1").
    static QByteArray userAgent(const QString &letter);

    QCoro::Task<Outcome> MnuTitleUpdateFile_Click();

    // The start-up check (when Options\ChkUpdates is on and the last check lies more than one clock
    // hour back). True when the user chose to update now (the rest of the start-up duties are left),
    // unless the install is a package's.
    QCoro::Task<bool> startupCheck();

signals:
    // The download window is to open over the stored update information.
    void downloaderRequested();

private:
    QCoro::Task<QString> versionRequest(QString url, QByteArray agent);
    QCoro::Task<Outcome> fetchInfo(bool openDownloader);
    bool lastCheckIsRecent() const;

    AppState &m_state;
    UpdateServer &m_server;
    Questions &m_questions;
    Browser &m_browser;
    UpdateDownload::Program m_program;
};

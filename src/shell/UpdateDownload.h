#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

struct AppState;
struct ShellState;
class UpdateServer;

// The download window's work ("Quillon II Updater"), without the window: fetches the files that the
// stored update information lists, checks each (size by Content-Length and by what arrived, the
// Adler-32 value FileCRC, and the SHA-256 of the signed information) before it is written into
// "Update Files", then starts the updater and asks for the end of the run. The stored information's
// signature is checked again first, and that it names a release newer than this program; a name that
// would leave "Update Files" is refused before anything is fetched. The updater program, when the
// information asks to refresh it, is taken only with the size and SHA-256 the signed information
// gives for it. A file that is not whole when its deadline, its idle time or its size ends the
// transfer is never written.
//
// The window shows the texts and boxes this announces as signals. A run says what ended it in one box at
// most, announced from the main loop once the transfer is over and the run's frame is gone (never from
// within a reply's signals, where the box's own loop could end the transfer under the code around it);
// the window closes, or the run ends, only after that box.
class UpdateDownload : public QObject
{
    Q_OBJECT
public:
    struct Program
    {
        QString updater;       // the updater program beside the program
        QString program;       // the program to start again
        QString installFolder; // where the updater puts the files
        QStringList arguments; // the program's arguments for its new start
        bool outliveThisProcess = true; // the updater waits for this process to end before it installs
        // Whether the user may write a file or folder. Tests put their own: root writes everywhere.
        std::function<bool(const QString &path)> writable = isWritable;

        // The install folder when the user may not write it, else "": the updater writes the new
        // files beside the program and renames them over it (a read-only program file in a folder of
        // the user's is no obstacle), which a packaged install, in the system's folder, does not allow.
        QString unwritable() const;
        static bool isWritable(const QString &path);
    };

    UpdateDownload(AppState &state, ShellState &shell, UpdateServer &server, Program program,
                   QObject *parent = nullptr);

    enum class Outcome {
        UpdaterMissing,       // "Error! Update File "<path>" Missing."
        UpdaterRefreshFailed, // "Error Downloading Program Updater..."
        Cancelled,            // cancelled by the user or by a refused file
        Started,              // the updater runs; the run ends
        StartFailed,          // "Error! Can't Run Update Program!"; the run ends all the same
    };

    // What the updater is started with: the folders, the settings, the program to start again and the
    // version and revision that run (the updater installs only a newer release), then "--" and the
    // program's arguments.
    QStringList updaterArguments() const;

    // INFO\Description of the stored information.
    QString description() const;

    QCoro::Task<Outcome> Update_Click();
    void CancelDL_Click();

    // Waits: between files (500 ms) and before the updater starts (3000 ms).
    void setPausesMs(int betweenFiles, int beforeRestart)
    {
        m_betweenFilesMs = betweenFiles;
        m_beforeRestartMs = beforeRestart;
    }

    // The window's text while a file comes in; the speed in thousands of bytes a second, one decimal
    // (empty until first measured).
    static QString progressText(qint64 elapsedSecs, const QString &speed);
    static QString speedText(qint64 bytes, qint64 elapsedSecs);

    // The folder "Update Files".
    QString folder() const;

signals:
    // Progress of the current file: 0-100 and the window's text.
    void progress(int percent, const QString &text);
    // A box the window shows: an error with a title ("" for none) and its text. Announced from the main
    // loop, so the receiver may open it with a loop of its own.
    void errorBox(const QString &title, const QString &text);
    // The window closes (50 ms after a cancel, at once when the updater is missing; after the box).
    void closeRequested();
    // The updater has been started (or could not be, after the box that says so): the program ends.
    void endOfRunRequested();

private:
    // How a file's fetch ended: written, or not, with the box that says why (no text: none, the status
    // line or the user's cancel said it). Every refusal is in the log too.
    struct Fetched
    {
        bool written = false;
        QString title;
        QString text;
    };
    QCoro::Task<Fetched> fetchFile(QString url, QString name, qint64 size, QString crc, QString sha256, QString target);
    void cancelUpdate();
    // Shows the box (none without text) from the main loop, then does what follows it unless this is gone.
    void sayThen(const QString &title, const QString &text, std::function<void()> then);
    void closeSoon();

    AppState &m_state;
    ShellState &m_shell;
    UpdateServer &m_server;
    Program m_program;
    bool DLCancelled = false;
    bool m_running = false;
    int m_betweenFilesMs = 500;
    int m_beforeRestartMs = 3000;
    class QNetworkReply *m_reply = nullptr;
};

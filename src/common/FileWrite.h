#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// Who may read a file the program writes. The profile's files (settings, the item file with every
// maximum bid, logs, saved pages) are the user's alone, whatever the umask; a file the user asks for in
// a folder of their choosing (an export), or one another program reads (an update's files), keeps the
// modes the user's umask gives. A file that names a program to start (the autostart entry, a browser's
// host manifest) is read as the umask allows, but written by the user alone, whatever the umask: whoever
// could change it would have their own program started as the user.
enum class FileAccess { Private, Shared, SharedReadOnly };

// The modes of a private file and folder (0600, 0700).
inline constexpr QFile::Permissions PrivateFileModes = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions PrivateFolderModes = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// What another thread knows of a write made aside, and how it keeps one from landing: the file is
// replaced only by a write that passes the gate before the gate is shut. shut() answers at once, never
// waiting for the disk: the write was kept from landing (it had not passed, or its replacing failed), it
// has landed, or it is landing now (its outcome is the write's own result, known when it ends). A write
// through a gate has its bytes on the disk before it comes to the gate, so that only the replacing, the
// rename, can be landing as it is shut.
class CommitGate
{
public:
    enum class Outcome { KeptOut, Landing, Landed };

    // beforeReplace, for tests only: runs on the writing thread as the write passes, before the file is
    // replaced (a disk slow at the last step).
    explicit CommitGate(std::function<void()> beforeReplace = {});

    // The write's last step, the replacing of the file: runs unless the gate is shut; its result. The
    // gate's lock is not held while it runs.
    bool pass(const std::function<bool()> &replace);
    // No write passes any more; where the one that came stands.
    Outcome shut();

private:
    std::function<void()> m_beforeReplace;
    std::mutex m_lock;
    bool m_shut = false;
    bool m_passing = false;
    bool m_landed = false;
};

// Replaces a file whole or not at all: the old file stays when the new one cannot be written
// completely (nor when gate, if given, was shut before it). False on failure, with the reason in error
// when given. A private file is 0600 afterwards (an older file of that name with wider modes too); a
// shared one keeps the older file's modes, less group and others' writing when it is read-only to them.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                    FileAccess access = FileAccess::Private, CommitGate *gate = nullptr);

// Writes text as the program keeps its page copies: Windows-1252, followed by CR LF, replacing an
// older file of that name whole or not at all (nor when gate, if given, was shut before it); private to
// the user.
bool writeTextFile(const QString &path, const QString &text, CommitGate *gate = nullptr);

// Makes a folder and any of its parents that are missing, each new one 0700. True when the folder is
// there (an existing folder keeps its modes).
bool makePrivateFolder(const QString &path);

// Takes group and others' access away from a profile folder and everything in it that belongs to the
// user: folders become at most 0700, files at most 0600 (0700 when the owner may run them). Links are
// neither followed nor changed, so nothing outside the folder is touched. Returns the paths it could not
// tighten.
QStringList tightenFolder(const QString &folder);
// The same for the folder and the files directly in it, and for the subfolders named (with all they
// hold); any other subfolder is left as it is.
QStringList tightenFolderShallow(const QString &folder, const QStringList &ownSubfolders);

// What an interrupted save leaves behind: the temporary copy "<name>.XXXXXX" (six letters) that a save
// writes beside the file it replaces. Removes those in folder whose <name> ours() accepts, and nothing
// else; returns the paths removed.
QStringList removeInterruptedSaves(const QString &folder, const std::function<bool(const QString &name)> &ours);

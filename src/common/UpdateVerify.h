#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVersionNumber>

#include <optional>

class IniFile;

// What makes a program update trustworthy before any of it is written into place or run. The update
// information (UpdateInfo.dat) comes with a detached Ed25519 signature over its exact bytes, made with
// the project's update key; the information names each file with its size, its Adler-32 value
// (FileCRC, kept for older readers) and its SHA-256 (FileSHA256), and the updater program, when it is
// to be refreshed, with UpdaterSize and UpdaterSHA256. A file counts only when its bytes match the
// signed size and SHA-256, and its name stays inside the update folder.
//
// Stored form in "Update Files": UpdateInfo.dat holds the signed bytes followed by CR LF (as the
// program has always written it), UpdateInfo.sig the signature as Base64 text.
namespace UpdateVerify {

// The folder of the program's data that holds a downloaded update.
inline const QString Folder = QStringLiteral("Update Files");
inline const QString InfoFile = QStringLiteral("UpdateInfo.dat");
inline const QString SignatureFile = QStringLiteral("UpdateInfo.sig");

// The built-in public key (Base64 of 32 bytes), the default of Options\UpdatePublicKey.
inline constexpr char DefaultPublicKey[] = "TL8ZVDY2bdWXZvcvKpyxYI+qlQJBMz/SBGs8MlWFJ2k=";

// Whether signature (Base64 text, 64 bytes once decoded) is the Ed25519 signature of message by the
// key publicKey (Base64 text, 32 bytes). Any malformed input is "no".
bool signatureValid(const QByteArray &message, const QByteArray &signature, const QString &publicKey);

// The key the settings name (Options\UpdatePublicKey), else the built-in one.
QString publicKey(const IniFile &settings);

// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);
// The same of a file's content; "" when it can't be read.
QString fileSha256Hex(const QString &path);

// The path of an update file name inside folder, or "" when the name could leave it: empty, absolute,
// a drive or a component that is empty, "." or "..", a control character, or a name that resolves
// outside folder through a link. "/" and "\" both separate folders ("Help\index.html").
QString confinedPath(const QString &folder, const QString &name);

struct FileEntry
{
    QString FileName;
    qint64 FileSize = -1;
    QString FileCRC;
    QString sha256; // FileSHA256, lower case
};

// The update information as the download and the updater read it.
struct Info
{
    QString Description;
    QString URL;
    QString UpdaterEXE;
    QString Version;      // the version the update brings (recorded in the update history)
    QString Revision;     // a revised release of that version names its revision; "" otherwise
    qint64 UpdaterSize = -1;
    QString updaterSha256;
    QList<FileEntry> files; // FILE1 .. FILEn, n = INFO\FileCount
    static Info read(const IniFile &info);
};

// A version text as a version number: digits and dots only, nothing after them.
std::optional<QVersionNumber> versionNumberOf(const QString &text);

// Whether version (digits and dots) is newer than running, as version numbers: 2.0.0.31 is newer than
// 2.0.0.30, 10.0 newer than 9.9. A text that is not a version number is never newer.
bool versionIsNewer(const QString &running, const QString &version);

// How the release the information names compares with the one that runs: below 0 older, 0 the same,
// above 0 newer. The version decides; for the same version a revision in digits that is greater makes a
// revised release newer. Empty when the information names no version, or one that is not a version
// number.
std::optional<int> compareRelease(const Info &info, const QString &runningVersion, const QString &runningRevision);

// Whether the information names a release newer than the one that runs: "" when it does, else why not.
// An older signed release offered again must never replace a newer program.
QString checkNewer(const Info &info, const QString &runningVersion, const QString &runningRevision);

// The signed bytes of a stored UpdateInfo.dat: its content without the CR LF added when it was stored.
QByteArray signedBytesOfStored(const QByteArray &stored);

// Whether the stored update information in folder carries a valid signature: the result says why not
// ("" when it is valid).
QString checkStoredInfo(const QString &folder, const QString &publicKey);

// Whether the file of entry in folder is the one the information lists: "" when it is, else why not.
QString checkFile(const QString &folder, const FileEntry &entry);

} // namespace UpdateVerify

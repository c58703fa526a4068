/*
 * Checks a downloaded update before anything uses it: the signature over the stored information,
 * each listed file's name, size and SHA-256, and whether the offered release is newer than the
 * running one. For the signature, signedBytesOfStored strips the stored CR LF, and checkStoredInfo
 * passes those bytes to signatureValid with the key from publicKey. Info::read turns the INI into
 * file entries, and checkFile confirms each one through confinedPath and fileSha256Hex. The check
 * functions return an empty string for success and a reason otherwise, so a caller can stop at the
 * first non-empty one.
 */
#include "common/UpdateVerify.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVersionNumber>

#include <sodium.h>

namespace UpdateVerify {

bool signatureValid(const QByteArray &message, const QByteArray &signature, const QString &publicKey)
{
    // libsodium must be initialised before it is used; if that fails, the signature is rejected.
    if (sodium_init() < 0)
        return false;
    // Strict decoding makes any stray character fail instead of being skipped, so only exact
    // Base64 reaches the size checks against the 64-byte signature and the 32-byte key.
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const auto sig = QByteArray::fromBase64Encoding(signature.trimmed(), strict);
    const auto key = QByteArray::fromBase64Encoding(publicKey.trimmed().toLatin1(), strict);
    if (!sig || !key || sig.decoded.size() != crypto_sign_BYTES || key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(key.decoded.constData()))
           == 0;
}

QString publicKey(const IniFile &settings)
{
    // A setting made only of blanks counts as unset and falls back to the built-in key.
    const QString key = Keys::Options::UpdatePublicKey.get(settings).trimmed();
    return key.isEmpty() ? QString::fromLatin1(DefaultPublicKey) : key;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString fileSha256Hex(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error part way through yields "", which can never equal a 64-digit hash in checkFile.
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString confinedPath(const QString &folder, const QString &name)
{
    // Absolute paths, drive letters and any colon are refused before splitting, so the later join
    // only sees relative components.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')))
        return {};
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    QString normal = name;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = normal.split(QLatin1Char('/'));
    // The empty-part test also catches doubled or trailing separators: "a//b" and "a/" are
    // refused.
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return {};
    const QString base = QDir(folder).absolutePath();
    const QString path = base + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // A folder on the way that is a link could lead outside: the deepest existing part must resolve
    // inside the folder.
    const QString realBase = QFileInfo(base).canonicalFilePath();
    QString probe = QFileInfo(path).absolutePath();
    // Walks up from the target's parent to the deepest folder that exists. For "Help/x.html" with
    // no Help folder yet, the probe ends at the base folder itself.
    while (!QFileInfo::exists(probe) && probe.size() > base.size())
        probe = QFileInfo(probe).absolutePath();
    const QString realProbe = QFileInfo(probe).canonicalFilePath();
    if (!realBase.isEmpty()
        && !(realProbe == realBase || realProbe.startsWith(realBase + QLatin1Char('/'))))
        return {};
    // The target itself must not be a link either, even one that points inside the folder.
    if (QFileInfo(path).isSymLink())
        return {};
    return path;
}

Info Info::read(const IniFile &info)
{
    const QString I = QStringLiteral("INFO");
    Info r;
    r.Description = info.value(I, QStringLiteral("Description"));
    r.URL = info.value(I, QStringLiteral("URL"));
    r.UpdaterEXE = info.value(I, QStringLiteral("UpdaterEXE"));
    r.Version = info.value(I, QStringLiteral("Version"));
    r.Revision = info.value(I, QStringLiteral("Revision"));
    bool ok = false;
    const qint64 updaterSize = info.value(I, QStringLiteral("UpdaterSize")).toLongLong(&ok);
    r.UpdaterSize = ok ? updaterSize : -1;
    // Hashes are lower-cased because fileSha256Hex produces lower-case digits and checkFile
    // compares them exactly.
    r.updaterSha256 = info.value(I, QStringLiteral("UpdaterSHA256")).toLower();
    // A count the 16-bit reader of old could not hold reads as none.
    const qint64 count = qBound(qint64(0), info.value(I, QStringLiteral("FileCount")).toLongLong(), qint64(32767));
    // The count is held to 0..32767. One entry is taken for each number from FILE1 to FILEn, in
    // that order.
    for (qint64 i = 1; i <= count; ++i) {
        const QString s = QStringLiteral("FILE") + QString::number(i);
        FileEntry e;
        e.FileName = info.value(s, QStringLiteral("FileName"));
        // A missing or non-numeric size reads as -1, which no existing file's size matches in
        // checkFile.
        const qint64 size = info.value(s, QStringLiteral("FileSize")).toLongLong(&ok);
        e.FileSize = ok ? size : -1;
        e.FileCRC = info.value(s, QStringLiteral("FileCRC"));
        e.sha256 = info.value(s, QStringLiteral("FileSHA256")).toLower();
        r.files.append(e);
    }
    return r;
}

std::optional<QVersionNumber> versionNumberOf(const QString &text)
{
    // The anchored pattern rejects text such as "1.2beta", whose trailing suffix
    // QVersionNumber::fromString would otherwise drop while still returning a number.
    static const QRegularExpression form(QStringLiteral("^\\d+(\\.\\d+)*$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

namespace {

std::optional<qulonglong> revisionOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toULongLong();
}

QString releaseName(const QString &version, const QString &revision)
{
    return revision.isEmpty() ? version : version + QStringLiteral(" Rev:") + revision;
}

} // namespace

bool versionIsNewer(const QString &running, const QString &version)
{
    const auto mine = versionNumberOf(running);
    const auto theirs = versionNumberOf(version);
    return mine && theirs && QVersionNumber::compare(*theirs, *mine) > 0;
}

std::optional<int> compareRelease(const Info &info, const QString &runningVersion, const QString &runningRevision)
{
    const auto theirs = versionNumberOf(info.Version);
    const auto mine = versionNumberOf(runningVersion);
    if (!theirs || !mine)
        return std::nullopt;
    if (const int byVersion = QVersionNumber::compare(*theirs, *mine); byVersion != 0)
        return byVersion < 0 ? -1 : 1;
    // An update without a revision counts as the same release as any running build of its version.
    if (info.Revision.isEmpty())
        return 0;
    const auto theirRevision = revisionOf(info.Revision);
    const auto myRevision = revisionOf(runningRevision);
    // A revision that can't be compared is no proof of a newer release.
    if (!theirRevision || !myRevision)
        return 0;
    return *theirRevision < *myRevision ? -1 : *theirRevision > *myRevision ? 1 : 0;
}

QString checkNewer(const Info &info, const QString &runningVersion, const QString &runningRevision)
{
    const auto order = compareRelease(info, runningVersion, runningRevision);
    if (!order)
        return info.Version.isEmpty() ? QStringLiteral("the update information names no version")
                                      : QStringLiteral("the update information's version \"%1\" is not a version number")
                                            .arg(info.Version);
    // An equal release is refused as well, so the same release is not installed again. The running
    // revision is shown only when the update names one, so both sides are described alike.
    if (*order <= 0)
        return QStringLiteral("the update %1 is not newer than the running %2")
            .arg(releaseName(info.Version, info.Revision), releaseName(runningVersion, info.Revision.isEmpty() ? QString() : runningRevision));
    return {};
}

QByteArray signedBytesOfStored(const QByteArray &stored)
{
    // Only one trailing CR LF is removed; bytes stored without it are taken as the signed bytes
    // unchanged.
    return stored.endsWith("\r\n") ? stored.left(stored.size() - 2) : stored;
}

QString checkStoredInfo(const QString &folder, const QString &publicKey)
{
    QFile info(folder + QLatin1Char('/') + InfoFile);
    QFile sig(folder + QLatin1Char('/') + SignatureFile);
    if (!info.open(QIODevice::ReadOnly))
        return QStringLiteral("the update information can't be read");
    if (!sig.open(QIODevice::ReadOnly))
        return QStringLiteral("the update information has no signature");
    if (!signatureValid(signedBytesOfStored(info.readAll()), sig.readAll(), publicKey))
        return QStringLiteral("the update information's signature is not valid");
    return {};
}

QString checkFile(const QString &folder, const FileEntry &entry)
{
    const QString path = confinedPath(folder, entry.FileName);
    if (path.isEmpty())
        return QStringLiteral("the file name \"%1\" leaves the update folder").arg(entry.FileName);
    // A missing hash is refused outright instead of skipping the comparison. The size is checked
    // before hashing, so a file of the wrong size is never read through.
    if (entry.sha256.size() != 64)
        return QStringLiteral("the file \"%1\" has no SHA-256 in the update information").arg(entry.FileName);
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() != entry.FileSize)
        return QStringLiteral("the file \"%1\" is not the listed size").arg(entry.FileName);
    if (fileSha256Hex(path) != entry.sha256)
        return QStringLiteral("the file \"%1\" does not match its SHA-256").arg(entry.FileName);
    return {};
}

} // namespace UpdateVerify

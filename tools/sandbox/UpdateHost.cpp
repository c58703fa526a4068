/*
 * Simulates an update server on the "update" host. Its routes and the "updateHost" command share
 * one State through captured shared_ptrs, so whatever publish, setInfo, setFileBytes or
 * setContentLength store is what later GET requests receive. publish builds the information text
 * with infoFor, signs it with libsodium's Ed25519 detached signature, and replaces the file table
 * and the updater; the setters called afterwards spoil single parts. Files are looked up by the
 * name after the folder prefix, and their Content-Length comes from a per-name override table.
 */
#include "sandbox/UpdateHost.h"

#include "sandbox/Site.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QUrl>

#include <sodium.h>
#include <zlib.h>

namespace sandbox {

const QByteArray UpdateHost::VersionPath = QByteArrayLiteral("/quillon/version.txt");
const QByteArray UpdateHost::RevisionPath = QByteArrayLiteral("/quillon/revision.txt");
const QByteArray UpdateHost::InfoPath = QByteArrayLiteral("/quillon/UpdateInfo.dat");
const QByteArray UpdateHost::SignaturePath = QByteArrayLiteral("/quillon/UpdateInfo.sig");
const QByteArray UpdateHost::FilesPath = QByteArrayLiteral("/quillon/files/");
const QByteArray UpdateHost::UpdaterPath = QByteArrayLiteral("/quillon/files/Quilrefit.exe");

struct UpdateHost::State
{
    // Answered before any setVersion or command changes them.
    QByteArray version = "2.0.0.30";
    QByteArray revision = "1";
    QByteArray info;
    QByteArray signature;
    QHash<QString, QByteArray> files; // by name as listed
    // Overrides only; a name without an entry is served with -2, no explicit length.
    QHash<QString, qint64> contentLength;
    QByteArray updater;
    // Counts file and updater fetches, 404 answers included.
    int fileFetches = 0;
};

namespace {

// Example: a 300-byte body becomes "12c", CRLF, the bytes, CRLF, then the zero-size end chunk.
Response chunked(const QByteArray &body)
{
    // No length announced: the body goes in one chunk and the end chunk.
    Response r;
    r.header("Content-Type", "application/octet-stream").header("Transfer-Encoding", "chunked");
    // Turned off so the chunks alone frame the body.
    r.contentLength = false;
    r.body = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    return r;
}

Response fileAnswer(const QByteArray &bytes, qint64 announced)
{
    // -1 selects chunking; -2 and other negative values set no length header here.
    if (announced == -1)
        return chunked(bytes);
    Response r;
    r.header("Content-Type", "application/octet-stream");
    if (announced >= 0) {
        r.header("Content-Length", QByteArray::number(announced));
        r.close = true; // the client can't tell where a wrongly announced body ends
    }
    r.body = bytes;
    return r;
}

} // namespace

UpdateHost::UpdateHost(Site &site) : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    const QString host = QStringLiteral("update");
    site.on(host, "GET", VersionPath, [state](const Request &) -> std::optional<Response> {
        return Response::text(state->version);
    });
    site.on(host, "GET", RevisionPath, [state](const Request &) -> std::optional<Response> {
        return Response::text(state->revision);
    });
    site.on(host, "GET", InfoPath, [state](const Request &) -> std::optional<Response> {
        // Before publish or setInfo there is nothing to serve, so the client gets 404.
        if (state->info.isEmpty())
            return Response::notFound();
        return Response::text(state->info);
    });
    site.on(host, "GET", SignaturePath, [state](const Request &) -> std::optional<Response> {
        if (state->signature.isEmpty())
            return Response::notFound();
        return Response::text(state->signature);
    });
    site.on(host, "GET", FilesPath, [state](const Request &r) -> std::optional<Response> {
        ++state->fileFetches;
        // The name is the percent-decoded rest of the path after the folder prefix.
        const QString name = QUrl::fromPercentEncoding(r.path().mid(FilesPath.size()));
        if (!state->files.contains(name))
            return Response::notFound();
        return fileAnswer(state->files.value(name), state->contentLength.value(name, -2));
    });
    // This prefix lies under FilesPath; being longer, it is asked first, so the updater never
    // reaches the file table.
    site.on(host, "GET", UpdaterPath, [state](const Request &) -> std::optional<Response> {
        ++state->fileFetches;
        if (state->updater.isEmpty())
            return Response::notFound();
        return fileAnswer(state->updater, -2);
    });
    // Only the version and revision answers can be changed through the control port.
    site.onCommand(QStringLiteral("updateHost"), [state](const QJsonObject &cmd) {
        if (cmd.contains(QLatin1String("version")))
            state->version = cmd.value(QLatin1String("version")).toString().toUtf8();
        if (cmd.contains(QLatin1String("revision")))
            state->revision = cmd.value(QLatin1String("revision")).toString().toUtf8();
        return QJsonObject{{QStringLiteral("fileFetches"), state->fileFetches}};
    });
}

// A failed sodium_init gives an empty pair; repeated initialisation is harmless.
QPair<QString, QByteArray> UpdateHost::newKeyPair()
{
    if (sodium_init() < 0)
        return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    return {QString::fromLatin1(QByteArray(reinterpret_cast<char *>(pk), sizeof pk).toBase64()),
            QByteArray(reinterpret_cast<char *>(sk), sizeof sk).toBase64()};
}

QByteArray UpdateHost::sign(const QByteArray &message, const QByteArray &secretKey)
{
    const QByteArray sk = QByteArray::fromBase64(secretKey);
    // A secret key of the wrong size yields an empty signature, which publish then stores, so
    // SignaturePath answers 404.
    if (sodium_init() < 0 || sk.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                         quint64(message.size()), reinterpret_cast<const unsigned char *>(sk.constData()));
    return QByteArray(reinterpret_cast<char *>(sig), sizeof sig).toBase64();
}

QString UpdateHost::fileCrc(const QByteArray &bytes)
{
    // Empty input returns a fixed text without summing anything.
    if (bytes.isEmpty())
        return QStringLiteral("00000001");
    const uLong sums = adler32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    // The sum is zero-padded to eight upper-case hex digits.
    return QStringLiteral("%1").arg(quint32(sums), 8, 16, QLatin1Char('0')).toUpper();
}

QByteArray UpdateHost::infoFor(const Release &release)
{
    // Key=value lines with CRLF ends under bracketed sections, [INFO] first.
    QByteArray t = "[INFO]\r\nDescription=" + release.description.toUtf8() + "\r\n";
    t += "URL=" + release.url.toUtf8() + "\r\n";
    t += "Version=" + release.version.toUtf8() + "\r\n";
    // The Revision line appears only for a revised release.
    if (!release.revision.isEmpty())
        t += "Revision=" + release.revision.toUtf8() + "\r\n";
    if (!release.updater.isEmpty()) {
        t += "UpdaterEXE=1\r\nUpdaterSize=" + QByteArray::number(release.updater.size()) + "\r\n";
        t += "UpdaterSHA256=" + QCryptographicHash::hash(release.updater, QCryptographicHash::Sha256).toHex() + "\r\n";
    } else {
        // Without an updater the key stays, with an empty value.
        t += "UpdaterEXE=\r\n";
    }
    t += "FileCount=" + QByteArray::number(release.files.size()) + "\r\n";
    for (int i = 0; i < release.files.size(); ++i) {
        const File &f = release.files.at(i);
        // FILE sections are numbered from 1 in release order.
        t += "\r\n[FILE" + QByteArray::number(i + 1) + "]\r\nFileName=" + f.name.toUtf8() + "\r\n";
        t += "FileSize=" + QByteArray::number(f.bytes.size()) + "\r\n";
        t += "FileCRC=" + fileCrc(f.bytes).toLatin1() + "\r\n";
        t += "FileSHA256=" + QCryptographicHash::hash(f.bytes, QCryptographicHash::Sha256).toHex() + "\r\n";
    }
    return t;
}

void UpdateHost::setVersion(const QByteArray &answer)
{
    m_state->version = answer;
}

void UpdateHost::setRevision(const QByteArray &answer)
{
    m_state->revision = answer;
}

void UpdateHost::publish(const Release &release, const QByteArray &secretKey)
{
    m_state->info = infoFor(release);
    m_state->signature = sign(m_state->info, secretKey);
    // Earlier Content-Length overrides and swapped file bytes are cleared, so spoiling must follow
    // publishing.
    m_state->files.clear();
    m_state->contentLength.clear();
    for (const File &f : release.files)
        m_state->files.insert(f.name, f.bytes);
    // An empty updater makes UpdaterPath answer 404.
    m_state->updater = release.updater;
}

// Nothing is signed or checked here, and the files stay as they were.
void UpdateHost::setInfo(const QByteArray &info, const QByteArray &signature)
{
    m_state->info = info;
    m_state->signature = signature;
}

QByteArray UpdateHost::info() const
{
    return m_state->info;
}

void UpdateHost::setFileBytes(const QString &name, const QByteArray &bytes)
{
    // A name absent from the release is served too, though the information doesn't list it.
    m_state->files.insert(name, bytes);
}

void UpdateHost::setContentLength(const QString &name, qint64 length)
{
    // A later call for the same name replaces the earlier length.
    m_state->contentLength.insert(name, length);
}

int UpdateHost::fileFetches() const
{
    return m_state->fileFetches;
}

} // namespace sandbox

#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace sandbox {

class Site;

// The program's update server on the "update" host, at the paths of the program's text table: the
// version and revision answers, the update information with its detached signature, the update files
// and the updater program. A release is published signed with a secret key the test made; it can then
// be spoiled in the ways a real server or the way to it could spoil it (a file changed after signing, a
// signature that doesn't match, a wrong Content-Length). 404 pages and slow answers are the site's knobs
// on these paths. Registered on the site at construction.
// Control command "updateHost": {"version":text, "revision":text}; each optional.
class UpdateHost
{
public:
    static const QByteArray VersionPath;  // answer: the newest version, e.g. "2.0.0.31"
    static const QByteArray RevisionPath; // answer: the newest revision of this version
    static const QByteArray InfoPath;     // UpdateInfo.dat
    static const QByteArray SignaturePath; // its signature, Base64 text
    static const QByteArray FilesPath;    // the update-file folder: FilesPath + FileName
    static const QByteArray UpdaterPath;  // the updater program

    struct File
    {
        QString name;
        QByteArray bytes;
    };
    struct Release
    {
        QString version;
        QString description;
        QString url;            // INFO\URL: a re-install
        QList<File> files;
        QByteArray updater;     // non-empty: INFO\UpdaterEXE is set and this is the updater served
        QString revision{};     // non-empty: INFO\Revision, a revised release of the version
    };

    explicit UpdateHost(Site &site);

    // A fresh Ed25519 key pair as Base64 texts: {public key, secret key}.
    static QPair<QString, QByteArray> newKeyPair();
    // The detached signature of message, Base64 text.
    static QByteArray sign(const QByteArray &message, const QByteArray &secretKey);
    // The checksum the update information lists (Adler-32 started at 0, 8 upper-case hex digits).
    static QString fileCrc(const QByteArray &bytes);
    // The update information of a release, with every file's size, checksum and SHA-256.
    static QByteArray infoFor(const Release &release);

    void setVersion(const QByteArray &answer);
    void setRevision(const QByteArray &answer);
    // Serves the release's information, signed with secretKey, and its files.
    void publish(const Release &release, const QByteArray &secretKey);
    // Serves these bytes as the information and the signature, as they are.
    void setInfo(const QByteArray &info, const QByteArray &signature);
    QByteArray info() const;
    // Serves other bytes for a file than those published (a file changed after signing).
    void setFileBytes(const QString &name, const QByteArray &bytes);
    // Announces this Content-Length for a file, whatever its bytes (-1: none, the body chunked).
    void setContentLength(const QString &name, qint64 length);

    int fileFetches() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace sandbox

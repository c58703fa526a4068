/*
 * Keeps the program's secrets in the settings and reads each of three stored forms back. "QLP1:"
 * values are sealed with libsodium's secretbox under a per-user key file in the system folder;
 * "QLK1:" references are looked up in the run's SecretCache; the old scrambled form is undone with
 * a cycle of shifts. key() finds, checks or creates the key file, and protect() and unprotect()
 * seal and open with it. readStored() picks the form by prefix, and the other readers go through
 * it. store() and remove() change the settings, then pass the previous stored text to the cache's
 * stored signal, which happens only for a store built over an AppState.
 */
#include "net/PasswordStore.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "common/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

namespace {
const QString kPrefix = QStringLiteral("QLP1:");
const QString kReference = QStringLiteral("QLK1:");
// Owner read and write with no group or other bits: the key file is set to exactly this when it is
// made, and when a right-sized key is read with other permissions.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// sodium_memzero zeroes the bytes in a way the compiler may not drop as a dead store, and only
// then does clear() let them go. An empty array has no data to zero.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Splits on any run of commas, semicolons or whitespace, so "3, 1;4" gives [3,1,4]. A single part
// that is not a number from 1 to 255 empties the whole result ("3,0" gives []), and
// scrambleCycle() then falls back to the default cycle.
QList<int> parseCycle(const QString &text)
{
    QList<int> cycle;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const int shift = part.toInt(&ok);
        if (!ok || shift < 1 || shift > 255)
            return {};
        cycle.append(shift);
    }
    return cycle;
}
} // namespace

// sodium_init() returns 0, or 1 when libsodium is already set up, and -1 on failure. m_ready turns
// false only on failure, and key() then refuses every request.
PasswordStore::PasswordStore(const Paths &paths, IniFile *settings)
    : m_systemDir(paths.systemDir)
    , m_settings(settings)
    , m_ready(sodium_init() >= 0)
{
}

// Only this constructor gives the store the run's secret cache. Over the other, references read as
// nothing and store() and remove() announce nothing.
PasswordStore::PasswordStore(const AppState &state)
    : PasswordStore(state.paths, &state.settings)
{
    m_secrets = &state.secrets;
}

QString PasswordStore::keyFilePath() const
{
    return m_systemDir + QStringLiteral("/PasswordKey.dat");
}

// Uses the user's key as the master key of libsodium's key derivation, with subkey id 1 and the
// eight-character context. Each context therefore yields its own key, while the key file stays the
// only thing kept. The master copy is wiped once the subkey exists. A missing key file is created,
// as it is when storing.
QByteArray PasswordStore::purposeKey(const char (&context)[9])
{
    std::optional<QByteArray> master = key(true);
    if (!master)
        return {};
    QByteArray derived(crypto_kdf_KEYBYTES, '\0');
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char *>(derived.data()), derived.size(), 1, context,
                               reinterpret_cast<const unsigned char *>(master->constData()));
    wipe(*master);
    return derived;
}

std::optional<QByteArray> PasswordStore::key(bool create) const
{
    // There is no key without libsodium started or without a known system folder.
    if (!m_ready || m_systemDir.isEmpty())
        return std::nullopt;
    const QString path = keyFilePath();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Reading one byte more than a key lets an overlong file show up as the wrong size,
        // instead of passing as its first key-length bytes.
        QByteArray bytes = file.read(crypto_secretbox_KEYBYTES + 1);
        file.close();
        if (bytes.size() == crypto_secretbox_KEYBYTES) {
            if (QFile::permissions(path) != kOwnerOnly)
                QFile::setPermissions(path, kOwnerOnly);
            return bytes;
        }
        wipe(bytes);
        // A damaged key opens nothing; keep it aside and start a new one when asked to store.
        if (!create)
            return std::nullopt;
        // Any earlier ".damaged" file is removed first, because rename() does not overwrite. If
        // the rename still fails, no new key is made, so the damaged file is never overwritten.
        QFile::remove(path + QStringLiteral(".damaged"));
        if (!QFile::rename(path, path + QStringLiteral(".damaged")))
            return std::nullopt;
    }
    // Reached with no key file at all, or after a damaged one was moved aside.
    if (!create)
        return std::nullopt;
    if (!makePrivateFolder(m_systemDir))
        return std::nullopt;
    QByteArray bytes(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    QFile out(path);
    // NewOnly makes the open fail if some other writer created the file after the check above, so
    // an existing key is never replaced. The file is created with owner-only permissions.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
        wipe(bytes);
        return std::nullopt;
    }
    // A short write or a failed flush removes the half-written file. The next call then starts
    // again from no file, instead of finding a damaged key.
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (!written) {
        QFile::remove(path);
        wipe(bytes);
        return std::nullopt;
    }
    QFile::setPermissions(path, kOwnerOnly);
    return bytes;
}

QString PasswordStore::protectedPrefix()
{
    return kPrefix;
}

bool PasswordStore::isProtected(const QString &value)
{
    return value.startsWith(kPrefix);
}

// The sealed bytes are the random nonce followed by what crypto_secretbox_easy writes: the MAC,
// then the ciphertext. A 5-byte UTF-8 password gives 24 + 16 + 5 = 45 bytes before Base64. Returns
// "" when no key can be had, and store() takes that as failure.
QString PasswordStore::protect(const QString &plain)
{
    std::optional<QByteArray> k = key(true);
    if (!k)
        return {};
    QByteArray message = plain.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          (unsigned long long)message.size(), nonce,
                          reinterpret_cast<const unsigned char *>(k->constData()));
    wipe(message);
    wipe(*k);
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

// Uses key(false) only, never creating a key, so a missing key file reads as nothing; a fresh key
// could not open older values anyway.
std::optional<QString> PasswordStore::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Strict Base64 decoding rejects any stray character. Fewer bytes than a nonce plus a MAC
    // cannot be a sealed value, and this check also keeps the message length below from going
    // negative.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    std::optional<QByteArray> k = key(false);
    if (!k)
        return std::nullopt;
    const QByteArray &sealed = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype boxLength = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray message(boxLength - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // crypto_secretbox_open_easy checks the MAC before it decrypts, so a changed value, or one
    // sealed under another key, fails here. The buffer is then wiped.
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                                   nonce + crypto_secretbox_NONCEBYTES,
                                                   (unsigned long long)boxLength, nonce,
                                                   reinterpret_cast<const unsigned char *>(k->constData()))
                        == 0;
    wipe(*k);
    if (!opened) {
        wipe(message);
        return std::nullopt;
    }
    const QString plain = QString::fromUtf8(message);
    wipe(message);
    return plain;
}

bool PasswordStore::isReference(const QString &value)
{
    return value.startsWith(kReference);
}

// 16 random bytes written as 32 lowercase hex digits after the "QLK1:" prefix.
QString PasswordStore::newReference()
{
    QByteArray id(16, Qt::Uninitialized);
    randombytes_buf(id.data(), size_t(id.size()));
    return kReference + QString::fromLatin1(id.toHex());
}

// A reference is answered only from the in-memory cache, never from the keyring itself, so without
// a cache, or before the keyring answered, it reads as nothing. A protected value is opened.
// Anything else, "" included, is returned as it stands; scrambled values are undone only by
// userPassword().
std::optional<QString> PasswordStore::readStored(const QString &stored) const
{
    if (isReference(stored)) {
        const QString *plain = m_secrets ? m_secrets->find(stored) : nullptr;
        return plain ? std::optional<QString>(*plain) : std::nullopt;
    }
    if (isProtected(stored))
        return unprotect(stored);
    return stored;
}

QString PasswordStore::readSecret(const QString &stored) const
{
    return readStored(stored).value_or(QString());
}

// The causes are checked in this order: a reference while the cache is still loading; a reference
// the cache lacks; for a protected value, a missing key file; a file that key(false) can't use
// (unreadable or the wrong size, which is not moved aside here); and last, a key that exists but
// does not open the value.
QString PasswordStore::unreadableReason(const QString &stored) const
{
    if (readStored(stored))
        return {};
    if (isReference(stored)) {
        if (m_secrets && m_secrets->loading())
            return QStringLiteral("the desktop's keyring has not answered yet");
        return QStringLiteral("the desktop's keyring does not hold it or can't be reached");
    }
    const QString path = QDir::toNativeSeparators(keyFilePath());
    if (!QFileInfo::exists(keyFilePath()))
        return QStringLiteral("the password key file \"%1\" is missing").arg(path);
    if (!key(false))
        return QStringLiteral("the password key file \"%1\" can't be read").arg(path);
    return QStringLiteral("it was not stored with the password key file \"%1\"").arg(path);
}

QString PasswordStore::read(const Setting<Secret> &key) const
{
    return m_settings ? readSecret(key.get(*m_settings).stored) : QString();
}

bool PasswordStore::store(const Setting<Secret> &key, const QString &plain)
{
    if (!m_settings)
        return false;
    // The previous stored text is taken before set() replaces it, because announce() passes it on
    // with the section and key.
    const QString previous = key.get(*m_settings).stored;
    // An empty text stores an empty Secret without sealing anything, and the change is still
    // announced with the previous text.
    if (plain.isEmpty()) {
        const bool done = key.set(*m_settings, Secret{});
        announce(key, previous);
        return done;
    }
    const QString sealed = protect(plain);
    // A value that does not open again is not stored: the old one stays.
    if (sealed.isEmpty() || unprotect(sealed) != plain)
        return false;
    if (!key.set(*m_settings, Secret{sealed}))
        return false;
    announce(key, previous);
    return true;
}

void PasswordStore::remove(const Setting<Secret> &key)
{
    if (!m_settings)
        return;
    const QString previous = key.get(*m_settings).stored;
    key.remove(*m_settings);
    announce(key, previous);
}

void PasswordStore::announce(const Setting<Secret> &key, const QString &previous)
{
    if (m_secrets)
        emit m_secrets->stored(key.section(), key.key(), previous);
}

// Order: each member password under Users, then Remote::ActPass, DUN::Password and
// DUN::DefaultPassword (listed even when the settings lack them), then the RemPass key of every
// other section that holds it. The RemPass key name comes from the member template applied to "-".
// The Users section is skipped by a case-insensitive match.
QList<Setting<Secret>> PasswordStore::secretKeys(const IniFile &s)
{
    QList<Setting<Secret>> keys;
    for (const QString &member : s.keys(Keys::Users.name()))
        keys.append(Keys::Users[member]);
    keys.append(Keys::Remote::ActPass);
    keys.append(Keys::DUN::Password);
    keys.append(Keys::DUN::DefaultPassword);
    const QString remPass = Keys::Member::RemPass.of(QStringLiteral("-")).key();
    for (const QString &section : s.sections())
        if (section.compare(Keys::Users.name(), Qt::CaseInsensitive) != 0 && s.contains(section, remPass))
            keys.append(Setting<Secret>(section, remPass, {}));
    return keys;
}

QString PasswordStore::defaultScrambleCycle()
{
    return QStringLiteral("3,1,4,1,5,9,2,6");
}

// Falls back to the default when there are no settings or the setting does not parse, so the
// result is never empty; unscramble()'s i % cycle.size() relies on that.
QList<int> PasswordStore::scrambleCycle() const
{
    QList<int> cycle;
    if (m_settings)
        cycle = parseCycle(Keys::Options::ScrambleCycle.get(*m_settings));
    return cycle.isEmpty() ? parseCycle(defaultScrambleCycle()) : cycle;
}

// Works on the Windows-1252 bytes of the value: byte i gets cycle[i mod length] added. With the
// cycle 3,1, the bytes 97,97,97 become 100,98,100. A sum over 255 drops that byte, so the result
// can be shorter than the input.
QString PasswordStore::unscramble(const QString &value) const
{
    const QList<int> cycle = scrambleCycle();
    const QByteArray in = Win1252::fromUnicode(value);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int code = static_cast<unsigned char>(in[i]) + cycle[i % cycle.size()];
        // A code past the page cannot have come from a password character: that character is left out.
        if (code <= 255)
            out.append(char(code));
    }
    return Win1252::toUnicode(out);
}

QString PasswordStore::Encode_Password(const QString &Password)
{
    return protect(Password);
}

QString PasswordStore::Get_User_Password(const QString &UserID)
{
    return userPassword(UserID).value_or(QString());
}

// Member ids are looked up in lower case, so "Bob" and "bob" share one password. No settings, an
// empty id or an empty stored value give "" (none stored), which callers tell apart from nothing
// (stored but unreadable). Any value that is neither protected nor a reference is taken as the old
// scrambled form.
std::optional<QString> PasswordStore::userPassword(const QString &UserID)
{
    if (!m_settings || UserID.isEmpty())
        return QString();
    const QString member = UserID.toLower();
    const QString stored = Keys::Users[member].get(*m_settings).stored;
    if (stored.isEmpty())
        return QString();
    if (isProtected(stored) || isReference(stored))
        return readStored(stored);
    const QString password = unscramble(stored);
    // The scrambled form hides nothing: store the password protected from now on.
    if (!password.isEmpty())
        store(Keys::Users[member], password);
    return password;
}

// Only protected values and references can fail to read. An empty or scrambled value gives "".
QString PasswordStore::passwordProblem(const QString &UserID) const
{
    if (!m_settings || UserID.isEmpty())
        return {};
    const QString stored = Keys::Users[UserID.toLower()].get(*m_settings).stored;
    if (!isProtected(stored) && !isReference(stored))
        return {};
    return unreadableReason(stored);
}

// Each call builds a store over the AppState, so it reads from the run's secret cache and
// announces what it changes.
QString Encode_Password(const AppState &state, const QString &Password)
{
    return PasswordStore(state).Encode_Password(Password);
}

QString Get_User_Password(const AppState &state, const QString &UserID)
{
    return PasswordStore(state).Get_User_Password(UserID);
}

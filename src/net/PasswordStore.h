#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class IniFile;
class SecretCache;
struct Secret;
template<class T>
class Setting;
struct AppState;
struct Paths;

// The members' passwords and the program's other secrets in the settings store, protected for the
// user: a random key of the user's own (a file only the user can read, in the system folder) seals
// each value with an authenticated cipher. Stored form: "QLP1:" + Base64 of nonce and sealed bytes.
//
// Where the desktop's keyring keeps the profile's secrets (net/Keyring), the store holds a reference
// instead: "QLK1:" + an identifier of the keyring entry, looked up in the secrets the run holds in
// memory (SecretCache). A value is always stored protected first and then moved over, so that it is
// never lost when the keyring does not take it.
//
// Values in the old scrambled form (each character's code lowered by a repeating cycle of shifts,
// setting Options\ScrambleCycle) are still read; a member password found that way is stored again
// protected at once.
class PasswordStore
{
public:
    PasswordStore(const Paths &paths, IniFile *settings);
    // Over the application's folders, settings and the secrets the keyring gave this run.
    explicit PasswordStore(const AppState &state);

    // The stored form of Password; "" when the key cannot be made or read.
    QString Encode_Password(const QString &Password);
    // The password of member UserID (settings Users\<member id in lower case>); "" when there is none
    // or the value cannot be unprotected.
    QString Get_User_Password(const QString &UserID);
    // The same, telling a stored password that can't be read (nothing) from none at all ("").
    std::optional<QString> userPassword(const QString &UserID);
    // Why the member's stored password can't be read, for the user; "" when it can (or there is none).
    QString passwordProblem(const QString &UserID) const;

    // Any secret: protect to the stored form, and back (nothing when the value is not in the
    // protected form, or it was changed, or it belongs to another key).
    QString protect(const QString &plain);
    std::optional<QString> unprotect(const QString &stored) const;
    static bool isProtected(const QString &value);
    // What every value in the protected form starts with.
    static QString protectedPrefix();
    // A reference to an entry of the desktop's keyring.
    static bool isReference(const QString &value);
    static QString newReference();
    // Why a stored secret can't be read ("" when it can).
    QString unreadableReason(const QString &stored) const;
    // A secret as its reader uses it: a protected value unprotected ("" when that fails), a value
    // stored in the clear by an earlier version unchanged.
    QString readSecret(const QString &stored) const;
    // The same, with nothing for a value that can't be read (a key file missing, a reference the
    // keyring did not answer).
    std::optional<QString> readStored(const QString &stored) const;

    // A secret key of the settings as its reader uses it (readSecret of the stored value).
    QString read(const Setting<Secret> &key) const;
    // Stores a secret key protected; an empty text is stored empty. False, with nothing stored, when the
    // value could not be protected.
    bool store(const Setting<Secret> &key, const QString &plain);
    // Removes a secret key (and, through the keyring, the entry its reference names).
    void remove(const Setting<Secret> &key);

    // Every secret key the settings hold: the member passwords, the mail account's, the dial-up ones and
    // the remote-control password of each member section that has one.
    static QList<Setting<Secret>> secretKeys(const IniFile &settings);

    // The old scrambled form read back with the cycle of the settings.
    QString unscramble(const QString &value) const;
    QList<int> scrambleCycle() const;
    static QString defaultScrambleCycle();

    QString keyFilePath() const;
    // A key of its own for one purpose (context: eight characters), derived from the user's key (made when
    // missing); empty when there is none.
    QByteArray purposeKey(const char (&context)[9]);

private:
    // The user's key; created when missing and create is set.
    std::optional<QByteArray> key(bool create) const;

    QString m_systemDir;
    // Tells the keyring a secret key changed (previous: its old stored text).
    void announce(const Setting<Secret> &key, const QString &previous);

    IniFile *m_settings;
    SecretCache *m_secrets = nullptr;
    bool m_ready;
};

// The program's calls, over the application's folders and settings.
QString Encode_Password(const AppState &state, const QString &Password);
QString Get_User_Password(const AppState &state, const QString &UserID);

#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

struct AppState;
struct Secret;
template<class T>
class Setting;

// The desktop's keyring (the Secret Service, through QtKeychain) as the home of the profile's secrets:
// the member passwords, the mail account's, the members' remote-control ones and the dial-up ones.
// Each is stored protected in the settings first (PasswordStore), then moved here: the settings keep
// only a reference ("QLK1:" + the entry's name) once the keyring holds it. Where there is no keyring
// (no session bus, no Secret Service, the user refused to unlock it) the protected form stays, as
// before.
//
// Every call to the keyring is an asynchronous job: nothing here waits for it. start() reads every
// referenced secret into the run's memory (AppState::secrets), where readers, the bid among them, find
// it without asking the keyring; then it moves every secret still stored protected over, which is how
// an existing profile moves on its first start with a keyring.
//
// Secrets the first reading can't get are said once, in words, on the status line and in a message
// (and logged one by one): that the keyring is locked, or that the keyring no longer holds them
// ("member bob has no stored password"). Whether a missing entry is locked away is asked of the Secret
// Service itself, since a locked keyring answers a read as if the entry were not there.
class Keyring : public QObject
{
    Q_OBJECT
public:
    // The service the entries are filed under.
    static const QString Service;

    explicit Keyring(AppState &state, QObject *parent = nullptr);

    // Whether the environment names a session bus: without one there is no desktop keyring to ask (and
    // none is started just for the program).
    static bool sessionBusNamed();
    // Whether the environment keeps this run away from the desktop's keyring (QUILLON_NO_KEYRING set to
    // anything but "" or "0"): the profile's secrets stay protected in its settings, as without a
    // keyring. A throwaway profile (scripts/run's demo) must leave nothing in the user's keyring.
    static bool turnedOff();

    void start();
    // False once the keyring turned out to be missing or refusing in this run.
    bool usable() const { return m_usable; }

    // A secret in the user's words ("member bob's password"; missing: "member bob has no stored password").
    static QString spokenName(const QString &section, const QString &key, bool missing);

signals:
    // No job is under way and none is waiting: every secret that could move has moved.
    void idle();

private:
    struct Unread
    {
        QString section;
        QString key;
        int order = 0; // its place among the settings' secrets
    };
    void readAll();
    void readEnded(const QList<Unread> &notFound);
    void explainUnread(QList<Unread> unread, bool locked);
    void moveAll();
    void moveLater(const QString &section, const QString &key);
    void moveOver(const Setting<Secret> &key);
    void removeEntry(const QString &reference);
    void refused(const QString &error);
    void jobEnded();

    AppState &m_state;
    bool m_usable = false;
    bool m_started = false;
    bool m_refusalLogged = false;
    int m_jobs = 0;
    QTimer m_moveTimer;
    QList<QPair<QString, QString>> m_toMove;
};

/*
 * Moves stored secrets out of the settings into the desktop keyring through QtKeychain, leaving
 * only a reference that names the keyring entry, and at start reads referenced secrets back into
 * the secret cache. start decides once whether the keyring can be used and calls readAll. When the
 * reads finish, readEnded may ask the Secret Service whether the entries are locked, then moveAll
 * moves every secret still held in the settings. Later stores arrive through the cache's stored
 * signal and are batched by a single-shot timer. m_jobs counts keychain and D-Bus jobs under way,
 * and idle is emitted when it reaches zero with no batch waiting.
 */
#include "net/Keyring.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"
#include "net/PasswordStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include <qt6keychain/keychain.h>

// The same name is the service of every keychain job and the "server" attribute of the
// locked-collection search, so the two searches find the same entries.
const QString Keyring::Service = QStringLiteral("Quillon");

namespace {
// Stores made one after another (a password box stores each keystroke) move once, after a short calm.
constexpr int MoveCalmMs = 500;

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

Keyring::Keyring(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setInterval(MoveCalmMs);
    connect(&m_moveTimer, &QTimer::timeout, this, [this] {
        // The queue is emptied before the moves, so keys stored during them form a new batch.
        // Moves that start jobs raise m_jobs, so idle then waits for jobEnded.
        const auto keys = std::exchange(m_toMove, {});
        for (const auto &[section, key] : keys)
            moveOver(Setting<Secret>(section, key, {}));
        if (m_jobs == 0)
            emit idle();
    });
    connect(&m_state.secrets, &SecretCache::stored, this,
            [this](const QString &section, const QString &key, const QString &previous) {
                // The entry the old reference named is no one's any more.
                if (PasswordStore::isReference(previous)) {
                    m_state.secrets.forget(previous);
                    removeEntry(previous);
                }
                moveLater(section, key);
            });
}

bool Keyring::sessionBusNamed()
{
    // This only checks that a bus address is set, not that a bus answers there.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool Keyring::turnedOff()
{
    const QByteArray value = qgetenv("QUILLON_NO_KEYRING");
    // Any non-empty value other than "0" turns the keyring off; unset or "0" leaves it on.
    return !value.isEmpty() && value != "0";
}

void Keyring::start()
{
    // A second start does nothing, so the reads are never repeated.
    if (m_started)
        return;
    m_started = true;
    m_usable = sessionBusNamed() && !turnedOff();
    readAll();
}

void Keyring::readAll()
{
    const IniFile &s = m_state.settings;
    QSet<QString> references;
    QHash<QString, Unread> where;
    for (const Setting<Secret> &key : PasswordStore::secretKeys(m_state.settings)) {
        const QString stored = key.get(s).stored;
        // Only references that the cache doesn't hold yet are read. The set keeps two settings
        // with the same reference from being read twice, and order records where a reference came
        // among the distinct ones, so messages can follow the settings' order.
        if (PasswordStore::isReference(stored) && !m_state.secrets.find(stored)) {
            references.insert(stored);
            where.insert(stored, Unread{key.section(), key.key(), int(where.size())});
        }
    }
    // With nothing to read, or no usable keyring, each unread reference is only logged. moveAll
    // still runs, and it emits idle because no job is under way.
    if (references.isEmpty() || !m_usable) {
        for (const QString &r : std::as_const(references))
            m_state.log(QStringLiteral("Password Can't Be Read, No Keyring - ") + where.value(r).section
                        + QLatin1Char('\\') + where.value(r).key);
        moveAll();
        return;
    }
    m_state.secrets.setLoading(true);
    // The counter and the not-found list are shared by every job's handler. Whichever job finishes
    // last calls readEnded with all the misses, in whatever order the answers came.
    auto left = std::make_shared<int>(int(references.size()));
    auto notFound = std::make_shared<QList<Unread>>();
    for (const QString &reference : std::as_const(references)) {
        auto *job = new QKeychain::ReadPasswordJob(Service, this);
        job->setKey(reference);
        ++m_jobs;
        connect(job, &QKeychain::Job::finished, this, [this, job, reference, left, notFound, what = where.value(reference)] {
            if (job->error() == QKeychain::NoError) {
                m_state.secrets.put(reference, job->textData());
            } else if (job->error() == QKeychain::EntryNotFound) {
                // Said once the cause is known: a locked keyring answers so as well.
                notFound->append(what);
            } else {
                m_state.log(QStringLiteral("Password Can't Be Read From The Keyring - ") + what.section
                            + QLatin1Char('\\') + what.key + QStringLiteral(" - ") + job->errorString());
                // A read error turns the keyring off, but the remaining reads are still counted
                // down.
                refused(job->errorString());
            }
            // readEnded runs before jobEnded, so the search job it starts raises m_jobs while this
            // job still counts. Otherwise the count could touch zero and idle would fire early;
            // moveAll inside readEnded likewise finds m_jobs above zero and leaves idle to
            // jobEnded.
            if (--*left == 0)
                readEnded(*notFound);
            jobEnded();
        });
        job->start();
    }
}

void Keyring::readEnded(const QList<Unread> &notFound)
{
    m_state.secrets.setLoading(false);
    if (!notFound.isEmpty()) {
        // Whether the program's entries sit in a locked collection: the Secret Service's search lists
        // them as locked there, while a read finds nothing.
        QDBusMessage search = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        // The map type is registered before being streamed, so the attribute dictionary can be
        // sent.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        search << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), Service}});
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search), this);
        ++m_jobs;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notFound] {
            const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *watcher;
            watcher->deleteLater();
            // SearchItems answers with two lists, unlocked items and locked ones. A non-empty
            // second list means locked; an error reply is taken as "entry not found".
            explainUnread(notFound, !reply.isError() && !reply.argumentAt<1>().isEmpty());
            jobEnded();
        });
    }
    moveAll();
}

QString Keyring::spokenName(const QString &section, const QString &key, bool missing)
{
    QString whose;
    // In the Users section the key is the member. With missing set it gives "member X has no
    // stored password", otherwise "member X's password". Any section not matched below is taken as
    // a member's remote-control password, named by the section.
    if (sameName(section, Keys::Users.name()))
        return missing ? QStringLiteral("member %1 has no stored password").arg(key)
                       : QStringLiteral("member %1's password").arg(key);
    if (sameName(section, Keys::Remote::Section) && sameName(key, Keys::Remote::ActPass.key()))
        whose = QStringLiteral("the mail account's password");
    else if (sameName(section, Keys::DUN::Section) && sameName(key, Keys::DUN::DefaultPassword.key()))
        whose = QStringLiteral("the default dial-up password");
    else if (sameName(section, Keys::DUN::Section))
        whose = QStringLiteral("the dial-up password");
    else
        whose = QStringLiteral("member %1's remote-control password").arg(section);
    return missing ? whose + QStringLiteral(" is missing") : whose;
}

void Keyring::explainUnread(QList<Unread> unread, bool locked)
{
    // In the settings' order, whichever answer came first.
    std::sort(unread.begin(), unread.end(), [](const Unread &a, const Unread &b) { return a.order < b.order; });
    QStringList spoken;
    for (const Unread &u : std::as_const(unread)) {
        m_state.log(QStringLiteral("Password Can't Be Read From The Keyring - ") + u.section + QLatin1Char('\\') + u.key
                    + (locked ? QStringLiteral(" - The keyring is locked") : QStringLiteral(" - Entry not found")));
        // A locked keyring gives bare names joined with ", "; missing entries give "... is
        // missing" phrases joined with "; ".
        spoken.append(spokenName(u.section, u.key, !locked));
    }
    QString text;
    if (locked) {
        m_state.notices.setStatus(QStringLiteral("Error! The Keyring Is Locked..."));
        text = QStringLiteral("The desktop's keyring is locked, so these stored passwords can't be read: %1.\n\n"
                              "Unlock the keyring and start the program again; until then nothing is signed in or "
                              "sent with them.")
                   .arg(spoken.join(QStringLiteral(", ")));
    } else {
        m_state.notices.setStatus(QStringLiteral("Error! Passwords Missing From The Keyring..."));
        text = QStringLiteral("The desktop's keyring no longer holds these stored passwords: %1.\n\n"
                              "Enter them again in Setup; until then nothing is signed in or sent with them.")
                   .arg(spoken.join(QStringLiteral("; ")));
    }
    // Once the answer's own handling is over: a message box waits for the user.
    QTimer::singleShot(0, this, [this, text] { m_state.notices.message(text); });
}

void Keyring::moveAll()
{
    // When the keyring is off, nothing moves and only idle may be emitted.
    if (m_usable)
        for (const Setting<Secret> &key : PasswordStore::secretKeys(m_state.settings))
            moveOver(key);
    if (m_jobs == 0)
        emit idle();
}

void Keyring::moveLater(const QString &section, const QString &key)
{
    if (!m_usable)
        return;
    const QPair<QString, QString> entry(section, key);
    // A key queued twice moves once, and restarting the timer on each store delays the batch until
    // 500 ms after the last keystroke.
    if (!m_toMove.contains(entry))
        m_toMove.append(entry);
    m_moveTimer.start();
}

void Keyring::moveOver(const Setting<Secret> &key)
{
    IniFile &s = m_state.settings;
    const QString stored = key.get(s).stored;
    // Nothing moves when the value is empty, already a reference, or the keyring is off.
    if (!m_usable || stored.isEmpty() || PasswordStore::isReference(stored))
        return;
    PasswordStore store(m_state);
    if (sameName(key.section(), Keys::Users.name()) && !PasswordStore::isProtected(stored)) {
        // The old scrambled form: stored protected first, which brings it back here.
        store.userPassword(key.key());
        return;
    }
    const std::optional<QString> plain = store.readStored(stored);
    if (!plain)
        return;
    // Each move writes a fresh reference, so no existing entry is overwritten.
    const QString reference = PasswordStore::newReference();
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setKey(reference);
    job->setTextData(*plain);
    ++m_jobs;
    // The value read before the write is captured, so on finishing it can tell whether the setting
    // changed in the meantime.
    connect(job, &QKeychain::Job::finished, this, [this, job, key, stored, reference, plain = *plain] {
        if (job->error() != QKeychain::NoError) {
            refused(job->errorString());
        } else if (key.get(m_state.settings).stored != stored) {
            // Changed meanwhile: the newer value moves on its own.
            removeEntry(reference);
        } else {
            // The cache learns the reference before the setting names it. If the setting can't be
            // written, both the cache entry and the keyring entry are taken back.
            m_state.secrets.put(reference, plain);
            if (!key.set(m_state.settings, Secret{reference})) {
                m_state.secrets.forget(reference);
                removeEntry(reference);
            }
        }
        jobEnded();
    });
    job->start();
}

void Keyring::removeEntry(const QString &reference)
{
    if (!m_usable)
        return;
    auto *job = new QKeychain::DeletePasswordJob(Service, this);
    job->setKey(reference);
    ++m_jobs;
    connect(job, &QKeychain::Job::finished, this, [this] { jobEnded(); });
    job->start();
}

void Keyring::refused(const QString &error)
{
    // Stays so for the run: the secrets stay stored protected in the settings.
    m_usable = false;
    // Queued moves are dropped and the timer stopped, so jobEnded can emit idle as soon as the
    // running jobs end.
    m_toMove.clear();
    m_moveTimer.stop();
    // The refusal is logged once per run, however many jobs fail.
    if (m_refusalLogged)
        return;
    m_refusalLogged = true;
    m_state.log(QStringLiteral("Keyring Not Used - ") + error + QStringLiteral(" - Passwords Stay Protected In ")
                + QFileInfo(m_state.settings.path()).fileName());
}

void Keyring::jobEnded()
{
    // idle needs both no job under way and no batch waiting; when a batch is waiting, the timer's
    // handler emits it instead.
    if (--m_jobs == 0 && !m_moveTimer.isActive())
        emit idle();
}

#include "net/Keyring.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SecretCache.h"
#include "common/SettingKeys.h"
#include "net/PasswordStore.h"

#include <QFileInfo>

#include <qt6keychain/keychain.h>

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
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

bool Keyring::turnedOff()
{
    const QByteArray value = qgetenv("QUILLON_NO_KEYRING");
    return !value.isEmpty() && value != "0";
}

void Keyring::start()
{
    if (m_started)
        return;
    m_started = true;
    m_usable = sessionBusNamed() && !turnedOff();
    readAll();
}

QString Keyring::describe(const Setting<Secret> &key)
{
    return key.section() + QLatin1Char('\\') + key.key();
}

void Keyring::readAll()
{
    const IniFile &s = m_state.settings;
    QSet<QString> references;
    QHash<QString, QString> where;
    for (const Setting<Secret> &key : PasswordStore::secretKeys(m_state.settings)) {
        const QString stored = key.get(s).stored;
        if (PasswordStore::isReference(stored) && !m_state.secrets.find(stored)) {
            references.insert(stored);
            where.insert(stored, describe(key));
        }
    }
    if (references.isEmpty() || !m_usable) {
        for (const QString &r : std::as_const(references))
            m_state.log(QStringLiteral("Password Can't Be Read, No Keyring - ") + where.value(r));
        moveAll();
        return;
    }
    m_state.secrets.setLoading(true);
    auto left = std::make_shared<int>(int(references.size()));
    for (const QString &reference : std::as_const(references)) {
        auto *job = new QKeychain::ReadPasswordJob(Service, this);
        job->setKey(reference);
        ++m_jobs;
        connect(job, &QKeychain::Job::finished, this, [this, job, reference, left, what = where.value(reference)] {
            if (job->error() == QKeychain::NoError) {
                m_state.secrets.put(reference, job->textData());
            } else {
                m_state.log(QStringLiteral("Password Can't Be Read From The Keyring - ") + what + QStringLiteral(" - ")
                            + job->errorString());
                if (job->error() != QKeychain::EntryNotFound)
                    refused(job->errorString());
            }
            if (--*left == 0) {
                m_state.secrets.setLoading(false);
                moveAll();
            }
            jobEnded();
        });
        job->start();
    }
}

void Keyring::moveAll()
{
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
    if (!m_toMove.contains(entry))
        m_toMove.append(entry);
    m_moveTimer.start();
}

void Keyring::moveOver(const Setting<Secret> &key)
{
    IniFile &s = m_state.settings;
    const QString stored = key.get(s).stored;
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
    const QString reference = PasswordStore::newReference();
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setKey(reference);
    job->setTextData(*plain);
    ++m_jobs;
    connect(job, &QKeychain::Job::finished, this, [this, job, key, stored, reference, plain = *plain] {
        if (job->error() != QKeychain::NoError) {
            refused(job->errorString());
        } else if (key.get(m_state.settings).stored != stored) {
            // Changed meanwhile: the newer value moves on its own.
            removeEntry(reference);
        } else {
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
    m_toMove.clear();
    m_moveTimer.stop();
    if (m_refusalLogged)
        return;
    m_refusalLogged = true;
    m_state.log(QStringLiteral("Keyring Not Used - ") + error + QStringLiteral(" - Passwords Stay Protected In ")
                + QFileInfo(m_state.settings.path()).fileName());
}

void Keyring::jobEnded()
{
    if (--m_jobs == 0 && !m_moveTimer.isActive())
        emit idle();
}

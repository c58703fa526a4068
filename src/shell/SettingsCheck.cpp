#include "shell/SettingsCheck.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "net/PasswordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsCheck {

Damage keepDamaged(IniFile &settings, const QDateTime &now)
{
    Damage d{settings.damage(), {}};
    if (d.what.isEmpty())
        return d;
    QFile file(settings.path());
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const QString base = settings.path() + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    if (file.error() == QFileDevice::NoError && writeWholeFile(copy, bytes)) {
        d.copy = copy;
        settings.dropDamagedLines();
    } else {
        settings.setAutoSave(false);
    }
    return d;
}

QString damageLogLine(const Damage &damage)
{
    if (damage.what.isEmpty())
        return {};
    return QStringLiteral("Settings File Damaged - It %1, Copy: %2")
        .arg(damage.what, damage.copy.isEmpty() ? QStringLiteral("Not Made") : damage.copy);
}

QString damageMessage(const QString &settingsFile, const Damage &damage)
{
    if (damage.what.isEmpty())
        return {};
    QString text = QStringLiteral("The settings file \"%1\" is damaged: it %2. What could be read of it was "
                                  "loaded; settings that were in the damaged part are back at their defaults.\n\n")
                       .arg(QDir::toNativeSeparators(settingsFile), damage.what);
    if (!damage.copy.isEmpty())
        text += QStringLiteral("The damaged file was copied unchanged to \"%1\".").arg(QDir::toNativeSeparators(damage.copy));
    else
        text += QStringLiteral("The damaged file could not be copied aside, so changes to the settings will not be "
                               "saved in this run and the file is left as it is.");
    return text;
}

QStringList lockedSecrets(const AppState &state)
{
    const PasswordStore store(state);
    QStringList locked;
    for (const Setting<Secret> &key : PasswordStore::secretKeys(state.settings)) {
        const QString stored = key.get(state.settings).stored;
        if (PasswordStore::isProtected(stored) && !store.readStored(stored))
            locked.append(key.section() + QLatin1Char('\\') + key.key());
    }
    return locked;
}

QString keyFileLogLine(const AppState &state, const QStringList &locked)
{
    if (locked.isEmpty())
        return {};
    const QString path = PasswordStore(state).keyFilePath();
    return (QFileInfo::exists(path) ? QStringLiteral("Password Key File Can't Be Read - ")
                                    : QStringLiteral("Password Key File Missing - "))
           + path + QStringLiteral(" - Passwords Not Readable: ") + locked.join(QStringLiteral(", "));
}

QString keyFileMessage(const AppState &state, const QStringList &locked)
{
    if (locked.isEmpty())
        return {};
    const QString path = PasswordStore(state).keyFilePath();
    return QStringLiteral("The password key file \"%1\" %2, so these stored passwords can't be read: %3.\n\n"
                          "Until they are entered again in Setup, nothing is signed in or sent with them and "
                          "a login asking for one of them is refused.")
        .arg(QDir::toNativeSeparators(path),
             QFileInfo::exists(path) ? QStringLiteral("can't be read") : QStringLiteral("is missing"),
             locked.join(QStringLiteral(", ")));
}

} // namespace SettingsCheck

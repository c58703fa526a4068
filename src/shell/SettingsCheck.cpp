#include "shell/SettingsCheck.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "net/PasswordStore.h"
#include "shell/SettingsCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsCheck {

namespace {
// The section every start writes (the window's handle) and every first start fills: a file without
// it ended before the program's own sections.
bool holdsTheAlwaysWrittenSections(const IniFile &settings)
{
    for (const QString &section : settings.sections())
        if (section.compare(Keys::Options::Section, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The last good settings file, when there is one that reads as a settings file.
struct LastGood
{
    QByteArray bytes;
    bool usable = false;
};

LastGood readLastGood(const QString &path)
{
    LastGood last;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return last;
    last.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return last;
    const IniFile parsed(path);
    last.usable = parsed.damage().isEmpty() && holdsTheAlwaysWrittenSections(parsed);
    return last;
}

// The keys ("Section\Key") the last good file held that the settings lack.
QStringList lostKeys(const QString &lastGoodFile, const IniFile &settings)
{
    const IniFile last(lastGoodFile);
    QStringList lost;
    for (const QString &section : last.sections())
        for (const QString &key : last.keys(section))
            if (!settings.contains(section, key)) {
                const QString name = section + QLatin1Char('\\') + key;
                if (!lost.contains(name, Qt::CaseInsensitive))
                    lost.append(name);
            }
    return lost;
}

// No settings file, so this run starts as a first one, but a last good one from an earlier run is there:
// it goes aside under a dated name, so that this run's own settings do not replace it as the last good
// one. When it can't be moved, it stays as it is for the whole run.
void keepLastGoodOfMissing(const QString &path, const QDateTime &now, Damage &d)
{
    const QString lastGoodFile = SettingsCopies::lastGoodPath(path);
    if (!QFileInfo::exists(lastGoodFile))
        return;
    d.what = QStringLiteral("is missing");
    d.missing = true;
    const QString aside = SettingsCopies::datedPath(lastGoodFile, now);
    if (QFile::rename(lastGoodFile, aside)) {
        QFile::setPermissions(aside, PrivateFileModes);
        d.lastGood = aside;
    } else {
        d.lastGood = lastGoodFile;
        d.holdLastGood = true;
    }
}

QString listed(const QStringList &names)
{
    constexpr int Shown = 6;
    if (names.size() <= Shown)
        return names.join(QStringLiteral(", "));
    return names.mid(0, Shown).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - Shown);
}
} // namespace

Damage keepDamaged(IniFile &settings, const QDateTime &now)
{
    Damage d;
    const QString path = settings.path();
    SettingsCopies::makePrivate(path);
    // A first start has no file yet; what stands in a file's place is the unwritable-files check's.
    if (!QFileInfo(path).isFile()) {
        if (!QFileInfo::exists(path))
            keepLastGoodOfMissing(path, now, d);
        return d;
    }
    QFile file(path);
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read)
        bytes = file.readAll();
    read = read && file.error() == QFileDevice::NoError;
    file.close();

    const QString lastGoodFile = SettingsCopies::lastGoodPath(path);
    const LastGood last = readLastGood(lastGoodFile);
    const bool cutShort = last.usable && bytes.size() < last.bytes.size() && last.bytes.startsWith(bytes);
    d.what = settings.damage();
    if (cutShort)
        d.what = QStringLiteral("was cut short: it holds only the first %1 of the %2 bytes of the last good settings "
                                "file")
                     .arg(bytes.size())
                     .arg(last.bytes.size());
    else if (d.what.isEmpty() && !holdsTheAlwaysWrittenSections(settings))
        d.what = QStringLiteral("ends before the sections the program always writes ([%1])").arg(Keys::Options::Section);
    else if (d.what.isEmpty() && last.usable)
        if (const QStringList lost = lostKeys(lastGoodFile, settings); !lost.isEmpty())
            d.what = QStringLiteral("lacks what the last good settings file held (%1)").arg(listed(lost));
    if (d.what.isEmpty()) {
        if (read)
            SettingsCopies::writePrivate(lastGoodFile, bytes);
        return d;
    }

    // The last good file stays as it is from here on unless it is put back or put aside below.
    d.holdLastGood = last.usable;
    if (last.usable)
        d.lastGood = lastGoodFile;
    const QString copy = SettingsCopies::datedPath(path + QStringLiteral(".damaged"), now);
    if (!read || !SettingsCopies::writePrivate(copy, bytes)) {
        settings.setAutoSave(false);
        return d;
    }
    d.copy = copy;
    // Nothing in a cut file is newer than the file it was cut from: that one goes back in its place.
    if (cutShort && writeWholeFile(path, last.bytes)) {
        settings.reload();
        d.restored = true;
        d.holdLastGood = false;
        return d;
    }
    if (!settings.damage().isEmpty())
        settings.dropDamagedLines();
    // Put aside, so that this run's own last good file does not replace the one the report names.
    if (last.usable) {
        const QString aside = SettingsCopies::datedPath(lastGoodFile, now);
        if (QFile::rename(lastGoodFile, aside)) {
            d.lastGood = aside;
            d.holdLastGood = false;
        }
    }
    return d;
}

bool keepLastGoodAtEnd(const IniFile &settings, const Damage &damage)
{
    if (damage.holdLastGood || !QFileInfo(settings.path()).isFile())
        return false;
    const IniFile onDisk(settings.path());
    QFile file(settings.path());
    if (!onDisk.damage().isEmpty() || !holdsTheAlwaysWrittenSections(onDisk) || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return file.error() == QFileDevice::NoError
           && SettingsCopies::writePrivate(SettingsCopies::lastGoodPath(settings.path()), bytes);
}

QString damageLogLine(const Damage &damage)
{
    if (damage.what.isEmpty())
        return {};
    if (damage.missing)
        return (damage.holdLastGood ? QStringLiteral("Settings File Missing - Last Good Kept: ")
                                    : QStringLiteral("Settings File Missing - Last Good Put Aside: "))
               + damage.lastGood;
    QString line = QStringLiteral("Settings File Damaged - It %1, Copy: %2")
                       .arg(damage.what, damage.copy.isEmpty() ? QStringLiteral("Not Made") : damage.copy);
    if (damage.restored)
        line += QStringLiteral(", Put Back: ") + damage.lastGood;
    else if (!damage.lastGood.isEmpty())
        line += QStringLiteral(", Last Good: ") + damage.lastGood;
    return line;
}

QString damageMessage(const QString &settingsFile, const Damage &damage)
{
    if (damage.what.isEmpty())
        return {};
    const QString file = QDir::toNativeSeparators(settingsFile);
    if (damage.missing)
        return QStringLiteral("The settings file \"%1\" is missing, so Quillon starts as it does the first time.\n\n"
                              "The last good settings file is kept as \"%2\", where this run's settings do not "
                              "replace it: to put it back, close the program and copy it over \"%1\".")
            .arg(file, QDir::toNativeSeparators(damage.lastGood));
    QString text = QStringLiteral("The settings file \"%1\" is damaged: it %2. ").arg(file, damage.what);
    if (damage.restored)
        text += QStringLiteral("The last good settings file \"%1\" was put back in its place.\n\n")
                    .arg(QDir::toNativeSeparators(damage.lastGood));
    else
        text += QStringLiteral("What could be read of it was loaded; settings that were in the damaged or missing "
                               "part are back at their defaults.\n\n");
    if (!damage.copy.isEmpty())
        text += QStringLiteral("The damaged file was copied unchanged to \"%1\".").arg(QDir::toNativeSeparators(damage.copy));
    else
        text += QStringLiteral("The damaged file could not be copied aside, so changes to the settings will not be "
                               "saved in this run and the file is left as it is.");
    if (!damage.restored && !damage.lastGood.isEmpty())
        text += QStringLiteral("\n\nThe last good settings file is kept as \"%1\": to put it back, close the program "
                               "and copy it over \"%2\".")
                    .arg(QDir::toNativeSeparators(damage.lastGood), file);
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

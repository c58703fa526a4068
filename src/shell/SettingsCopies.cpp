#include "shell/SettingsCopies.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SecretCache.h"
#include "common/Setting.h"
#include "common/Win1252.h"
#include "dialup/DialingMacro.h"
#include "net/PasswordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsCopies {

namespace {
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QByteArray readAllOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The password that a copy's secret value stands for, as the settings read it; nothing when it can't
// be read.
std::optional<QString> plainOfCopy(const AppState &state, const QString &stored)
{
    return PasswordStore(state).readStored(stored);
}

// What a copy's secret line holds once the keyring holds the settings' password for that key: the
// settings' reference when the copy held the same password, else nothing. No change (nothing
// returned) while the keyring does not hold the settings' value.
std::optional<QString> replacementFor(const AppState &state, const QString &section, const QString &key,
                                      const QString &stored)
{
    if (stored.isEmpty() || PasswordStore::isReference(stored))
        return std::nullopt;
    const QString live = Setting<Secret>(section, key, {}).get(state.settings).stored;
    if (!PasswordStore::isReference(live))
        return std::nullopt;
    const QString *held = state.secrets.find(live);
    if (!held)
        return std::nullopt;
    const std::optional<QString> plain = plainOfCopy(state, stored);
    return plain && *plain == *held ? live : QString();
}

// One copy's bytes with its moved passwords taken out; the same bytes when none moved.
QByteArray withoutMovedSecrets(const AppState &state, const QString &path, const QByteArray &bytes)
{
    const IniFile parsed(path);
    const QList<Setting<Secret>> secretKeys = PasswordStore::secretKeys(parsed);
    const auto isSecret = [&secretKeys](const QString &section, const QString &key) {
        for (const Setting<Secret> &k : secretKeys)
            if (sameName(k.section(), section) && sameName(k.key(), key))
                return true;
        return false;
    };
    // Lines as the settings file reads them (CR alone ends them in a file without any LF); every line
    // keeps its own end, so that only a password line changes.
    const char end = !bytes.contains('\n') && bytes.contains('\r') ? '\r' : '\n';
    QByteArray out;
    out.reserve(bytes.size());
    QString section;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype to = bytes.indexOf(end, from);
        to = to < 0 ? bytes.size() : to + 1;
        const QByteArray raw = bytes.mid(from, to - from);
        from = to;
        QByteArray body = raw;
        QByteArray lineEnd;
        while (!body.isEmpty() && (body.endsWith('\n') || body.endsWith('\r'))) {
            lineEnd.prepend(body.back());
            body.chop(1);
        }
        const QString text = Win1252::toUnicode(body);
        const QString t = text.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const int close = t.indexOf(QLatin1Char(']'));
            section = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        } else if (const int eq = text.indexOf(QLatin1Char('=')); eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            const QString key = text.left(eq).trimmed();
            if (isSecret(section, key)) {
                if (const auto replacement = replacementFor(state, section, key, text.mid(eq + 1).trimmed())) {
                    out += Win1252::fromUnicode(text.left(eq) + QLatin1Char('=') + *replacement) + lineEnd;
                    continue;
                }
            }
        }
        out += raw;
    }
    return out;
}

QString settingsFileOf(const AppState &state)
{
    return state.paths.settingsFile;
}
} // namespace

QString lastGoodPath(const QString &settingsFile)
{
    return settingsFile + QStringLiteral(".lastgood");
}

QString datedPath(const QString &base, const QDateTime &now)
{
    const QString dated = base + QLatin1Char('-') + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dated;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dated + QLatin1Char('-') + QString::number(n);
    return path;
}

bool writePrivate(const QString &path, const QByteArray &bytes)
{
    // Never under its own name while it is written: a run killed in the middle leaves the older copy, or
    // none, and at most a temporary file that the next start clears away; 0600 before the first byte.
    return writeWholeFile(path, bytes);
}

QStringList copies(const QString &settingsFile)
{
    const QFileInfo settings(settingsFile);
    const QDir dir = settings.absoluteDir();
    QStringList out;
    for (const QString &name : dir.entryList({settings.fileName() + QStringLiteral(".*")},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

void makePrivate(const QString &settingsFile)
{
    for (const QString &copy : copies(settingsFile))
        if (QFile::permissions(copy) != kOwnerOnly)
            QFile::setPermissions(copy, kOwnerOnly);
}

QStringList clearMovedSecrets(const AppState &state)
{
    QStringList rewritten;
    for (const QString &copy : copies(settingsFileOf(state))) {
        const QByteArray bytes = readAllOf(copy);
        const QByteArray cleared = withoutMovedSecrets(state, copy, bytes);
        if (cleared != bytes && writePrivate(copy, cleared))
            rewritten.append(copy);
    }
    return rewritten;
}

bool keyFileNeeded(const AppState &state)
{
    // Read as the files are on disk, whatever this run holds in memory; anything in the protected form
    // counts, in any line.
    const QByteArray prefix = PasswordStore::protectedPrefix().toLatin1();
    for (const QString &file : QStringList{settingsFileOf(state)} + copies(settingsFileOf(state)))
        if (readAllOf(file).contains(prefix))
            return true;
    return ConnectMacro::isSealed(state.paths.data(ConnectMacro::fileName()));
}

bool dropKeyFileWhenUnneeded(const AppState &state)
{
    const QString keyFile = PasswordStore(state).keyFilePath();
    if (!QFileInfo::exists(keyFile) || keyFileNeeded(state) || !QFile::remove(keyFile))
        return false;
    state.log(QStringLiteral("Password Key File Removed, No Password Needs It - ") + keyFile);
    return true;
}

} // namespace SettingsCopies

#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

class IniFile;
struct AppState;

// What is wrong with the settings as the program starts, found before anything writes them and told
// once, when the window is up: a settings file that does not read as one (kept unchanged as a dated
// copy beside it), and stored passwords that can't be read because their key file is missing or
// damaged.
namespace SettingsCheck {

struct Damage
{
    QString what; // IniFile::damage(): "" when the file reads as a settings file
    QString copy; // where the damaged file was copied; "" when it could not be
};

// Copies a damaged settings file aside ("<file>.damaged-yyyyMMdd-HHmmss") and writes it again without
// its damaged lines; when the copy fails, changes are kept in memory only, so that the file stays as it is.
Damage keepDamaged(IniFile &settings, const QDateTime &now);

// The log line and the message for a damaged file; empty when it is whole.
QString damageLogLine(const Damage &damage);
QString damageMessage(const QString &settingsFile, const Damage &damage);

// The stored passwords (in the words of the settings: "Users\bob") that are protected with the
// password key file while that file is missing or can't be read.
QStringList lockedSecrets(const AppState &state);
QString keyFileLogLine(const AppState &state, const QStringList &locked);
QString keyFileMessage(const AppState &state, const QStringList &locked);

} // namespace SettingsCheck

#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

class IniFile;
struct AppState;

// What is wrong with the settings as the program starts, found before anything writes them and told
// once, when the window is up: a settings file that does not read as one, that was cut short or that
// lost what the last good one held (kept unchanged as a dated copy beside it), and stored passwords
// that can't be read because their key file is missing or damaged.
namespace SettingsCheck {

struct Damage
{
    QString what;     // how the file fails ("it ..."): "" when it is good
    QString copy;     // where the file as found was copied; "" when it could not be
    QString lastGood; // the last good settings file: the one put back, or where it is kept to be put back
    bool restored = false;    // the last good settings file was put back in the file's place
    bool holdLastGood = false; // the last good file must stay as it is in this run (the report names it)
    bool missing = false;      // there was no settings file, but a last good one (put aside: lastGood)
};

// The start's check, before anything writes the settings. A good file is kept as the last good one
// (SettingsCopies::lastGoodPath). A file that fails is copied aside unchanged
// ("<file>.damaged-yyyyMMdd-HHmmss"); it fails when it
//  - does not read as a settings file (IniFile::damage()): it is written again without its damaged lines;
//  - is the beginning of the last good one, cut short: the last good one is put back in its place;
//  - ends before the sections every start writes ([Options]), or lacks keys the last good one held: it
//    stays as it is.
// Where the last good one is not put back, it is put aside under a dated name that the report gives,
// so that the user can put it back; so it is when the settings file is missing (the run is a first one,
// and its own settings would otherwise replace the last good one at its end). When the copy fails,
// changes are kept in memory only, so that the file stays as it is.
Damage keepDamaged(IniFile &settings, const QDateTime &now);
// At the end of a run: the settings file as the run leaves it becomes the last good one, when it reads
// as a settings file and the start's check does not hold the last good one.
bool keepLastGoodAtEnd(const IniFile &settings, const Damage &damage);

// The log line and the message for a damaged file; empty when it is whole.
QString damageLogLine(const Damage &damage);
QString damageMessage(const QString &settingsFile, const Damage &damage);

// The stored passwords (in the words of the settings: "Users\bob") that are protected with the
// password key file while that file is missing or can't be read.
QStringList lockedSecrets(const AppState &state);
QString keyFileLogLine(const AppState &state, const QStringList &locked);
QString keyFileMessage(const AppState &state, const QStringList &locked);

} // namespace SettingsCheck

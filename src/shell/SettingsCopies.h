#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

struct AppState;

// The copies of the settings file the program keeps beside it: the dated copy of a file that a start
// found damaged or cut ("<file>.damaged-yyyyMMdd-HHmmss"), the last good settings file
// ("<file>.lastgood", written when a start found the file good and when a run ends) and a last good
// one put aside when a start found the file damaged ("<file>.lastgood-yyyyMMdd-HHmmss").
//
// They are the user's alone (0600). Once the desktop's keyring holds a password, no copy holds it: a
// copy that held the same password keeps the settings' reference to the keyring's entry instead (so
// that putting the copy back keeps it), one that held another password keeps nothing. The password
// key file goes once no settings file nor copy holds anything protected with it and no sealed dialing
// macro needs it.
namespace SettingsCopies {

QString lastGoodPath(const QString &settingsFile);
// base + "-yyyyMMdd-HHmmss", with "-2", "-3" ... after it when that name is taken.
QString datedPath(const QString &base, const QDateTime &now);
// Writes bytes as a file only the user can read, whole or not at all (written beside it and renamed, so
// that no half-written copy ever stands under its name); false when it could not be.
bool writePrivate(const QString &path, const QByteArray &bytes);

// The copies there are now (and the leftovers of interrupted saves of the settings file): every
// "<file>.*" beside it.
QStringList copies(const QString &settingsFile);
// Makes every copy the user's alone (copies of earlier versions were readable by others).
void makePrivate(const QString &settingsFile);

// Takes out of the copies every password that the keyring holds for the settings now; returns the
// copies that were rewritten. Only their password lines change.
QStringList clearMovedSecrets(const AppState &state);
// Whether anything still needs the password key file: a value protected with it in the settings
// file or a copy, or a sealed dialing macro.
bool keyFileNeeded(const AppState &state);
// Removes the password key file when nothing needs it; true when it was removed (and logged).
bool dropKeyFileWhenUnneeded(const AppState &state);

} // namespace SettingsCopies

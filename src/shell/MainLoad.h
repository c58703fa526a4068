#pragma once
#include <QString>

class AppCore;
class IniFile;

// The steps of the main window's load that need no window, each as the load takes it. A step whose
// setting does not convert is skipped.
namespace MainLoad {

// The current member (Options\LastUser). True when the member's LogIn value asks for the login
// dialog before anything else.
bool loadUser(AppCore &core);

// Debug mode (Debug\NonSession): on, the "Debug" folder is made; off, the member cookie jar is
// deleted so that every normal run starts without stored sessions. Returns DebugMode.
bool loadDebugMode(AppCore &core);

// Options\Refresh gets "60" when it is empty.
void defaultRefresh(AppCore &core);

// The refresh button's tip by Options\ManualOption and Options\AutoUpdateOpt; current when neither
// names one.
QString refreshButtonTip(const IniFile &settings, const QString &current);
// The clock button's tip by Options\TimeSync.
QString clockButtonTip(const IniFile &settings);

// Opens "OperationLog.txt" for the run (a long one is first cut to its last lines).
bool openOperationLog(AppCore &core);
// Makes the folder "Saved Items" when it is missing.
void ensureSavedItems(AppCore &core);

// Removes the temporary copies that saves interrupted in an earlier run left beside the program's own
// files (item file and its backup, settings, cookie jar, operation log, saved pages, debug pages) and
// logs each; returns the paths removed. Nothing else is touched.
QStringList clearInterruptedSaves(AppCore &core);

// The files the run writes that can't be written now (the operation log, the item history, the
// settings, the item list), each as "<path> (<what it is>)"; "" when all can. The check leaves every
// file as it was.
QStringList unwritableFiles(AppCore &core);
// The message that names the files of unwritableFiles.
QString unwritableFilesMessage(const QStringList &files);

// Locale values, the site's values (currency, day word, button tips) and the clock format.
void loadLocale(AppCore &core);
void loadClockFormat(AppCore &core);

// The first start line of the run: "Program Started - <version> - Rev: <rev> - <system> - <zone>".
QString startLine(const QString &osName, const QString &zoneName);

} // namespace MainLoad

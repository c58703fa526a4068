/*
 * Holds the start-up steps of the main window's load, each working through AppCore. These are:
 * reading the last user and debug mode, defaulting the refresh, opening the operation log,
 * clearing files left by interrupted saves, and listing the files that can't be written. The same
 * place also gives the toolbar tips, loads the locale and clock format, and makes the log's start
 * line. The helpers in the anonymous namespace judge writability without changing any file's
 * content.
 */
#include "shell/MainLoad.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/LocaleValues.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "core/ItemList.h"
#include "core/SavedItemPage.h"
#include "net/CookieJar.h"
#include "net/SiteTable.h"
#include "shell/AppCore.h"
#include "shell/ClockFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace {
// Every save makes a new file in the file's folder first: that is tried (and undone) here.
bool folderTakesFiles(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.quillon-write-check-XXXXXX"));
    // QTemporaryFile swaps XXXXXX for a unique suffix and removes the probe when it goes out of
    // scope, so no existing file is touched.
    return probe.open();
}

// A file replaced whole on each save.
bool replaceable(const QString &path)
{
    const QFileInfo info(path);
    // A folder standing at the file's path counts as not replaceable, even when its parent folder
    // takes files.
    return !info.isDir() && folderTakesFiles(info.absolutePath());
}

// A file appended to: opened for appending when it is there (nothing is written), else made anew.
bool appendable(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    if (info.exists()) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    // A missing file is judged by whether its folder takes a new file.
    return folderTakesFiles(info.absolutePath());
}
} // namespace

namespace MainLoad {

bool loadUser(AppCore &core)
{
    AppState &state = core.state();
    state.UserID = Keys::Options::LastUser.get(core.settings());
    // UserID is set either way. The user counts as logged in only when its LogIn entry's text is
    // exactly "1"; with no last user, the result is false.
    return !state.UserID.isEmpty() && Keys::LogIn[state.UserID].text(core.settings()) == QLatin1String("1");
}

bool loadDebugMode(AppCore &core)
{
    AppState &state = core.state();
    // With NonSession set, the Debug folder is made and DebugMode is turned on. Otherwise the
    // cookie jar is cleared, and DebugMode keeps whatever value it had.
    if (Keys::Debug::NonSession.get(core.settings())) {
        makePrivateFolder(core.paths().data(QStringLiteral("Debug")));
        state.DebugMode = true;
    } else {
        core.jar().clear();
    }
    return state.DebugMode;
}

void defaultRefresh(AppCore &core)
{
    const Setting<qint64> &refresh = Keys::Options::Refresh;
    // A stored but empty text counts as unset, so both a missing key and an empty "Refresh=" get
    // RefreshAtStartUp.
    if (!refresh.isStored(core.settings()) || refresh.text(core.settings()).isEmpty())
        refresh.set(core.settings(), Keys::Options::RefreshAtStartUp);
}

QString refreshButtonTip(const IniFile &settings, const QString &current)
{
    // ManualOption "0" gives the all-items tip whatever AutoUpdateOpt says. An AutoUpdateOpt other
    // than 0, 1 or 2 leaves the current tip unchanged.
    if (Keys::Options::ManualOption.text(settings) == QLatin1String("0"))
        return QStringLiteral("Update All Auction Items");
    const QString opt = Keys::Options::AutoUpdateOpt.text(settings);
    if (opt == QLatin1String("0"))
        return QStringLiteral("Update All Auction Items");
    if (opt == QLatin1String("1"))
        return QStringLiteral("Update All Current Category Items");
    if (opt == QLatin1String("2"))
        return QStringLiteral("Update Selected Auction Item");
    return current;
}

QString clockButtonTip(const IniFile &settings)
{
    // Any TimeSync text other than "0", a missing one included, gives the second tip.
    return Keys::Options::TimeSync.text(settings) == QLatin1String("0")
               ? QStringLiteral("Synchronize Clock to NIST")
               : QStringLiteral("Synchronize Clock to eBay");
}

bool openOperationLog(AppCore &core)
{
    return core.opLog().open(core.paths().data(QStringLiteral("OperationLog.txt")));
}

void ensureSavedItems(AppCore &core)
{
    makePrivateFolder(core.paths().data(QStringLiteral("Saved Items")));
}

QStringList clearInterruptedSaves(AppCore &core)
{
    const Paths &p = core.paths();
    // Only bare file names are matched, each within its own folder. Every matcher is passed to
    // removeInterruptedSaves, and the paths it returns are gathered in removed.
    const QString itemFile = QFileInfo(core.items().itemFilePath()).fileName();
    const QString settingsFile = QFileInfo(p.settingsFile).fileName();
    const QFileInfo backup(core.items().backupFilePath());
    const auto named = [](const QStringList &names) {
        return [names](const QString &name) { return names.contains(name); };
    };
    // Saved item pages are digits, then optional letters, then .html, such as "12345a.html".
    static const QRegularExpression savedPage(QStringLiteral("^\\d+[A-Za-z]*\\.html$"));
    const QString damagedCopy = itemFile + QStringLiteral(".damaged-");
    // The settings file and the copies kept beside it (SettingsCopies), which are replaced whole too.
    const auto settingsOrCopy = [&settingsFile](const QString &name) {
        return name == settingsFile || name == settingsFile + QStringLiteral(".lastgood")
               || name.startsWith(settingsFile + QStringLiteral(".lastgood-"))
               || name.startsWith(settingsFile + QStringLiteral(".damaged-"));
    };

    QStringList removed;
    removed += removeInterruptedSaves(p.dataDir, [&](const QString &name) {
        return name == itemFile || name == QLatin1String("OperationLog.txt") || settingsOrCopy(name)
               || name.startsWith(damagedCopy) || name == QLatin1String("POPList.txt")
               || name == QLatin1String("RemoteTaken.txt") || name.startsWith(QLatin1String("POPList.txt.damaged-"));
    });
    // The settings folder is swept on its own only when it differs from the data folder, so no
    // folder is swept twice.
    if (QFileInfo(p.settingsFile).absolutePath() != QFileInfo(p.dataDir).absoluteFilePath())
        removed += removeInterruptedSaves(QFileInfo(p.settingsFile).absolutePath(), settingsOrCopy);
    removed += removeInterruptedSaves(p.systemDir, named({QStringLiteral("ql2upsc.dat")}));
    removed += removeInterruptedSaves(backup.absolutePath(), named({backup.fileName()}));
    removed += removeInterruptedSaves(p.data(SavedItemsFolder),
                                      [](const QString &name) { return savedPage.match(name).hasMatch(); });
    removed += removeInterruptedSaves(p.data(QStringLiteral("Debug")),
                                      [](const QString &name) { return name.endsWith(QLatin1String(".txt")); });
    // Each removed path gets a log line of its own.
    for (const QString &path : removed)
        core.state().log(QStringLiteral("Left From an Interrupted Save, Removed - ") + path);
    return removed;
}

QStringList unwritableFiles(AppCore &core)
{
    const Paths &p = core.paths();
    QStringList out;
    // The operation log is judged by whether it is open now, so openOperationLog has to run before
    // this. The other three files are probed instead.
    if (!core.opLog().isOpen())
        out << p.data(QStringLiteral("OperationLog.txt")) + QStringLiteral(" (the operation log)");
    if (!appendable(p.data(QStringLiteral("ItemHistory.txt"))))
        out << p.data(QStringLiteral("ItemHistory.txt")) + QStringLiteral(" (the item history)");
    if (!replaceable(p.settingsFile))
        out << p.settingsFile + QStringLiteral(" (the settings)");
    if (!replaceable(core.items().itemFilePath()))
        out << core.items().itemFilePath() + QStringLiteral(" (the item list)");
    return out;
}

QString unwritableFilesMessage(const QStringList &files)
{
    return QStringLiteral("These files can't be written, so what would go into them is lost while this "
                          "lasts:\n\n")
           + files.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nQuillon runs on and leaves them as they are. Check that their folder can be "
                            "written and that no folder stands where a file should be.");
}

void loadLocale(AppCore &core)
{
    loadLocaleValues(core.state());
    loadSiteValues(core.state());
}

void loadClockFormat(AppCore &core)
{
    // read gives an empty optional when no format index is stored, and the clock format is then
    // left as it is.
    const auto index = Keys::Locale::TimeFormat.read(core.settings());
    if (index)
        ClockFormat::optTimeFormat_Click(core.state(), core.shell(), int(*index));
}

QString startLine(const QString &osName, const QString &zoneName)
{
    // For example, with osName "Linux" and zoneName "UTC", the line ends in " - Linux - UTC".
    // itemEntries finds the start of each run by this line's "Program Started" text.
    return QStringLiteral("Program Started - ") + Product::Version + QStringLiteral(" - Rev: ") + Product::Revision
           + QStringLiteral(" - ") + osName + QStringLiteral(" - ") + zoneName;
}

} // namespace MainLoad

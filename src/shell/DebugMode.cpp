/*
 * Gives the debug folder and cookie jar paths, turns debug mode on or off, clears its files, and
 * checks the service prompt's answer. Both enter and exit store Debug\NonSession as false, so the
 * two differ only in the run's DebugMode flag.
 */
#include "shell/DebugMode.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"

#include <QDir>
#include <QFile>

namespace DebugMode {

QString folder(const AppState &state)
{
    return state.paths.data(QStringLiteral("Debug"));
}

QString cookieJarFile(const AppState &state)
{
    return state.paths.system(QStringLiteral("ql2upsc.dat"));
}

void enter(AppState &state)
{
    Keys::Debug::NonSession.set(state.settings, false);
    // The folder is made before the flag is set, so that dumps made while debug mode is on have
    // somewhere to go.
    makePrivateFolder(folder(state));
    state.DebugMode = true;
}

void exit(AppState &state)
{
    state.DebugMode = false;
    Keys::Debug::NonSession.set(state.settings, false);
}

void clearLogs(AppState &state)
{
    QDir dir(folder(state));
    // Hidden files go too; subfolders are kept, since only files are listed.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

void clearCookies(AppState &state)
{
    QFile::remove(cookieJarFile(state));
}

ServiceCode serviceCode(const IniFile &settings, const QString &answer)
{
    // Every value is upper-cased, so the match ignores case, and a code left empty never matches.
    // The debug code must match the whole answer, while the update codes need only begin it. For
    // example, debug code "ab" with a version ending in "12" accepts "AB12" only.
    const QString typed = answer.toUpper();
    const QString debugCode = Keys::Options::ServiceDebugCode.get(settings).toUpper();
    const QString direct = Keys::Options::ServiceDirectUpdateCode.get(settings).toUpper();
    const QString information = Keys::Options::ServiceInformationUpdateCode.get(settings).toUpper();
    if (!debugCode.isEmpty() && typed == debugCode + Product::Version.right(2))
        return ServiceCode::Debug;
    if (!direct.isEmpty() && typed.startsWith(direct))
        return ServiceCode::DirectUpdate;
    if (!information.isEmpty() && typed.startsWith(information))
        return ServiceCode::InformationUpdate;
    return ServiceCode::None;
}

} // namespace DebugMode

/*
 * Builds a debug dump's file name from its tag, adding the program clock's local time of day when
 * incremental naming is on, and writes the text there through the private text writer.
 */
#include "common/DebugDump.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"

#include <QDateTime>
#include <QDir>

QString debugPagePath(const AppState &state, const QString &DumpTag)
{
    QString name = DumpTag;
    if (Keys::Debug::IFN.get(state.settings)) {
        name += state.now().toLocalTime().toString(QStringLiteral("HHmmss"));
    }
    return state.paths.data(QStringLiteral("Debug/") + name + QStringLiteral(".txt"));
}

void Save_Debug_Page(const AppState &state, const QString &DumpText, const QString &DumpTag)
{
    const QString path = debugPagePath(state, DumpTag);
    if (path.isEmpty() || !QDir(state.paths.data(QStringLiteral("Debug"))).exists())
        return;
    writeTextFile(path, DumpText);
}

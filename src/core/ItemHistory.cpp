/*
 * Writes the item history. path() places the file in the data folder, and line() formats one entry
 * with the system's short date. append() encodes all lines as Windows-1252 with CR LF and opens
 * the file in append mode for each call.
 */
#include "core/ItemHistory.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/Paths.h"
#include "common/Win1252.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

namespace ItemHistory {

QString path(const AppState &state)
{
    return state.paths.data(QStringLiteral("ItemHistory.txt"));
}

QDate today(const AppState &state)
{
    return state.now().toLocalTime().date();
}

QString line(const QDate &date, const QString &action, const QString &itemNumber, const QString &title)
{
    return QLocale::system().toString(date, QLocale::ShortFormat) + QLatin1String(" - ") + action
           + QLatin1String(" - ") + itemNumber + QLatin1String(" - ") + title;
}

bool append(const AppState &state, const QStringList &lines)
{
    // With nothing to write the call succeeds without opening the file, so a missing file is not
    // created.
    if (lines.isEmpty())
        return true;
    const QString file = path(state);
    // An empty path counts as a failure.
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, PrivateFileModes))
        return false;
    QByteArray bytes;
    // All lines are joined into one buffer and written with a single write call.
    for (const QString &l : lines)
        bytes += Win1252::fromUnicode(l) + "\r\n";
    // A short write or a failed flush makes the call return false.
    return f.write(bytes) == bytes.size() && f.flush();
}

bool append(const AppState &state, const QString &action, const QString &itemNumber, const QString &title)
{
    return append(state, QStringList{line(today(state), action, itemNumber, title)});
}

} // namespace ItemHistory

#include "core/SavedItemPage.h"

#include "common/AppState.h"
#include "common/Paths.h"
#include "common/Win1252.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

bool saveItemPage(const AppState &state, const QString &itemNumber, const QString &pageHtml)
{
    if (!state.paths || pageHtml.isEmpty() || itemNumber.isEmpty()
        || !std::all_of(itemNumber.begin(), itemNumber.end(),
                        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return false;
    const QString folder = state.paths->data(QStringLiteral("Saved Items"));
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile f(folder + QLatin1Char('/') + itemNumber + QLatin1String(".html"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(Win1252::fromUnicode(pageHtml) + "\r\n");
    return f.commit();
}

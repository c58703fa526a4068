#include "core/SavedItemPage.h"

#include "common/AppState.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/TextFile.h"

#include <QDir>

bool saveItemPage(const AppState &state, const QString &itemNumber, const QString &pageHtml)
{
    if (!state.paths || pageHtml.isEmpty() || !isItemNumber(itemNumber))
        return false;
    const QString folder = state.paths->data(QStringLiteral("Saved Items"));
    if (!QDir().mkpath(folder))
        return false;
    return writeTextFile(folder + QLatin1Char('/') + itemNumber + QLatin1String(".html"), pageHtml);
}

#include "core/SavedItemPage.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"

#include <QDir>

QString savedPagePath(const AppState &state, const QString &itemNumber, const QString &suffix)
{
    if (!isItemNumber(itemNumber))
        return {};
    return state.paths.data(SavedItemsFolder) + QLatin1Char('/') + itemNumber + suffix + QLatin1String(".html");
}

bool saveItemPage(const AppState &state, const QString &itemNumber, const QString &pageHtml)
{
    const QString path = savedPagePath(state, itemNumber);
    if (path.isEmpty() || pageHtml.isEmpty() || !makePrivateFolder(state.paths.data(SavedItemsFolder)))
        return false;
    return writeTextFile(path, pageHtml);
}

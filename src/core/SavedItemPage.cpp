/*
 * Builds the path of a kept item page and writes the page there away from the main thread.
 */
#include "core/SavedItemPage.h"

#include "common/AppState.h"
#include "common/Aside.h"
#include "common/FileWrite.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"

#include <QDir>

QString savedPagePath(const AppState &state, const QString &itemNumber, const QString &suffix)
{
    // Only a number that passes isItemNumber names a file; anything else yields "", and callers
    // then write nothing.
    if (!isItemNumber(itemNumber))
        return {};
    return state.paths.data(SavedItemsFolder) + QLatin1Char('/') + itemNumber + suffix + QLatin1String(".html");
}

QCoro::Task<bool> saveItemPage(const AppState &state, QString itemNumber, QString pageHtml,
                               std::shared_ptr<CommitGate> gate)
{
    const QString path = savedPagePath(state, itemNumber);
    if (path.isEmpty() || pageHtml.isEmpty())
        co_return false;
    // The lambda owns copies of the folder, path, page and gate, so the aside thread uses nothing
    // of state or of the caller. The folder is made first, and a failure there skips the write.
    std::function<bool()> work = [folder = state.paths.data(SavedItemsFolder), path, page = std::move(pageHtml),
                                  gate = std::move(gate)] {
        return makePrivateFolder(folder) && writeTextFile(path, page, gate.get());
    };
    co_return co_await runAside(std::move(work));
}

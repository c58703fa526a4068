/*
 * Supplies the uninstall question and closing note as fixed texts, and carries out the removal:
 * the item file only when keepItems is false, then the autostart entry.
 */
#include "shell/Uninstall.h"

#include "common/AppState.h"
#include "common/Paths.h"
#include "shell/AutoRun.h"

#include <QFile>

namespace Uninstall {

QString question()
{
    return QStringLiteral("Do you want to keep your auction item list (\"Auction Items.dat\") on this computer?\n\n"
                          "Yes: keep the item list.\nNo: delete the item list.\nCancel: do not uninstall.");
}

QString packageNote()
{
    return QStringLiteral("Quillon no longer starts with your desktop session. To remove the program itself, "
                          "use your package manager, for example:\n\n    sudo apt remove quillon");
}

void removeTraces(AppState &state, AutoRun &autoRun, bool keepItems)
{
    // The deletion is logged only when QFile::remove succeeds, so a missing file logs nothing,
    // while the autostart line below is logged whatever remove() does.
    if (!keepItems && QFile::remove(state.paths.data(QStringLiteral("Auction Items.dat"))))
        state.log(QStringLiteral("Uninstall - Item List Deleted"));
    autoRun.remove();
    state.log(QStringLiteral("Uninstall - Autostart Entry Removed"));
}

} // namespace Uninstall

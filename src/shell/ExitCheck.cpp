/*
 * Decides whether ending the run asks first. shouldAsk checks the BidsPendWarning setting, then
 * mayAsk, and only then scans the list, so the scan is skipped when the question could not be
 * asked anyway.
 */
#include "shell/ExitCheck.h"

#include "common/AppState.h"
#include "common/SettingKeys.h"
#include "core/AuctionItem.h"
#include "core/ItemList.h"
#include "shell/ShellState.h"

namespace ExitCheck {

bool isPendingSnipe(const AuctionItem &item)
{
    // A blank or whitespace-only bid, or a lead time under one second (0 or negative), is no
    // snipe, whatever its status.
    if (item.MyBid.trimmed().isEmpty() || item.BidSecs < 1)
        return false;
    const QString &s = item.BidStatus;
    return s == SnipeStatus::None || s == SnipeStatus::BidPending || s == SnipeStatus::ValidatingBid
           || s == SnipeStatus::BidValidated || s == SnipeStatus::PlacingBid;
}

bool hasPendingSnipe(const ItemList &items)
{
    // Items are indexed from 1 to ItemCount inclusive, and an empty list gives false.
    for (int i = 1; i <= items.ItemCount(); ++i)
        if (isPendingSnipe(items[i]))
            return true;
    return false;
}

bool mayAsk(const ShellState &shell)
{
    return !shell.SkipExitCheck && !shell.ShutdownInProgress;
}

bool shouldAsk(const AppState &state, const ShellState &shell, const ItemList &items)
{
    if (!Keys::Options::BidsPendWarning.get(state.settings) || !mayAsk(shell))
        return false;
    return hasPendingSnipe(items);
}

} // namespace ExitCheck

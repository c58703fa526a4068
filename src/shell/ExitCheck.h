#pragma once
#include <QString>

struct AppState;
struct AuctionItem;
struct ShellState;
class ItemList;

// The question before the program ends while snipes are still to be placed (Options\BidsPendWarning).
namespace ExitCheck {

inline const QString Title = QStringLiteral("Quillon II Warning!");
inline const QString Text = QStringLiteral(
    "You have pending bid(s), if you exit the program now, these bids will not be placed. Do you still wish to exit?");

// A snipe that is set up and not yet placed: a maximum bid, a lead time, and a status before
// "Bid Placed" (none yet, pending, validating, validated or being placed). Every one of them is lost
// when the program ends now.
bool isPendingSnipe(const AuctionItem &item);
bool hasPendingSnipe(const ItemList &items);

// Ask before ending: the warning is on, the program is not ending the run itself, and a snipe is pending.
bool shouldAsk(const AppState &state, const ShellState &shell, const ItemList &items);

} // namespace ExitCheck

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

// The item list still unsaved when the run ends (a full disk, say): the exit saves it once more; when
// that fails too, an exit the user asked for shows UnsavedText with the cause and the buttons
// RetryButton and ExitAnywayButton, and every exit that goes without the changes logs UnsavedLog and
// ends with UnsavedExitStatus.
inline const QString UnsavedText = QStringLiteral(
    "The item list could not be saved: %1\n\nIf you exit now, the changes made since it was last saved will be lost.");
inline const QString RetryButton = QStringLiteral("Retry");
inline const QString ExitAnywayButton = QStringLiteral("Exit Anyway");
inline const QString UnsavedLog = QStringLiteral("Item File Not Saved At Exit - Changes Since The Last Save Lost - ");
constexpr int UnsavedExitStatus = 1;
// An exit that drops work the program had taken (an item handed over, a remote reply: TakenWork) logs
// each and ends with this status too.
constexpr int DroppedWorkExitStatus = UnsavedExitStatus;

// Whether the exit may ask the user: not when the program ends the run itself.
bool mayAsk(const ShellState &shell);

// A snipe that is set up and not yet placed: a maximum bid, a lead time, and a status before
// "Bid Placed" (none yet, pending, validating, validated or being placed). Every one of them is lost
// when the program ends now.
bool isPendingSnipe(const AuctionItem &item);
bool hasPendingSnipe(const ItemList &items);

// Ask before ending: the warning is on, the program is not ending the run itself, and a snipe is pending.
bool shouldAsk(const AppState &state, const ShellState &shell, const ItemList &items);

} // namespace ExitCheck

#pragma once
#include <QString>

struct AppState;
struct ShellState;

// What opening the Setup dialog stores by itself. The dialog shows every stored value in its control;
// where a control then shows something other than the store holds (a missing key with a default of its
// own, a box ticked where it was designed clear), its handler stores the value shown, as if the user had
// set it. Qt's controls raise no user signal when the program fills them, so these writes are made
// here, once, before the dialog fills its controls without running any handler:
//  - the connection type (default 0) is stored again;
//  - the chosen site (default 0) is stored again with its whole row of section Locale;
//  - every check box that shows ticked stores "1": a missing Options\BidsPendWarning (shown ticked)
//    becomes "1", Options\AutoAdd "True" becomes "1" (and auto-add is on, ShellState::AutoAddOn);
//    "Display Seconds" is designed ticked, so a stored "0" is stored again and the clock format applied;
//  - a missing Options\ChkUpdates becomes "1";
//  - the Remote tab: missing ports become "110" and "25", a missing interval "20" (0 or less also "20"),
//    AuthReq (default on) "1"; remote control is switched off ("0") while the mail account is
//    incomplete. The list of mails already seen is not emptied: that would make old request mails
//    count as new.
// Option groups that show their stored choice store it unchanged, so nothing is written for them.
namespace SetupLoad {

struct Loaded
{
    bool remoteAccountOk = false; // the mail account is complete ("Enable Remote Access" is shown)
};

// member: the current member, whose own section the Remote tab shows ("" none: nothing of it is stored).
Loaded storeLoadValues(AppState &state, ShellState &shell, const QString &member);

} // namespace SetupLoad

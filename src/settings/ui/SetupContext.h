#pragma once

class AppCore;
class MemberAccounts;
class SetupEffects;
class SetupPrompts;

// What every tab of the Setup dialog works with: the program's parts, the dialog's boxes, the
// announcements to the main window and the member accounts.
struct SetupContext
{
    AppCore &core;
    SetupPrompts &prompts;
    SetupEffects &effects;
    MemberAccounts &accounts;
};

#pragma once
#include <QString>

// What the composition root needs of the main window besides UiHooks. The window implements it;
// headless runs leave it unset.
class ShellHooks
{
public:
    virtual ~ShellHooks() = default;
    // The text of the item-number box (the number an add request takes).
    virtual QString itemNumBoxText() const = 0;
    // The connection picture: 17 not connected, 18 dialling, 19 connected.
    virtual void showPhone(int image) = 0;
};

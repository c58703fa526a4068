#pragma once
#include <QString>

// What the program's parts need of the main window besides UiHooks and GridHost. The window
// implements it; headless runs leave it unset.
class ShellHooks
{
public:
    virtual ~ShellHooks() = default;
    // The text of the item-number box (the number an add request takes).
    virtual QString itemNumBoxText() const = 0;
    // The connection picture: 17 not connected, 18 dialling, 19 connected.
    virtual void showPhone(int image) = 0;
    // Opens a page in the program's browser window; false when it could not be opened.
    virtual bool openOwnBrowser(const QString &url) = 0;
    virtual bool mainWindowVisible() const = 0;
    virtual void setMainWindowVisible(bool on) = 0;
    // While the bid set-up dialog is open: its minimum bid and high bid labels.
    virtual void setBidFormLabels(const QString &minBid, const QString &highBid) { (void)minBid, (void)highBid; }
};

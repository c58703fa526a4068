#pragma once
#include <QString>

// The entries of the item popup menu as the grid leaves them before showing it: captions for one row
// or for several, and which entries can be chosen. The menu keeps this state between showings.
struct ItemPopup
{
    bool several = false; // plural captions
    bool commentEnabled = true;
    bool bidResultsEnabled = true;
    bool bidHistoryEnabled = true;
    bool logEnabled = true;

    QString deleteCaption() const { return several ? QStringLiteral("Delete Items") : QStringLiteral("Delete Item"); }
    QString moveToCaption() const { return several ? QStringLiteral("Move Items To") : QStringLiteral("Move Item To"); }
    QString setupBidCaption() const
    {
        return several ? QStringLiteral("Setup Items Bids") : QStringLiteral("Setup Item Bid");
    }
    QString updateCaption() const { return several ? QStringLiteral("Update Items") : QStringLiteral("Update Item"); }
};

// What the item grid, the categories and the item delete need of the main window. The main window
// implements it; tests record the calls. Every call that shows a window, a box or a menu runs a nested
// event loop, so timers fire and the list may change before it returns.
class GridHost
{
public:
    virtual ~GridHost() = default;

    // A question with Yes and No, the exclamation icon, No the default; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &title) = 0;
    // An input box; "" when cancelled.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &preset) = 0;
    // Keeps the main window above others, or not (it must not hide an input box).
    virtual void setTopmost(bool onTop) { (void)onTop; }

    // Detail display of the selected item.
    virtual void setHighBidderLab(const QString &text) = 0; // "High Bidder: ..." or "High Bidder:"
    virtual void setSellerLab(const QString &text) = 0;     // "Seller: ..." or "Seller:"
    virtual void setItemNumBox(const QString &text) = 0;
    virtual QString itemNumBox() const = 0;
    virtual void setPhoneVisible(bool visible) { (void)visible; }

    // Windows and menus opened from the grid, each modal.
    virtual void showAlarmWindow() = 0;
    virtual void showBidForm() = 0;
    virtual void showItemPopup(const ItemPopup &popup) = 0;
    // Opens the item page of the number in the item-number box.
    virtual void ViewEbayItem() = 0;
    // The alternate browser with one address; false when it cannot be started.
    virtual bool openAltBrowser(const QString &program, const QString &url) = 0;
    // The program's own browser window at an address.
    virtual void openBrowserWindow(const QString &url) = 0;

    // Stops a playing sound sequence before its next repeat.
    virtual void stopSound() {}
    // Lays the window out again (the grid fills its height with empty rows).
    virtual void ResizeWindow() {}
};

#pragma once
#include "common/WindowPort.h"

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

// What the item grid, the categories and the item delete need of the main window: the window port
// (questions, the item-number box, browsers, notices) and the grid's own detail labels and windows.
// The main window implements it; tests record the calls. Every call that shows a window, a box or a
// menu runs a nested event loop, so timers fire and the list may change before it returns.
class GridHost : public WindowPort
{
public:
    // Detail display of the selected item.
    virtual void setHighBidderLab(const QString &text) = 0; // "High Bidder: ..." or "High Bidder:"
    virtual void setSellerLab(const QString &text) = 0;     // "Seller: ..." or "Seller:"
    virtual void setPhoneVisible(bool visible) { (void)visible; }

    // Windows and menus opened from the grid, each modal.
    virtual void showAlarmWindow() = 0;
    virtual void showBidForm() = 0;
    virtual void showItemPopup(const ItemPopup &popup) = 0;

    // Lays the window out again (the grid fills its height with empty rows).
    virtual void ResizeWindow() {}
};

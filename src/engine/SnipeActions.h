#pragma once
#include "engine/AutoDial.h"

#include <QCoro/QCoroTask>
#include <QString>

// What the scheduler has done for it. Items are named by number and member, never by list position:
// the steps that wait are coroutines that run on their own once started (the scheduler does not wait
// for them), and the list can change meanwhile, so each finds its item again after every wait and does
// nothing when it is gone.
class SnipeActions
{
public:
    virtual ~SnipeActions() = default;

    // ---- Bid steps (called from the scan) ----
    // Validates the bid; sets "Validating Bid" before its first wait, then "Bid Validated" (key and
    // uiid kept), "Validation Failed" (lead time 0) or leaves "Validating Bid".
    virtual QCoro::Task<> Validate_Bid(QString itemNumber, QString member) = 0;
    // Places the validated bid; sets "Placing Bid" before its first wait, ends with "Bid Placed" and
    // lead time 0 whatever the answer, and saves the item file.
    virtual QCoro::Task<> Place_Bid(QString itemNumber, QString member) = 0;
    // Whether the item's "Bid Validated" (with its key BidKey) was given by a validation of this run.
    // One that an earlier run gave (the item file keeps it) went with that run's sign-in, which ended
    // with it: the scan does not place it, but validates the bid again. Never waits.
    virtual bool validatedInThisRun(const QString &itemNumber, const QString &member, const QString &BidKey) const
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
        Q_UNUSED(BidKey);
        return true;
    }
    // Builds the placement request of a validated bid on the scan before its due moment, so that
    // nothing but the sending is left at that moment. Never waits.
    virtual void preparePlacement(const QString &itemNumber, const QString &member)
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
    }
    // Arms the validated bid on the bid thread for its due moment (program clock, ms since the epoch),
    // or keeps an armed one current; called on every scan until it goes. False when it can't be armed:
    // the scan then places it itself at the due moment (Place_Bid).
    virtual bool armPlacement(const QString &itemNumber, const QString &member, qint64 dueMs)
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
        Q_UNUSED(dueMs);
        return false;
    }
    // Armed on the bid thread, or written there and its answer not yet taken: the bid thread settles it.
    virtual bool placementArmed(const QString &itemNumber, const QString &member) const
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
        return false;
    }
    // The scan found an armed bid due: it goes now if the bid thread has not sent it yet.
    virtual void firePlacement(const QString &itemNumber, const QString &member)
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
    }
    // Takes back the armed bid; true when it can't be: it has gone out and its answer settles the item.
    virtual bool disarmPlacement(const QString &itemNumber, const QString &member)
    {
        Q_UNUSED(itemNumber);
        Q_UNUSED(member);
        return false;
    }
    // Takes back armed bids whose records no longer ask for them.
    virtual void disarmStale() {}
    // Sets the program clock (before the first bid of a stretch when Options\ClockSet is on).
    virtual QCoro::Task<> SetSysClock() = 0;
    // Plays a named sound a number of times without waiting for it.
    virtual void SoundEffects(const QString &soundName, int loops) = 0;
    // Stores the item list ("Auction Items.dat").
    virtual void Save_Auction_Items(bool BackUp) = 0;

    // ---- Deferred work (called from the request dispatcher) ----
    // Adds the item whose number is in the item-number box.
    virtual QCoro::Task<> Add_Auction_Item() = 0;
    // Reads the final results of the item; must clear AppState::Downloading in every case, also when
    // the item is gone.
    virtual QCoro::Task<> UpdateBid(QString itemNumber, QString member) = 0;
    // Refreshes the items; must clear AppState::UpdatingItems when it ends.
    virtual QCoro::Task<> UpdateItems() = 0;

    // ---- Connection before a bid (auto-dial) ----
    // Dial type 0: opens the system's default connection unattended and waits for it; true when up.
    virtual QCoro::Task<bool> InternetAutodial() = 0;
    // The main window's connection picture.
    virtual void showPhone(AutoDial::Phone image) = 0;
    // Dial type 1: starts the dialler's 1-second timer (SyncAutoDial) over the dial state the scan
    // has set in AutoDial.
    virtual void startSyncAutoDial() = 0;
    // Starts the 1-second timed hang-up (HangupTimer), which counts AutoDial::HangupSecs down.
    virtual void startHangupTimer() = 0;
    // Dial type 2: opens the page (Options\HomePage) in the program's own browser window.
    virtual void openHomePage(const QString &url) = 0;
    // Dial type 3: reads the dialing macro "Connect.mac" and returns how many events it holds
    // (0 for a missing or empty file).
    virtual int ConnectMacroEvents() = 0;
    // Dial type 3: plays the macro read last, hiding the main window meanwhile when it is shown.
    virtual void PlayMacro() = 0;
};

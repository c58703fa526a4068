#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

class BidPlacement;
class ItemList;
struct AppState;

// What a set-up puts into a snipe. The intelliBid and autoDial choices are written only when given:
// a bid requested by mail keeps both, and so does the dialog's auto-dial choice while its box is off.
struct SnipeSetUp
{
    QString MyBid;    // the amount in the stored form
    QString member;   // the member who bids (ItemUserID)
    qint32 BidSecs = 0;
    QString BidQty;
    int notify = 0;   // NotifyBits
    std::optional<qint16> IntelliBidFlag;
    std::optional<qint16> AutoDialFlag;
};

// The one writer of a snipe's bid fields: the bid set-up dialog (Enter Bid, Cancel Bid, the manual
// validation's amount) and the bid requests by mail set up, change and cancel a snipe only through it,
// so the two roads leave the same record.
//
// A set-up empties the status and the key of an earlier validation, so the bid is validated anew; the
// uiid stays, as the validation always writes it together with the key. A cancel empties every field
// of the snipe, the union of what each road used to reset: a cancelled record keeps no key or uiid of
// an old validation, no lead time, quantity, IntelliBid membership or notify bits, and no auto-dial
// flag, which would otherwise still dial the connection before the end of an auction it no longer
// bids on. The notify bits are written as the number "0", the form every set-up writes them in.
//
// A bid armed on the bid thread is taken back before its record changes. One that has already gone
// out can't be: its record is left as it is (never shown cancelled or changed while it is on its way),
// and the set-up or cancel returns false; its answer settles the record.
//
// Items are named by their list index, valid only until the caller next waits; the caller saves the
// item file and redraws the grid once it has written every record of its step.
class SnipeFields
{
public:
    SnipeFields(AppState &state, ItemList &items);

    // Where armed bids are taken back (none: nothing is armed, as in a dialog that sends nothing).
    void setPlacement(BidPlacement *placement) { m_placement = placement; }

    // Takes the item's armed bid back; false when it has already gone out. A validated bid left as it
    // was is armed again by the next scan, so a step may release every item before it writes any.
    bool release(int index);
    bool setUp(int index, const SnipeSetUp &values);
    bool clear(int index);
    // The manual validation's bid: amount, quantity and member, validated at once by the caller.
    void setForValidation(int index, const QString &MyBid, const QString &BidQty, const QString &member);

private:
    AppState &m_state;
    ItemList &m_items;
    BidPlacement *m_placement = nullptr;
};

#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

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
// Items are named by their list index, valid only until the caller next waits; the caller saves the
// item file and redraws the grid once it has written every record of its step.
class SnipeFields
{
public:
    SnipeFields(AppState &state, ItemList &items);

    void setUp(int index, const SnipeSetUp &values);
    void clear(int index);
    // The manual validation's bid: amount, quantity and member, validated at once by the caller.
    void setForValidation(int index, const QString &MyBid, const QString &BidQty, const QString &member);

private:
    AppState &m_state;
    ItemList &m_items;
};

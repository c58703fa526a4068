#pragma once
#include <QString>

struct AppState;
struct AuctionItem;
class ItemGridData;
class ItemList;
class MailQueues;
class RemainingTime;

// Shows where an item's snipe stands in its grid row, and during a refresh run turns a fresh outbid of
// a running auction into a notice: status line, sound, the status "OutBid" (the snipe is given up) and,
// when the member wants it, an outbid mail.
class BidStandingUpdate
{
public:
    // grid: where the standing colours the item's row.
    BidStandingUpdate(AppState &state, ItemList &items, RemainingTime &remaining, MailQueues &queues,
                      ItemGridData &grid);

    // Item I on grid row UsersRow (0: the item has no row, nothing is coloured). BidAlert asks for the
    // outbid notice. Nothing here waits.
    void Update_Bid_Status(int I, int UsersRow, bool BidAlert);

    // "Outbid Warning ! User "<member>" - Item <number>"
    static QString outbidText(const AuctionItem &item);

private:
    void outbidNotice(int I);

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    MailQueues &m_queues;
    ItemGridData &m_grid;
};

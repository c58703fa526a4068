#pragma once
#include <QString>

struct AppState;
struct AuctionItem;
class ItemList;
class MailQueues;
class RemainingTime;

// During a refresh run, turns a fresh outbid of a running auction into a notice: status line, sound,
// the status "OutBid" (the snipe is given up) and, when the member wants it, an outbid mail. The
// standing's colours are the grid's own: it draws them whenever it redraws the item's rows.
class BidStandingUpdate
{
public:
    BidStandingUpdate(AppState &state, ItemList &items, RemainingTime &remaining, MailQueues &queues);

    // Item I as the refresh run has just read it. Nothing here waits.
    void Update_Bid_Status(int I);

    // "Outbid Warning ! User "<member>" - Item <number>"
    static QString outbidText(const AuctionItem &item);

private:
    void outbidNotice(int I);

    AppState &m_state;
    ItemList &m_items;
    RemainingTime &m_remaining;
    MailQueues &m_queues;
};

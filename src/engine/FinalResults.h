#pragma once
#include <QCoro/QCoroTask>
#include <QString>

struct AppState;
struct AuctionItem;
class ItemList;
class ItemPageFetcher;
class MailQueues;

// The last read of an item page after its auction ended with a bid under way: final price, bid count
// and winner go into the record, the item becomes "Completed", the user is told (status line, log,
// sound), the other alternatives of its IntelliBid group are cancelled when called for, the result mail
// is queued and the shutdown after it arranged. Every record it changes is announced by itself
// (ItemList::itemChanged): the grid redraws those rows, not the whole list.
//
// The item has won when the page's high bidder is the item's member, letter case aside.
class FinalResults
{
public:
    FinalResults(AppState &state, ItemList &items, ItemPageFetcher &pages, MailQueues &queues);

    // Reads the final results of the item (number and member); always ends with Downloading cleared,
    // also when the item is gone. Every road ends with the item "Completed".
    QCoro::Task<> UpdateBid(QString itemNumber, QString member);

    // Cancels the rest of the IntelliBid group of item ResultsItem: the item leaves the group, and every
    // other item of its category that is in the group and has a bid amount loses its snipe (amount,
    // lead time, quantity back to 1, auto-dial, group flag) and is announced. Does not save, nor
    // announce ResultsItem itself: the caller does both when it is done with it.
    void ClearIBids(int ResultsItem);

    // The high bidder is the item's member.
    static bool won(const AuctionItem &item);

private:
    void failEnd(int index, const QString &n);
    void sound(const QString &event);

    AppState &m_state;
    ItemList &m_items;
    ItemPageFetcher &m_pages;
    MailQueues &m_queues;
};

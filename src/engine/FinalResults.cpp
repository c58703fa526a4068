#include "engine/FinalResults.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/IniFile.h"
#include "common/WindowPort.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/ItemPage.h"
#include "core/ItemReadings.h"
#include "core/ListChangeGuard.h"
#include "core/PageReaders.h"
#include "core/SavedItemPage.h"
#include "engine/MailQueues.h"
#include "itemlist/BidStanding.h"

FinalResults::FinalResults(AppState &state, ItemList &items, ItemPageFetcher &pages, MailQueues &queues)
    : m_state(state)
    , m_items(items)
    , m_pages(pages)
    , m_queues(queues)
{
}

bool FinalResults::won(const AuctionItem &item)
{
    return memberIsHighBidder(item);
}

void FinalResults::sound(const QString &event)
{
    m_state.playEventSound(event);
}

QCoro::Task<> FinalResults::UpdateBid(QString itemNumber, QString member)
{
    const QString &n = itemNumber;
    const ItemKey key{itemNumber, member};
    m_state.status(QStringLiteral("Updating Final Bid Results for Item ") + n);
    // The scheduler set Downloading when it started this read: the read ends the busy state.
    BusyFlag downloading(m_state.Downloading, BusyFlag::OnExit::Clear);

    // The results read is not a refresh: the user's cancel of a refresh does not stop it.
    const ItemPageResult page = co_await m_pages.Get_ItemPage(ItemPageFetcher::itemPageUrl(m_state, n), CancelGroup::None);

    // The list may have changed while the page came in.
    int i = findItem(m_items, key);
    if (i == 0)
        co_return;
    if (!page.ok()) {
        m_state.status(QStringLiteral("Error! Item Update Failed!"));
        m_state.log(QStringLiteral("Error! Update Bid Failed. - ") + n);
        failEnd(i, n);
        co_return;
    }
    if (page.PageHTML.isEmpty()) {
        failEnd(i, n);
        co_return;
    }

    const ReaderValues values = ReaderValues::fromState(m_state);
    const ItemPageReading reading = co_await readItemFacts(page.PageHTML, page.PageInnerText, values);
    const ParseResults &r = reading.results;
    const bool titleRead = reading.read == EndTimeRead::Read;
    // ... and while it was read.
    i = findItem(m_items, key);
    if (i == 0)
        co_return;

    AuctionItem &item = m_items[i];
    if (r.ItemHighBidder.isEmpty() && item.IntelliBidFlag == 1) {
        m_state.log(QStringLiteral("InteliBid Set - Failed to Retrieve High Bidder, Cancelling Remaining InteliBids"));
        ClearIBids(i);
    }
    // A completed item is not read again: a title the reader could not find keeps the stored one.
    copyReadings(m_state, r, titleRead ? ItemReadings::Final : ItemReadings::Final & ~Readings(Reading::Title), item);
    item.BidStatus = SnipeStatus::Completed;

    const bool wonIt = won(item);
    if (wonIt) {
        if (item.IntelliBidFlag == 1) {
            m_state.log(QStringLiteral("IntelliBid Option Set - Bid Won, Cancelling Remaining IntelliBids"));
            ClearIBids(i);
        }
        m_state.log(QStringLiteral("End of Auction Update - Item ") + n + QStringLiteral(" - Bid Won"));
        sound(QStringLiteral("Win"));
    } else {
        // Lost: the other alternatives of the group keep their snipes.
        m_state.log(QStringLiteral("End of Auction Update - Item ") + n + QStringLiteral(" - Bid Lost"));
        sound(QStringLiteral("Lose"));
    }

    const int notify = flagWord(item.NotifyFlags);
    item.FinalFlag = QStringLiteral("1");
    m_items.notifyItemChanged(i);
    m_items.Save_Auction_Items(false);
    downloading.release();

    if (notify & NotifyBits::MailResult) {
        m_queues.queueBidResult(i, key);
        m_queues.restartSendBidResultsTimer();
    }
    // Without a result mail the shutdown countdown starts at the next tick.
    if (notify & NotifyBits::ShutdownAfter)
        m_queues.ShutdownAfterResults = 1;
    // The outcome in words as well: the row's green or red is not seen by everyone.
    m_state.status(QStringLiteral("Bid Updated for Item ") + n
                   + (wonIt ? QStringLiteral(" - Bid Won") : QStringLiteral(" - Bid Lost")));
    // The page's copy last: nothing here needs it, and a long page's write takes a while.
    co_await saveItemPage(m_state, n, page.PageHTML);
}

void FinalResults::failEnd(int index, const QString &n)
{
    AuctionItem &item = m_items[index];
    item.BidStatus = SnipeStatus::Completed;
    m_state.log(QStringLiteral("Final Bid Results Update Failed for Item ") + n);
    if (item.IntelliBidFlag == 1) {
        m_state.log(QStringLiteral("IntelliBid Option Set - Update Failed, Cancelling Remaining InteliBids"));
        ClearIBids(index);
    }
    m_items.notifyItemChanged(index);
    m_items.Save_Auction_Items(false);
}

void FinalResults::ClearIBids(int ResultsItem)
{
    if (ResultsItem < 1 || ResultsItem > m_items.ItemCount())
        return;
    m_items[ResultsItem].IntelliBidFlag = 0;
    const QString category = m_items[ResultsItem].Category;
    const int count = m_items.ItemCount();
    for (int i = 1; i <= count; ++i) {
        AuctionItem &other = m_items[i];
        if (i == ResultsItem || other.Category != category || other.IntelliBidFlag != 1 || other.MyBid.isEmpty())
            continue;
        other.MyBid.clear();
        other.IntelliBidFlag = 0;
        other.BidSecs = 0;
        other.BidQty = QStringLiteral("1");
        other.AutoDialFlag = 0;
        m_items.notifyItemChanged(i);
    }
}

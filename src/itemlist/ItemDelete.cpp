/*
 * Deletes items given by key after a yes/no question. The bid-exchange check runs both before and
 * after the question. For each item found, its saved pages are removed and a Deleted history line
 * is written. The list is then rebuilt without those records and saved. Delete_Item takes the keys
 * from the selected grid rows and afterwards resets the details and shows the status.
 */
#include "itemlist/ItemDelete.h"

#include "common/AppState.h"
#include "common/WindowPort.h"
#include "core/ItemHistory.h"
#include "core/ItemList.h"
#include "core/SavedItemPage.h"
#include "itemlist/GridHost.h"
#include "itemlist/ItemGridData.h"

#include <QFile>

ItemDelete::ItemDelete(AppState &state, ItemList &items)
    : m_state(state)
    , m_items(items)
{
}

// Each item may have two saved pages, the plain one and the "BR" one; each path is tried on its
// own.
void ItemDelete::removeSavedPages(const QString &itemNumber) const
{
    // Only a plain item number names a file (the path is "" otherwise), so no text reaches another folder.
    for (const QString &suffix : {QString(), QStringLiteral("BR")}) {
        const QString path = savedPagePath(m_state, itemNumber, suffix);
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

ItemDelete::Outcome ItemDelete::deleteItems(const QVector<ItemKey> &keys, GridHost &host)
{
    if (keys.isEmpty())
        return Outcome::Nothing;
    if (refuseDuringBidExchange(m_state, m_items))
        return Outcome::Refused;

    QString question;
    if (keys.size() > 1) {
        question = QStringLiteral("Delete Multiple Selected Auction Items?");
    } else {
        // With no match findItem gives 0, and the question then shows an empty title.
        const int i = findItem(m_items, keys.first());
        const QString title = i ? m_items[i].Title : QString();
        question = QStringLiteral("Delete Auction Item - ") + keys.first().number + QStringLiteral("\r\n\r\n\"") + title
                   + QStringLiteral("\" ?");
    }
    if (!host.askYesNo(question, QStringLiteral("Delete Auction Item(s)")))
        return Outcome::Declined;
    // The question ran the event loop: a bid may have started meanwhile.
    if (refuseDuringBidExchange(m_state, m_items))
        return Outcome::Refused;

    // The indexes are taken from the list as it stands after the question, not from before it.
    const QVector<int> found = findItems(m_items, keys);
    // Indexed like the list: slot 0 unused, items at 1..ItemCount().
    QVector<bool> drop(m_items.ItemCount() + 1, false);
    QStringList history;
    const QDate today = ItemHistory::today(m_state);
    for (const int i : found) {
        const AuctionItem &item = m_items[i];
        removeSavedPages(item.ItemNumber);
        history.append(ItemHistory::line(today, ItemHistory::Deleted, item.ItemNumber, item.Title));
        drop[i] = true;
    }
    // All history lines are appended in one call, after every page has been removed.
    ItemHistory::append(m_state, history);

    QVector<AuctionItem> kept;
    kept.reserve(m_items.ItemCount() + 1 - found.size());
    // The empty record in slot 0 keeps the items at 1..ItemCount(); the reserve counts it, e.g. 5
    // items with 2 found reserves 4.
    kept.append(AuctionItem());
    for (int i = 1; i <= m_items.ItemCount(); ++i)
        if (!drop[i])
            kept.append(m_items[i]);
    m_items.records() = std::move(kept);
    m_items.Save_Auction_Items(false);
    return Outcome::Deleted;
}

ItemDelete::Outcome ItemDelete::Delete_Item(ItemGridData &grid, GridHost &host)
{
    // SelKind below 1 means Get_GridSelection found no item row.
    if (grid.SelKind < 1 || grid.Col() != ItemGridData::TitleColumn)
        return Outcome::Nothing;
    QVector<ItemKey> keys;
    // Header and empty rows give item 0 and add no key.
    for (int r = grid.SelFirstRow; r <= grid.SelLastRow; ++r)
        if (const int i = grid.itemAt(r))
            keys.append(itemKeyAt(m_items, i));
    const Outcome outcome = deleteItems(keys, host);
    if (outcome != Outcome::Deleted)
        return outcome;
    m_items.notifyChanged();
    if (m_items.ItemCount() == 0 || grid.GridRowCount() == 0) {
        host.setItemNumBox({});
        host.setSellerLab(QStringLiteral("Seller:"));
        host.setHighBidderLab(QStringLiteral("High Bidder:"));
    }
    // The details point at row 1 afterwards, whichever rows were deleted.
    grid.SelectedRow = 1;
    m_state.status(Done);
    return outcome;
}

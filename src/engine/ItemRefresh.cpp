/*
 * Re-reads item pages and writes what they state into the item records, either over a scope of the
 * list (UpdateItems) or over chosen rows (Update_Selected_Item). Both take a snapshot of item keys
 * and pass each to refreshItem, which fetches the page, signs in for adult items when allowed,
 * reads the page's facts, then has applyReadings change the record and drawRow announce it. Each
 * wait can change the list, so after every await the record is found again by its key, and a
 * missing one is skipped. The m_running and m_selectedRunning guards, the busy flags and
 * CancelDownload are shared with the scheduler and other callers.
 */
#include "engine/ItemRefresh.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/DebugDump.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "core/ItemPage.h"
#include "core/ItemReadings.h"
#include "core/PageReaders.h"
#include "core/RemainingTime.h"
#include "core/SavedItemPage.h"
#include "engine/BidStanding.h"
#include "engine/ClockSync.h"
#include "engine/MailQueues.h"
#include "net/HttpExchange.h"
#include "net/SignIn.h"

#include <QElapsedTimer>

namespace {
// The manual and auto captions name the kind of run in the elapsed-time log line that UpdateItems
// writes when a run completes.
const QString ManualCaption = QStringLiteral("Updating Auction Items - Manual");
const QString AutoCaption = QStringLiteral("Updating Auction Items - Auto");
const QString SelectedCaption = QStringLiteral("Selected Auction Item(s) Update");
// refreshItem compares the page title with this to tell that the item page asked for an adult
// sign-in.
const QString AdultLoginTitle = QStringLiteral("Adult Login");
const QString AdultFailedText = QStringLiteral("Error! Adult Item Update Failed!");
const QString AdultFailedLog = QStringLiteral("Error! Adult Item Update Failed. - ");
const QString NoConnectionText = QStringLiteral("Error! Item Update Failed! - No Internet Connection!");
const QString FailedText = QStringLiteral("Error! Item Update Failed!");
const QString CancelledText = QStringLiteral("Update Cancelled.....");
} // namespace

ItemRefresh::ItemRefresh(AppState &state, ItemList &items, RemainingTime &remaining, ItemPageFetcher &pages,
                         HttpExchange &http, SignIn &signIn, BidStandingUpdate &standing, MailQueues &queues,
                         ClockSync &clockSync, ItemNumberBox &numberBox, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_remaining(remaining)
    , m_pages(pages)
    , m_http(http)
    , m_signIn(signIn)
    , m_standing(standing)
    , m_queues(queues)
    , m_clockSync(clockSync)
    , m_numberBox(numberBox)
{
}

// Two fixed decimals, then the user's separator in place of '.'; for example 3.456 with "," gives
// "3,46", and an empty separator keeps "3.46".
QString ItemRefresh::elapsedText(double secs, const QString &decimalSep)
{
    QString t = QString::number(secs, 'f', 2);
    if (!decimalSep.isEmpty())
        t.replace(QLatin1Char('.'), decimalSep);
    return t;
}

// Of the alarm word, only the low byte counts, and only its bid-count and high-bid bits are kept,
// so applyReadings tests these two alone.
int ItemRefresh::alarmAlerts(const QString &alarmWord)
{
    const int low = flagWord(alarmWord) & 0xFF;
    return low & (AlarmBits::BidCount | AlarmBits::HighBid);
}

// Both debug mode and the item-page dump setting must be on; both are read on every call, so a
// change takes effect from the next page.
bool ItemRefresh::dumpsOn() const
{
    return m_state.DebugMode && Keys::Debug::UpdateItemPage.get(m_state.settings);
}

void ItemRefresh::alertSound()
{
    m_state.playEventSound(QStringLiteral("Alert"));
}

// ---- The refresh run ----

QCoro::Task<ItemRefresh::Outcome> ItemRefresh::UpdateItems(std::optional<int> scopeOverride)
{
    if (m_running) {
        // A run is still going (the scheduler may have stopped waiting for it): that run ends the busy
        // state when it is done.
        m_state.UpdatingItems = true;
        co_return Outcome::NotRun;
    }
    // Set before the awaited clock sync, so a call that comes during the sync is already turned
    // away.
    m_running = true;
    emit refreshStarted(true);
    // The sync comes first, so the remaining-time checks of the run use the corrected program
    // clock.
    if (Keys::Options::AutoUpdateSync.get(m_state.settings))
        co_await m_clockSync.SetSysClock();
    // The scheduler hands the run a flag it set already: the run ends the busy state, it does not
    // give the flag back.
    BusyFlag updating(m_state.UpdatingItems, BusyFlag::OnExit::Clear);
    // Started after the sync, so the reported elapsed time leaves the sync out.
    QElapsedTimer elapsed;
    elapsed.start();

    int scope;
    QString caption;
    // The manual request is used once: an option of 0 refreshes every item, otherwise the auto
    // scope applies.
    if (m_state.ManualUpdate) {
        m_state.ManualUpdate = false;
        caption = ManualCaption;
        scope = Keys::Options::ManualOption.get(m_state.settings) == 0
                    ? 0
                    : int(Keys::Options::AutoUpdateOpt.get(m_state.settings));
    } else {
        scope = int(Keys::Options::AutoUpdateOpt.get(m_state.settings));
        caption = AutoCaption;
    }
    // Scopes: 0 is every item, 1 is the current category, and 2 is the item whose number is in the
    // number box.
    if (scopeOverride)
        scope = *scopeOverride;

    // The items of the run, in list order, as they stand now.
    QVector<ItemKey> keys;
    // Keys are collected up front; items added during the run are not read, and removed ones are
    // skipped by refreshItem.
    const QString category = m_state.CurrentCategory;
    const QString boxNumber = scope == 2 ? m_numberBox.itemNumBox() : QString();
    for (int i = 1; i <= m_items.ItemCount(); ++i) {
        const AuctionItem &item = m_items[i];
        if ((scope == 1 && item.Category != category) || (scope == 2 && item.ItemNumber != boxNumber))
            continue;
        keys.append(itemKeyAt(m_items, i));
    }

    Outcome outcome = Outcome::Completed;
    for (const ItemKey &key : keys) {
        const Step step = co_await refreshItem(key, true);
        if (step == Step::Stop) {
            outcome = Outcome::Stopped;
            break;
        }
        // A cancel set between items also ends the run, even when the item's own read was not
        // cancelled.
        if (step == Step::Cancel || m_state.CancelDownload) {
            outcome = Outcome::Cancelled;
            break;
        }
    }

    // The list is saved on every outcome, a stop included.
    m_items.Save_Auction_Items(false);
    if (outcome == Outcome::Cancelled) {
        m_state.status(CancelledText);
        co_await Pause_Secs(1);
    } else if (outcome == Outcome::Completed) {
        const QString secs = elapsedText(elapsed.elapsed() / 1000.0, m_state.DecimalSep);
        m_state.status(QStringLiteral("Update Completed - ") + secs + QStringLiteral(" secs"));
        m_state.log(caption + QStringLiteral(" - Elapsed Time ") + secs);
        // Outbid mails are sent only after a run that completed.
        if (!m_queues.outbidsEmpty())
            m_queues.restartSendOutbidTimer();
    }
    m_state.CancelDownload = false;
    emit runEnded();
    // UpdatingItems is released before refreshEnded goes out; refreshEnded's second argument is
    // false only when the run was stopped.
    updating.release();
    emit refreshEnded(true, outcome != Outcome::Stopped);
    m_running = false;
    co_return outcome;
}

// ---- The selected-rows refresh ----

QCoro::Task<ItemRefresh::Outcome> ItemRefresh::Update_Selected_Item(QVector<ItemKey> selected)
{
    // Turned away while another selected refresh runs or while refuseWhileBusy reports the program
    // busy.
    if (m_selectedRunning || m_state.UpdatingSelected) {
        m_state.status(BusyMessage);
        co_return Outcome::NotRun;
    }
    if (refuseWhileBusy(m_state))
        co_return Outcome::NotRun;
    m_selectedRunning = true;
    emit refreshStarted(false);
    BusyFlag updatingSelected(m_state.UpdatingSelected);
    QElapsedTimer elapsed;
    elapsed.start();

    Outcome outcome = Outcome::Completed;
    for (const ItemKey &key : std::as_const(selected)) {
        // Checked before each item, the first included, so an earlier cancel ends this refresh at
        // once.
        if (m_state.CancelDownload) {
            outcome = Outcome::Cancelled;
            break;
        }
        const Step step = co_await refreshItem(key, false);
        if (step == Step::Stop) {
            outcome = Outcome::Stopped;
            break;
        }
        if (step == Step::Cancel) {
            outcome = Outcome::Cancelled;
            break;
        }
        // An item read after its end has its final state.
        if (const int j = findItem(m_items, key)) {
            // An unknown remaining time leaves FinalFlag as it is.
            const auto secs = m_remaining.Get_Remaining_Secs(j);
            if (secs && *secs <= 0)
                m_items[j].FinalFlag = QStringLiteral("1");
        }
    }

    if (outcome == Outcome::Completed) {
        const QString secs = elapsedText(elapsed.elapsed() / 1000.0, m_state.DecimalSep);
        m_state.status(QStringLiteral("Update Completed - ") + secs + QStringLiteral(" secs"));
        m_state.log(SelectedCaption + QStringLiteral(" - Elapsed Time ") + secs);
    } else if (outcome == Outcome::Cancelled) {
        m_state.status(CancelledText);
    }
    m_items.Save_Auction_Items(false);
    updatingSelected.release();
    // The cancel was this refresh's: it must not stop the next one.
    m_state.CancelDownload = false;
    emit refreshEnded(false, true);
    m_selectedRunning = false;
    co_return outcome;
}

// ---- One item ----

QCoro::Task<ItemRefresh::Step> ItemRefresh::refreshItem(ItemKey key, bool run)
{
    int i = findItem(m_items, key);
    if (i == 0)
        co_return Step::Next;
    const QString &n = key.number;

    // The refresh run reads an ended item once more, then never again.
    bool finalSetHere = false;
    QString finalBefore;
    // In a run, an ended item is read if FinalFlag is not yet "1". The flag is set before the read
    // and put back if the read is cancelled, so a cancelled read gets another try in a later run.
    if (run) {
        const auto secs = m_remaining.Get_Remaining_Secs(i);
        if (secs && *secs <= 0) {
            if (m_items[i].FinalFlag == QLatin1String("1"))
                co_return Step::Next;
            finalBefore = m_items[i].FinalFlag;
            m_items[i].FinalFlag = QStringLiteral("1");
            finalSetHere = true;
        }
    }

    emit itemReading(key.number, key.member, run);
    m_state.status(QStringLiteral("Updating Item ") + n + QStringLiteral(" in ") + m_items[i].Category);

    ItemPageResult page;
    {
        // Downloading is held only while the page is fetched; the scope ends it before the page is
        // read.
        BusyFlag downloading(m_state.Downloading);
        page = co_await m_pages.Get_ItemPage(ItemPageFetcher::itemPageUrl(m_state, n), CancelGroup::Download);
    }

    // Found again after the wait; a cancelled read leaves the record as it was.
    i = findItem(m_items, key);
    // The cancel is tested before the missing-item check, so a cancel stops the loop even when the
    // item has gone.
    if (page.cancelled) {
        if (i && finalSetHere)
            m_items[i].FinalFlag = finalBefore;
        co_return Step::Cancel;
    }
    if (i == 0)
        co_return Step::Next;

    if (!page.ok()) {
        // Without a connection check the program counts as online, and the failure is treated as
        // this item's alone.
        bool online = true;
        if (m_connected)
            online = co_await m_connected();
        if (!online) {
            m_state.status(NoConnectionText);
            m_state.log(QStringLiteral("Error! Item Update Failed! - No Internet Connection! - ") + n);
            co_return Step::Stop;
        }
        m_state.status(FailedText);
        m_state.log(QStringLiteral("Error! Item Update Failed! - ") + n);
        // A selected refresh stops at the first failed page, while a run goes on and redraws the
        // row from its stored values.
        if (!run)
            co_return Step::Stop;
        // The row is drawn from the values the record has.
        i = findItem(m_items, key);
        if (i)
            drawRow(i, run);
        co_return Step::Next;
    }

    QString html = page.PageHTML;
    QString text = page.PageInnerText;
    // An empty page ends the selected refresh's work on this item; a run goes on reading the empty
    // page.
    if (html.isEmpty() && !run) {
        m_state.status(QStringLiteral("Update Failed...."));
        co_return Step::Next;
    }
    if (dumpsOn())
        Save_Debug_Page(m_state, html, run ? QStringLiteral("HTMLUpdateItems") : QStringLiteral("HTMLUpdateItem"));

    if (page.PageTitle == AdultLoginTitle) {
        if (!Keys::Options::AdultLogin.get(m_state.settings)) {
            m_state.status(QStringLiteral("Adult Signin Required for this Item...."));
            co_await Pause_Secs(2);
            m_state.log(QStringLiteral("Adult Signin Required for this Item. - ") + n);
            // Without the adult sign-in option, a run moves on to the next item and a selected
            // refresh stops.
            co_return run ? Step::Next : Step::Stop;
        }
        m_state.status(QStringLiteral("Adult SignIn...."));
        // Awaited apart from the condition: GCC 12 frees a task awaited inside one twice.
        const bool adultSignedIn = co_await m_signIn.Adult_SignIn(m_state.UserID);
        if (!adultSignedIn) {
            if (run) {
                m_state.status(AdultFailedText);
                m_state.log(AdultFailedLog + n);
            }
            co_return Step::Stop;
        }
        HttpResult answer;
        {
            BusyFlag downloading(m_state.Downloading);
            // The page is fetched again after the adult sign-in; a cancel here leaves the record
            // as it was.
            answer = co_await m_http.Http_Request(ItemPageFetcher::itemPageUrl(m_state, n), QStringLiteral("GET"), m_state.UserID,
                                         HttpFlags::ReadBody, {}, CancelGroup::Download);
        }
        if (answer.cancelled)
            co_return Step::Cancel;
        html = answer.PageHTML;
        if (!run)
            co_await saveItemPage(m_state, n, html);
        if (html.isEmpty()) {
            m_state.status(AdultFailedText);
            m_state.log(AdultFailedLog + n);
            // An empty adult page stops a run; a selected refresh goes on reading it.
            if (run)
                co_return Step::Stop;
        }
        // Only the text is taken again from the new HTML, and the facts are then read from both.
        const ItemPageReading adultPage = co_await readPageText(html);
        text = adultPage.text;
    }

    if (dumpsOn())
        Save_Debug_Page(m_state, text, run ? QStringLiteral("TEXTUpdateItems") : QStringLiteral("TEXTUpdateItem"));

    const ReaderValues values = ReaderValues::fromState(m_state);
    const ItemPageReading reading = co_await readItemFacts(html, text, values);
    const ParseResults &r = reading.results;
    i = findItem(m_items, key);
    if (i == 0)
        co_return Step::Next;
    // When the end time cannot be read, a selected refresh stops; a run waits a second and redraws
    // the row from its stored values.
    if (reading.read == EndTimeRead::Failed) {
        m_state.status(EndTimeTitleError);
        if (!run)
            co_return Step::Stop;
        co_await Pause_Secs(1);
        i = findItem(m_items, key);
        if (i)
            drawRow(i, run);
        co_return Step::Next;
    }
    // The record is updated before the bid-form labels so that they show the new minimum and high
    // bid.
    applyReadings(i, r, run);
    if (!run && m_state.BidFormOpen)
        emit bidFormLabels(QStringLiteral("Minimum Bid: ") + m_items[i].MinBid,
                           QStringLiteral("High Bid: ") + m_items[i].CurBid);
    drawRow(i, run);
    // The page's copy last: nothing here needs it, and a long page's write takes a while.
    co_await saveItemPage(m_state, n, html);
    co_return Step::Next;
}

void ItemRefresh::applyReadings(int i, const ParseResults &r, bool run)
{
    AuctionItem &item = m_items[i];
    // Change bits are added to those the record already has and never cleared here; the word is
    // written back only when a bit was added.
    const int before = flagWord(item.ChangeFlags);
    int changes = before;
    const int alerts = alarmAlerts(item.AlarmWord);

    // A re-timing after a time-zone change moves every end time: that is not news.
    if (!(run && m_state.TZRetiming) && item.EndTime != r.ItemEndTime) {
        changes |= ChangeBits::EndTime;
        m_state.log(QStringLiteral("Item ") + item.ItemNumber + QStringLiteral(" Ending Date Changed ") + item.EndTime
                    + QStringLiteral(" > ") + r.ItemEndTime);
        alertSound();
    }
    if (item.NumBids != r.ItemNumBids && (alerts & AlarmBits::BidCount)) {
        changes |= ChangeBits::BidCount;
        alertSound();
    }
    if (item.CurBid != r.ItemCurBid && (alerts & AlarmBits::HighBid)) {
        changes |= ChangeBits::HighBid;
        alertSound();
    }
    if (changes != before)
        item.ChangeFlags = QString::number(changes);
    // The comparisons come first, because copyReadings overwrites the values they compare with.
    copyReadings(m_state, r, ItemReadings::Refreshed, item);
}

void ItemRefresh::drawRow(int i, bool run)
{
    // Every redraw announces the record's own row and reports the item read with its number and
    // member.
    m_items.notifyItemChanged(i);
    emit itemRead(m_items[i].ItemNumber, m_items[i].ItemUserID, run);
    // Only the refresh run turns an outbid into a notice, whether or not the item has a row.
    if (run)
        m_standing.Update_Bid_Status(i);
}

/*
 * Sends the result mails and outbid notices the engine queues in MailQueues, each run started by
 * one of its two timers. A run first waits for its turn (acquire, through m_running), then mayGo
 * shows the count-down warning and chooses Send, Cancel or Hold. A sending run walks its queue, by
 * entry for results or by member for outbids, mailing each switched-on address slot (bits 0-2)
 * through SmtpClient. Slots that failed are kept in m_retrySlots and their tries counted in
 * m_failures for a later run. m_slotsLeft, m_slotInFlight, m_resultsDone and m_outbidsSending
 * expose a run's progress to the owed and unconfirmed lists, and m_ended and m_stopped are checked
 * between mails.
 */
#include "mail/ResultMails.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "engine/MailQueues.h"
#include "mail/SmtpClient.h"

#include <QPointer>

#include <algorithm>
#include <utility>

const QString ResultMails::WarningText = QStringLiteral("Warning! A Bid Notification Email Will Be Sent In:");
const QString ResultMails::ResultSubject = QStringLiteral("Quillon Bid Notification");
const QString ResultMails::OutbidSubject = QStringLiteral("Quillon OutBid Notification");

ResultMails::ResultMails(AppState &state, ItemList &items, MailQueues &queues, SmtpClient &smtp,
                         Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_queues(queues)
    , m_smtp(smtp)
    , m_questions(questions)
{
    // Each timer expiry starts a run and lets the slot return at once; the empty callback drops
    // the task's result, and a second run started meanwhile waits in acquire.
    connect(&queues, &MailQueues::SendBidResultsTimer_Timer, this,
            [this] { QCoro::connect(SendBidResults(), this, [] {}); });
    connect(&queues, &MailQueues::SendOutbidTimer_Timer, this,
            [this] { QCoro::connect(SendOutBidNotification(), this, [] {}); });
}

// The short form names only the item, the closing bid and the outcome; the full form adds the
// member, title, end time, bid count, winner and seller, each line ended by CrLf.
QString ResultMails::bidResultBody(const AuctionItem &item, bool shortForm)
{
    // Member IDs are the same whatever their letter case on the site.
    const bool won = item.HighBidder.compare(item.ItemUserID, Qt::CaseInsensitive) == 0;
    const QString yourBid = QStringLiteral("Your Bid: ") + item.MyBid + (won ? QStringLiteral(" - WON") : QStringLiteral(" - LOST"));
    if (shortForm)
        return QStringLiteral("Item: ") + item.ItemNumber + CrLf + QStringLiteral("Closing Bid: ") + item.CurBid + CrLf
               + yourBid + CrLf;
    return QStringLiteral("User ID: ") + item.ItemUserID + CrLf + QStringLiteral("Item #: ") + item.ItemNumber + CrLf
           + QStringLiteral("Item Name: ") + item.Title + CrLf + QStringLiteral("Item Ended: ") + item.EndTime + CrLf
           + QStringLiteral("Number of Bids: ") + item.NumBids + CrLf + QStringLiteral("Closing Bid: ") + item.CurBid
           + CrLf + yourBid + CrLf + QStringLiteral("Winning Bidder: ") + item.HighBidder + CrLf
           + QStringLiteral("Seller: ") + item.Seller + CrLf;
}

// One line per item; an outbid mail's body is these lines joined for all of a member's listed
// entries.
QString ResultMails::outbidLine(const AuctionItem &item)
{
    return QStringLiteral("Outbid Notice on Item: ") + item.ItemNumber + QStringLiteral(", Current Bid = ") + item.CurBid
           + QStringLiteral(", Your Bid = ") + item.MyBid + CrLf;
}

// Waits without limit until no run holds the turn, then takes it; false only when the object was
// destroyed while waiting, so the caller must return without touching members.
QCoro::Task<bool> ResultMails::acquire()
{
    QPointer<ResultMails> self(this);
    const auto free = [self] { return !self || !self->m_running; };
    co_await waitUntil(-1, free);
    if (!self)
        co_return false;
    m_running = true;
    co_return true;
}

// No window counts as confirmed. The wait also ends when holdQueues resets m_warning, and then ok
// is false because the pointer is null.
QCoro::Task<bool> ResultMails::warned()
{
    // Kept by the senders, not by this frame: the run's end takes it down at once.
    m_warning = m_questions.DisplayMsg(WarningText, true, 15, 10, true);
    if (!m_warning)
        co_return true; // no window to ask: as when the count-down runs out
    QPointer<ResultMails> self(this);
    const auto answered = [self] { return !self || !self->m_warning || self->m_warning->answered(); };
    co_await waitUntil(-1, answered);
    if (!self)
        co_return false;
    const bool ok = m_warning && m_warning->MsgBoxOK();
    m_warning.reset();
    co_return ok;
}

// Cancel when nothing is queued, which clears an already empty queue. m_ended is checked both
// before and after the warning, so a run end that arrives during the count-down gives Hold rather
// than Cancel.
QCoro::Task<ResultMails::Go> ResultMails::mayGo(bool queued)
{
    if (!queued)
        co_return Go::Cancel;
    if (m_ended)
        co_return Go::Hold;
    QPointer<ResultMails> self(this);
    const bool confirmed = co_await warned();
    if (!self)
        co_return Go::Cancel;
    // A warning the run's end took down was answered by nobody: the queue stays.
    if (m_ended)
        co_return Go::Hold;
    co_return confirmed ? Go::Send : Go::Cancel;
}

// Resetting m_warning ends a waiting warned() with false; because m_ended is already set, mayGo
// turns that into Hold and the queue stays.
void ResultMails::holdQueues()
{
    m_ended = true;
    m_queues.stopSendBidResultsTimer();
    m_queues.stopSendOutbidTimer();
    m_warning.reset();
}

// Keeps bit j only when it is both asked for and switched on for the member: addressSlots 0b101
// with only slot 2 switched on gives addresses 0b100. findItem returning 0 counts as not listed.
ResultMails::Owed ResultMails::owed(const ItemKey &item, int addressSlots) const
{
    Owed o;
    for (int j = 0; j < 3; ++j)
        if ((addressSlots & (1 << j)) && Keys::Member::EmailEn(j).of(item.member).get(m_state.settings))
            o.addresses |= 1 << j;
    o.listed = findItem(m_items, item) != 0;
    return o;
}

void ResultMails::noteOwed(QStringList &items, const MailQueues::Entry &entry, int addressSlots) const
{
    if (owed(entry.item, addressSlots).any())
        items.append(entry.item.number);
}

// Handed to SendSMTPMail so the slot leaves m_slotsLeft as soon as the server takes the mail,
// before the run resumes. It does nothing once the object is gone or no entry is being mailed.
std::function<void()> ResultMails::slotGone(int slot)
{
    return [self = QPointer<ResultMails>(this), slot] {
        if (self && self->m_slotsLeft)
            *self->m_slotsLeft &= ~slot;
    };
}

// While the server's answer is pending, the slot in flight is neither sent nor owed, so it is
// taken out here.
int ResultMails::notAwaitingAnswer(int addressSlots) const
{
    return m_smtp.answerPending() ? addressSlots & ~m_slotInFlight : addressSlots;
}

// The entry being mailed is always the one at m_resultsDone; it is named only while its mail
// awaits the server's answer.
QStringList ResultMails::resultsUnconfirmed() const
{
    QStringList items;
    const QVector<MailQueues::Entry> &queue = m_queues.bidResults();
    if (m_slotsLeft && m_smtp.answerPending() && m_slotInFlight && m_resultsDone < queue.size())
        noteOwed(items, queue[m_resultsDone], m_slotInFlight);
    return items;
}

QStringList ResultMails::outbidsUnconfirmed() const
{
    QStringList items;
    if (m_slotsLeft && m_smtp.answerPending() && m_slotInFlight)
        for (const MailQueues::Entry &e : m_outbidsSending)
            noteOwed(items, e, m_slotInFlight);
    return items;
}

// Entries before m_resultsDone are named only through m_resultsAgain, with their failed slots.
// Example: with m_resultsDone 2 and five queued, entry 2 uses the slots it has left and entries 3
// and 4 use their retry masks or all three slots.
QStringList ResultMails::resultsOwed() const
{
    QStringList items;
    for (const MailQueues::Entry &e : m_resultsAgain)
        noteOwed(items, e, m_retrySlots.value(tryKey(e.item, -1)));
    // The entries a run has not yet done with, the one it sends first.
    const QVector<MailQueues::Entry> &queue = m_queues.bidResults();
    // qMin keeps the start inside a queue that is shorter than m_resultsDone.
    for (qsizetype k = qMin(m_resultsDone, queue.size()); k < queue.size(); ++k) {
        const MailQueues::Entry &e = queue[k];
        const bool inProgress = k == m_resultsDone && m_slotsLeft;
        noteOwed(items, e, inProgress ? notAwaitingAnswer(*m_slotsLeft) : m_retrySlots.value(tryKey(e.item, -1), 0b111));
    }
    return items;
}

// Three groups are named: the members already set to retry (only their failed slots), the member
// being mailed (its slots left), and members not yet reached. Handled entries outside the first
// two groups are done.
QStringList ResultMails::outbidsOwed() const
{
    const auto retrySlots = [this](const MailQueues::Entry &e, int otherwise) {
        return m_retrySlots.value(QStringLiteral("outbid|") + e.item.member, otherwise);
    };
    QStringList items;
    for (const MailQueues::Entry &e : m_outbidsAgain)
        noteOwed(items, e, retrySlots(e, 0));
    for (const MailQueues::Entry &e : m_outbidsSending)
        noteOwed(items, e, notAwaitingAnswer(m_slotsLeft.value_or(0)));
    for (const MailQueues::Entry &e : m_queues.outbids())
        if (e.member != MailQueues::Handled)
            noteOwed(items, e, retrySlots(e, 0b111));
    return items;
}

// Slot -1 keys an entry's retry mask; slots 0-2 key the failure count of one address.
QString ResultMails::tryKey(const ItemKey &key, int slot)
{
    return key.number + QLatin1Char('|') + key.member + QLatin1Char('|') + QString::number(slot);
}

// With MaxTries 3, failures one and two log "Try n of 3" and allow a retry. The third logs the
// give-up and removes the count, so the same key queued later starts from zero.
bool ResultMails::retryAllowed(const QString &key, const QString &what)
{
    const int tries = ++m_failures[key];
    if (tries < MaxTries) {
        m_state.log(what + QStringLiteral(" Not Sent - Try ") + QString::number(tries) + QStringLiteral(" of ")
                    + QString::number(MaxTries) + QStringLiteral(" - Will Retry"));
        return true;
    }
    m_failures.remove(key);
    m_state.log(what + QStringLiteral(" Not Sent After ") + QString::number(MaxTries) + QStringLiteral(" Tries - Given Up"));
    return false;
}

QCoro::Task<> ResultMails::SendBidResults()
{
    // An empty queue returns before waiting for the turn.
    if (m_queues.bidResultsEmpty())
        co_return;
    // Awaited apart from the conditions: GCC 12 frees a task awaited inside one twice.
    const bool acquired = co_await acquire();
    if (!acquired)
        co_return;
    QPointer<ResultMails> self(this);
    // The queue is checked again after the wait, since a cancelled run may have emptied it
    // meanwhile.
    const Go go = co_await mayGo(!m_queues.bidResultsEmpty());
    if (!self)
        co_return;
    if (go != Go::Send) {
        if (go == Go::Cancel)
            m_queues.clearBidResults();
        m_running = false;
        co_return;
    }
    m_sending = true;
    // This run's entries; what the engine queues meanwhile waits for the next run.
    const QVector<MailQueues::Entry> run = m_queues.bidResults();
    m_resultsDone = 0;
    m_resultsAgain.clear();
    IniFile &s = m_state.settings;
    for (const MailQueues::Entry &e : run) {
        const QString entryKey = tryKey(e.item, -1);
        // A retried entry sends only the slotMask that failed before.
        const int slotMask = m_retrySlots.value(entryKey, 0b111);
        m_retrySlots.remove(entryKey);
        m_slotsLeft = slotMask;
        int failed = 0;
        for (int j = 0; j < 3; ++j) {
            const int slot = 1 << j;
            const Owed now = owed(e.item, slotMask & slot);
            if (now.addresses == 0)
                continue;
            if (!now.listed) {
                m_state.log(QStringLiteral("Bid Notification Email Not Sent - Item ") + e.item.number
                            + QStringLiteral(" Is No Longer Listed"));
                // An item gone from the list sends nothing for its remaining slots; the log names
                // it instead.
                break;
            }
            // Looked up again for each slot, because the list can change while a send is awaited.
            const int i = findItem(m_items, e.item);
            const QString body = bidResultBody(m_items[i], Keys::Member::EmailVer(j).of(e.item.member).get(s));
            const QString to = Keys::Member::Email(j).of(e.item.member).get(s);
            // Checked just before each send, so a stop that arrives during pacing leaves this mail
            // owed.
            if (m_stopped) {
                m_running = false;
                m_sending = false;
                co_return;
            }
            std::function<void()> gone = slotGone(slot);
            // Lets the unconfirmed lists see which slot awaits an answer.
            m_slotInFlight = slot;
            const bool sent = co_await m_smtp.SendSMTPMail(to, ResultSubject, body, std::move(gone));
            if (!self)
                co_return;
            m_slotInFlight = 0;
            if (!sent && m_stopped) {
                // Named by the exit as not sent; nothing is tried again.
                m_running = false;
                m_sending = false;
                co_return;
            }
            const QString key = tryKey(e.item, j);
            if (sent)
                m_failures.remove(key);
            else if (retryAllowed(key, QStringLiteral("Bid Notification Email For Item ") + e.item.number
                                           + QStringLiteral(" To ") + to))
                failed |= slot;
            // A slot given up after MaxTries leaves m_slotsLeft too, so it is no longer named as
            // owed.
            if (!(failed & slot))
                *m_slotsLeft &= ~slot;
            co_await m_smtp.pace(m_smtp.timings.betweenMailsMs);
            if (!self)
                co_return;
        }
        m_slotsLeft.reset();
        if (failed) {
            m_retrySlots.insert(entryKey, failed);
            m_resultsAgain.append(e);
        }
        ++m_resultsDone;
    }
    // Take this run's entries off the front; the ones to try again go first, then the newer ones.
    const QVector<MailQueues::Entry> rest = m_queues.bidResults().mid(qMin(run.size(), m_queues.bidResults().size()));
    const QVector<MailQueues::Entry> again = std::exchange(m_resultsAgain, {});
    m_resultsDone = 0;
    m_queues.clearBidResults();
    for (const MailQueues::Entry &e : again + rest)
        m_queues.queueBidResult(e.index, e.item);
    // The timer is restarted only for retries, and never once the run's end has begun.
    if (!again.isEmpty() && !m_ended)
        m_queues.restartSendBidResultsTimer();
    m_running = false;
    m_sending = false;
}

QCoro::Task<> ResultMails::SendOutBidNotification()
{
    if (m_queues.outbidsEmpty())
        co_return;
    const bool acquired = co_await acquire();
    if (!acquired)
        co_return;
    QPointer<ResultMails> self(this);
    const Go go = co_await mayGo(!m_queues.outbidsEmpty());
    if (!self)
        co_return;
    if (go != Go::Send) {
        if (go == Go::Cancel)
            m_queues.clearOutbids();
        m_running = false;
        co_return;
    }
    m_sending = true;
    IniFile &s = m_state.settings;
    m_outbidsAgain.clear();
    // Each pass takes the first member with unhandled entries; marking that member handled makes
    // the next pass find the next one.
    for (;;) {
        // The member of this pass: the first one not yet mailed, in queue order.
        const QVector<MailQueues::Entry> &queue = m_queues.outbids();
        const auto next = std::find_if(queue.begin(), queue.end(),
                                       [](const MailQueues::Entry &e) { return e.member != MailQueues::Handled; });
        if (next == queue.end())
            break;
        const QString member = next->member;
        QString body;
        QVector<MailQueues::Entry> mine;
        // All the member's entries are gathered into one body; unlisted items are logged and left
        // out.
        for (const MailQueues::Entry &e : queue) {
            if (e.member != member)
                continue;
            mine.append(e);
            if (const int i = findItem(m_items, e.item); i != 0)
                body += outbidLine(m_items[i]);
            else
                m_state.log(QStringLiteral("Outbid Notice Not Sent - Item ") + e.item.number
                            + QStringLiteral(" Is No Longer Listed"));
        }
        m_queues.markOutbidsHandled(member);
        m_outbidsSending = mine;
        const QString memberKey = QStringLiteral("outbid|") + member;
        const int slotMask = m_retrySlots.value(memberKey, 0b111);
        m_retrySlots.remove(memberKey);
        m_slotsLeft = slotMask;
        int failed = 0;
        for (int j = 0; j < 3; ++j) {
            const int slot = 1 << j;
            // The member's slots are the same for each of its entries; the body holds the listed ones.
            if (!body.isEmpty() && owed(mine.first().item, slotMask & slot).addresses != 0) {
                const QString to = Keys::Member::Email(j).of(member).get(s);
                if (m_stopped) {
                    m_running = false;
                    m_sending = false;
                    co_return;
                }
                std::function<void()> gone = slotGone(slot);
                m_slotInFlight = slot;
                const bool sent = co_await m_smtp.SendSMTPMail(to, OutbidSubject, body, std::move(gone));
                if (!self)
                    co_return;
                m_slotInFlight = 0;
                if (!sent && m_stopped) {
                    m_running = false;
                    m_sending = false;
                    co_return;
                }
                const QString key = memberKey + QLatin1Char('|') + QString::number(j);
                if (sent)
                    m_failures.remove(key);
                else if (retryAllowed(key, QStringLiteral("Outbid Notice For ") + member + QStringLiteral(" To ") + to))
                    failed |= slot;
                if (!(failed & slot))
                    *m_slotsLeft &= ~slot;
            }
            co_await m_smtp.pace(m_smtp.timings.betweenMailsMs);
            if (!self)
                co_return;
        }
        m_slotsLeft.reset();
        m_outbidsSending.clear();
        if (failed) {
            m_retrySlots.insert(memberKey, failed);
            m_outbidsAgain += mine;
        }
    }
    // Only the entries of members with failed slots are queued again; everything else in the queue
    // is cleared.
    const QVector<MailQueues::Entry> again = std::exchange(m_outbidsAgain, {});
    m_queues.clearOutbids();
    for (const MailQueues::Entry &e : again)
        m_queues.queueOutbid(e.index, e.item);
    if (!again.isEmpty() && !m_ended)
        m_queues.restartSendOutbidTimer();
    m_running = false;
    m_sending = false;
}

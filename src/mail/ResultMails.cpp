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
    connect(&queues, &MailQueues::SendBidResultsTimer_Timer, this,
            [this] { QCoro::connect(SendBidResults(), this, [] {}); });
    connect(&queues, &MailQueues::SendOutbidTimer_Timer, this,
            [this] { QCoro::connect(SendOutBidNotification(), this, [] {}); });
}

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

QString ResultMails::outbidLine(const AuctionItem &item)
{
    return QStringLiteral("Outbid Notice on Item: ") + item.ItemNumber + QStringLiteral(", Current Bid = ") + item.CurBid
           + QStringLiteral(", Your Bid = ") + item.MyBid + CrLf;
}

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

QCoro::Task<bool> ResultMails::warned()
{
    std::unique_ptr<TimedMessage> box = m_questions.DisplayMsg(WarningText, true, 15, 10, true);
    if (!box)
        co_return true; // no window to ask: as when the count-down runs out
    TimedMessage *b = box.get();
    const auto answered = [b] { return b->MsgBoxOK() || b->MsgBoxCancel(); };
    co_await waitUntil(-1, answered);
    co_return box->MsgBoxOK();
}

QString ResultMails::tryKey(const ItemKey &key, int slot)
{
    return key.number + QLatin1Char('|') + key.member + QLatin1Char('|') + QString::number(slot);
}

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
    if (m_queues.bidResultsEmpty())
        co_return;
    // Awaited apart from the conditions: GCC 12 frees a task awaited inside one twice.
    const bool acquired = co_await acquire();
    if (!acquired)
        co_return;
    QPointer<ResultMails> self(this);
    bool confirmed = false;
    if (!m_queues.bidResultsEmpty())
        confirmed = co_await warned();
    if (!confirmed) {
        if (self) {
            m_queues.clearBidResults();
            m_running = false;
        }
        co_return;
    }
    // This run's entries; what the engine queues meanwhile waits for the next run.
    const QVector<MailQueues::Entry> run = m_queues.bidResults();
    QVector<MailQueues::Entry> again;
    IniFile &s = m_state.settings;
    for (const MailQueues::Entry &e : run) {
        const QString entryKey = tryKey(e.item, -1);
        // A retried entry sends only the slotMask that failed before.
        const int slotMask = m_retrySlots.value(entryKey, 0b111);
        m_retrySlots.remove(entryKey);
        int failed = 0;
        for (int j = 0; j < 3; ++j) {
            if (!(slotMask & (1 << j)) || !Keys::Member::EmailEn(j).of(e.item.member).get(s))
                continue;
            const int i = findItem(m_items, e.item);
            if (i == 0) {
                m_state.log(QStringLiteral("Bid Notification Email Not Sent - Item ") + e.item.number
                            + QStringLiteral(" Is No Longer Listed"));
                break;
            }
            const QString body = bidResultBody(m_items[i], Keys::Member::EmailVer(j).of(e.item.member).get(s));
            const QString to = Keys::Member::Email(j).of(e.item.member).get(s);
            const bool sent = co_await m_smtp.SendSMTPMail(to, ResultSubject, body);
            if (!self)
                co_return;
            const QString key = tryKey(e.item, j);
            if (sent)
                m_failures.remove(key);
            else if (retryAllowed(key, QStringLiteral("Bid Notification Email For Item ") + e.item.number
                                           + QStringLiteral(" To ") + to))
                failed |= 1 << j;
            co_await pauseMs(m_smtp.timings.betweenMailsMs);
            if (!self)
                co_return;
        }
        if (failed) {
            m_retrySlots.insert(entryKey, failed);
            again.append(e);
        }
    }
    // Take this run's entries off the front; the ones to try again go first, then the newer ones.
    const QVector<MailQueues::Entry> rest = m_queues.bidResults().mid(qMin(run.size(), m_queues.bidResults().size()));
    m_queues.clearBidResults();
    for (const MailQueues::Entry &e : again + rest)
        m_queues.queueBidResult(e.index, e.item);
    if (!again.isEmpty())
        m_queues.restartSendBidResultsTimer();
    m_running = false;
}

QCoro::Task<> ResultMails::SendOutBidNotification()
{
    if (m_queues.outbidsEmpty())
        co_return;
    const bool acquired = co_await acquire();
    if (!acquired)
        co_return;
    QPointer<ResultMails> self(this);
    bool confirmed = false;
    if (!m_queues.outbidsEmpty())
        confirmed = co_await warned();
    if (!confirmed) {
        if (self) {
            m_queues.clearOutbids();
            m_running = false;
        }
        co_return;
    }
    IniFile &s = m_state.settings;
    QVector<MailQueues::Entry> again;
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
        const QString memberKey = QStringLiteral("outbid|") + member;
        const int slotMask = m_retrySlots.value(memberKey, 0b111);
        m_retrySlots.remove(memberKey);
        int failed = 0;
        for (int j = 0; j < 3; ++j) {
            if ((slotMask & (1 << j)) && !body.isEmpty() && Keys::Member::EmailEn(j).of(member).get(s)) {
                const QString to = Keys::Member::Email(j).of(member).get(s);
                const bool sent = co_await m_smtp.SendSMTPMail(to, OutbidSubject, body);
                if (!self)
                    co_return;
                const QString key = memberKey + QLatin1Char('|') + QString::number(j);
                if (sent)
                    m_failures.remove(key);
                else if (retryAllowed(key, QStringLiteral("Outbid Notice For ") + member + QStringLiteral(" To ") + to))
                    failed |= 1 << j;
            }
            co_await pauseMs(m_smtp.timings.betweenMailsMs);
            if (!self)
                co_return;
        }
        if (failed) {
            m_retrySlots.insert(memberKey, failed);
            again += mine;
        }
    }
    m_queues.clearOutbids();
    for (const MailQueues::Entry &e : again)
        m_queues.queueOutbid(e.index, e.item);
    if (!again.isEmpty())
        m_queues.restartSendOutbidTimer();
    m_running = false;
}

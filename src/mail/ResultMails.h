#pragma once
#include "common/WindowPort.h"
#include "core/ListChangeGuard.h"
#include "engine/MailQueues.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class ItemList;
class Questions;
class SmtpClient;
struct AppState;
struct AuctionItem;

// The result mails and outbid notices that the bidding engine queues: when a queue's 15-second timer
// runs out, a warning with a 15-second count-down (Cancel drops everything queued), then one mail per
// queued result and enabled address of its member (standard or short form), and one outbid notice per
// member and enabled address listing all of the member's queued items.
//
// Entries name their item by number and member, so a list that was sorted or shortened meanwhile gets
// no mail about the wrong item; an item that has gone is logged and left out. A mail the server did not
// take stays queued: it is tried again when the timer next runs out (the timer is started again), up to
// MaxTries times in all, and the last failure is logged with the item; nothing is dropped silently.
// One run at a time, and one warning at a time: the senders wait for each other.
//
// At the run's end (holdQueues) a run that sends goes on to its end, unpaced; none begins to send from
// there, a warning that shows goes at once, and what is still queued is named by the exit (resultsOwed,
// outbidsOwed). A mail is owed until the server has taken it. Once the exit has named what is owed
// (stopSending), no mail begins any more: one named as not sent stays so. A mail written whole whose
// answer has not come (SmtpClient::answerPending) is neither sent nor owed: the server may be taking
// it; the exit waits for that answer, or names it as unconfirmed (resultsUnconfirmed,
// outbidsUnconfirmed).
class ResultMails : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxTries = 3;

    ResultMails(AppState &state, ItemList &items, MailQueues &queues, SmtpClient &smtp, Questions &questions,
                QObject *parent = nullptr);

    QCoro::Task<> SendBidResults();
    QCoro::Task<> SendOutBidNotification();
    bool running() const { return m_running; }
    // A run is past its warning and sends.
    bool sending() const { return m_sending; }
    // The run's end has begun: the timers stop, a warning that shows goes, and a run that has not yet
    // begun to send never does (its mails stay queued, for the exit to name). A run that sends goes on.
    void holdQueues();
    // The items of the mails not yet sent: each queued entry whose mails have not all gone (a run that
    // sends has sent some), once, in queue order, when its item is still listed and its member has an
    // address switched on for a mail still to go. Entries that would send nothing are not named.
    QStringList resultsOwed() const;
    QStringList outbidsOwed() const;
    // The items of the mail written whole and waiting for the server's answer, when it is one of these.
    QStringList resultsUnconfirmed() const;
    QStringList outbidsUnconfirmed() const;
    // The exit has named the mails owed: the run that sends ends before its next mail, which stays owed.
    void stopSending() { m_stopped = true; }

    static QString bidResultBody(const AuctionItem &item, bool shortForm);
    static QString outbidLine(const AuctionItem &item);
    static const QString WarningText;
    static const QString ResultSubject;
    static const QString OutbidSubject;

private:
    // What a run does once it has its turn.
    enum class Go {
        Send,
        Cancel, // the warning was cancelled (or there is nothing to send): the queue is emptied
        Hold,   // the run's end has begun: the queue stays as it is
    };
    QCoro::Task<bool> acquire();
    // Shows the warning and waits for its answer: true to send, false after Cancel.
    QCoro::Task<bool> warned();
    // The warning, unless the run's end has begun: whether the run sends.
    QCoro::Task<Go> mayGo(bool queued);
    // What an entry still owes: of the address slots given (bits 0-2), those switched on for its member,
    // and whether its item is still listed; a mail goes (and is owed) only then. The senders and the
    // lists of what is owed both go by it.
    struct Owed
    {
        int addresses = 0; // bits 0-2
        bool listed = false;
        bool any() const { return listed && addresses != 0; }
    };
    Owed owed(const ItemKey &item, int addressSlots) const;
    // Notes the entry's item when it still owes a mail through one of addressSlots.
    void noteOwed(QStringList &items, const MailQueues::Entry &entry, int addressSlots) const;
    // Marks the slot's mail of the entry (or member) being mailed as gone: the server has taken it.
    std::function<void()> slotGone(int slot);
    static QString tryKey(const ItemKey &key, int slot);
    // Counts a failed try of a mail; true when it may be tried again.
    bool retryAllowed(const QString &key, const QString &what);

    AppState &m_state;
    ItemList &m_items;
    MailQueues &m_queues;
    SmtpClient &m_smtp;
    Questions &m_questions;
    bool m_running = false;
    bool m_sending = false;
    bool m_ended = false;
    bool m_stopped = false;
    // The warning of the run that has its turn, while it shows.
    std::unique_ptr<TimedMessage> m_warning;
    QHash<QString, int> m_failures;   // mail (item or member, slot) -> failed tries so far
    QHash<QString, int> m_retrySlots; // entry -> the address slots (bits 0-2) still to send
    // While a result run sends: how many of its entries (the queue's first) are done with, and those of
    // them to be tried again.
    qsizetype m_resultsDone = 0;
    QVector<MailQueues::Entry> m_resultsAgain;
    // While an outbid run sends: the entries of the member being mailed, and those to be tried again.
    QVector<MailQueues::Entry> m_outbidsSending;
    QVector<MailQueues::Entry> m_outbidsAgain;
    // The address slots of the entry (or member) being mailed that have not yet gone; none between them.
    std::optional<int> m_slotsLeft;
    // The slot whose mail the client has under way (0 when none).
    int m_slotInFlight = 0;
    // Of the address slots given, those not waiting for the server's answer to their mail.
    int notAwaitingAnswer(int addressSlots) const;
};

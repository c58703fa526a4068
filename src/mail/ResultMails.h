#pragma once
#include "core/ListChangeGuard.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

class ItemList;
class MailQueues;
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

    static QString bidResultBody(const AuctionItem &item, bool shortForm);
    static QString outbidLine(const AuctionItem &item);
    static const QString WarningText;
    static const QString ResultSubject;
    static const QString OutbidSubject;

private:
    QCoro::Task<bool> acquire();
    // Shows the warning and waits for its answer: true to send, false after Cancel.
    QCoro::Task<bool> warned();
    static QString tryKey(const ItemKey &key, int slot);
    // Counts a failed try of a mail; true when it may be tried again.
    bool retryAllowed(const QString &key, const QString &what);

    AppState &m_state;
    ItemList &m_items;
    MailQueues &m_queues;
    SmtpClient &m_smtp;
    Questions &m_questions;
    bool m_running = false;
    QHash<QString, int> m_failures;   // mail (item or member, slot) -> failed tries so far
    QHash<QString, int> m_retrySlots; // entry -> the address slots (bits 0-2) still to send
};

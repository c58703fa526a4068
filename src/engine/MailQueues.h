#pragma once
#include "core/ListChangeGuard.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class ItemList;

// The queues of result mails and outbid notices that the bidding engine fills and the mail senders
// empty, with the two 15-second timers that start the senders, and the request to shut the PC down
// once the result mails are out.
//
// Each entry names the item by its place in the list at the moment it was queued (that is what the
// texts carry) and also by its number and member, so a sender that runs after the list was sorted or
// shortened finds the right record with currentIndex().
class MailQueues : public QObject
{
    Q_OBJECT
public:
    static constexpr int SendDelayMs = 15000;
    // The member field of an outbid entry whose mail has gone out.
    static inline const QString Handled = QStringLiteral("Null");

    struct Entry
    {
        int index = 0;  // the item's place in the list when it was queued
        QString member; // the item's member (Handled once its outbid mail went out)
        ItemKey item;   // number and member of the item
    };

    explicit MailQueues(QObject *parent = nullptr);

    // ---- Result mails ----
    // "3;alice;7;bob": index and member of each entry, all joined by ";", no trailing ";".
    QString BidResultsQueue() const;
    const QVector<Entry> &bidResults() const { return m_results; }
    bool bidResultsEmpty() const { return m_results.isEmpty(); }
    void queueBidResult(int index, const ItemKey &item);
    void clearBidResults() { m_results.clear(); }

    // ---- Outbid notices ----
    // "4;alice;9;alice;": index ";" member ";" for each entry.
    QString OutbidQueue() const;
    const QVector<Entry> &outbids() const { return m_outbids; }
    bool outbidsEmpty() const { return m_outbids.isEmpty(); }
    void queueOutbid(int index, const ItemKey &item);
    // Marks every entry of the member (exact) as handled; its texts then read index;Null;.
    void markOutbidsHandled(const QString &member);
    void clearOutbids() { m_outbids.clear(); }

    // Where the entry's item is now (0 when it is gone).
    static int currentIndex(const ItemList &items, const Entry &entry);

    // ---- Timers (one-shot; starting a running one starts its wait again) ----
    void restartSendBidResultsTimer();
    bool sendBidResultsTimerActive() const { return m_resultsTimer.isActive(); }
    void stopSendBidResultsTimer() { m_resultsTimer.stop(); }
    void restartSendOutbidTimer();
    bool sendOutbidTimerActive() const { return m_outbidTimer.isActive(); }
    void stopSendOutbidTimer() { m_outbidTimer.stop(); }
    void setSendDelayMs(int ms);

    // ---- Shutdown after the result mails ----
    // 1 = start the shutdown countdown once the result mails are out.
    int ShutdownAfterResults = 0;
    // For the one-second tick: true (and the flag cleared) when the shutdown is asked for, no result
    // mail waits and the result timer is off; the caller then starts the countdown.
    bool takeShutdownDue();

signals:
    // The timer ran out (it is off again): run the sender now.
    void SendBidResultsTimer_Timer();
    void SendOutbidTimer_Timer();

private:
    QVector<Entry> m_results;
    QVector<Entry> m_outbids;
    QTimer m_resultsTimer;
    QTimer m_outbidTimer;
};

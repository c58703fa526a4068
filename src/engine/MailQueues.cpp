/*
 * Holds the queued result mails and outbid notices as entries and renders them as ";"-joined
 * texts, runs two one-shot timers whose timeouts are passed on as the sender signals, and decides
 * when an asked-for shutdown may start. Each entry keeps its queue-time index together with the
 * item key, so currentIndex can find the item again.
 */
#include "engine/MailQueues.h"

#include "core/ItemList.h"

MailQueues::MailQueues(QObject *parent)
    : QObject(parent)
{
    // Both timers get the same one-shot setup and delay; setSendDelayMs later changes both
    // together.
    for (QTimer *t : {&m_resultsTimer, &m_outbidTimer}) {
        t->setSingleShot(true);
        t->setInterval(SendDelayMs);
    }
    connect(&m_resultsTimer, &QTimer::timeout, this, &MailQueues::SendBidResultsTimer_Timer);
    connect(&m_outbidTimer, &QTimer::timeout, this, &MailQueues::SendOutbidTimer_Timer);
}

QString MailQueues::BidResultsQueue() const
{
    QString text;
    for (const Entry &e : m_results) {
        // The separator goes before every entry but the first, so this text has no trailing ";",
        // unlike OutbidQueue's.
        if (!text.isEmpty())
            text += QLatin1Char(';');
        text += QString::number(e.index) + QLatin1Char(';') + e.member;
    }
    return text;
}

void MailQueues::queueBidResult(int index, const ItemKey &item)
{
    m_results.append({index, item.member, item});
}

QString MailQueues::OutbidQueue() const
{
    QString text;
    for (const Entry &e : m_outbids)
        text += QString::number(e.index) + QLatin1Char(';') + e.member + QLatin1Char(';');
    return text;
}

void MailQueues::queueOutbid(int index, const ItemKey &item)
{
    m_outbids.append({index, item.member, item});
}

void MailQueues::markOutbidsHandled(const QString &member)
{
    for (Entry &e : m_outbids)
        if (e.member == member)
            e.member = Handled;
}

int MailQueues::currentIndex(const ItemList &items, const Entry &entry)
{
    // The stored index is not used here; the lookup goes by the entry's item key.
    return findItem(items, entry.item);
}

void MailQueues::restartSendBidResultsTimer()
{
    m_resultsTimer.start();
}

void MailQueues::restartSendOutbidTimer()
{
    m_outbidTimer.start();
}

void MailQueues::setSendDelayMs(int ms)
{
    m_resultsTimer.setInterval(ms);
    m_outbidTimer.setInterval(ms);
}

bool MailQueues::takeShutdownDue()
{
    if (ShutdownAfterResults != 1 || m_resultsTimer.isActive() || !m_results.isEmpty())
        return false;
    // Clearing the flag makes a true answer come once per request.
    ShutdownAfterResults = 0;
    return true;
}

#include "shell/TakenWork.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "mail/RemoteControl.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"
#include "shell/ClipboardIntake.h"

#include <algorithm>
#include <climits>

TakenWork::TakenWork(AppState &state, const Parts &parts)
    : m_state(state), m_parts(parts)
{
}

QString TakenWork::notAddedLine(const QString &itemNumber)
{
    return QStringLiteral("Item ") + itemNumber + QStringLiteral(" Not Added - Program Ended");
}

QString TakenWork::answerNotReadLine(const QString &itemNumber)
{
    return QStringLiteral("Bid Answer Not Read - Item ") + itemNumber + QStringLiteral(" - Program Ended");
}

QString TakenWork::notSentLine(const QString &address)
{
    return QStringLiteral("Remote Reply Not Sent - ") + address + QStringLiteral(" - Program Ended");
}

QString TakenWork::resultNotSentLine(const QString &itemNumber)
{
    return QStringLiteral("Bid Notification Email Not Sent - Item ") + itemNumber + QStringLiteral(" - Program Ended");
}

QString TakenWork::outbidNotSentLine(const QString &itemNumber)
{
    return QStringLiteral("Outbid Notice Not Sent - Item ") + itemNumber + QStringLiteral(" - Program Ended");
}

QString TakenWork::resultUnconfirmedLine(const QString &itemNumber)
{
    return QStringLiteral("Bid Notification Email Unconfirmed - Item ") + itemNumber
           + QStringLiteral(" - No Answer From The Server - Program Ended");
}

QString TakenWork::outbidUnconfirmedLine(const QString &itemNumber)
{
    return QStringLiteral("Outbid Notice Unconfirmed - Item ") + itemNumber
           + QStringLiteral(" - No Answer From The Server - Program Ended");
}

QString TakenWork::replyUnconfirmedLine(const QString &address)
{
    return QStringLiteral("Remote Reply Unconfirmed - ") + address
           + QStringLiteral(" - No Answer From The Server - Program Ended");
}

void TakenWork::begin()
{
    m_parts.intake.releaseHeldAndClose();
    // As the tray icon's right click does: the items of the group already added stay.
    m_state.AddingItems = false;
    m_parts.mails.holdQueues();
    m_parts.remote.startNoMoreChecks();
    m_parts.scheduler.issueOnlyAdds();
    m_parts.smtp.endPacing();
}

QStringList TakenWork::itemsUnderWay() const
{
    QStringList numbers;
    // A number listed already (an item whose page copy is being written is listed and saved) loses
    // nothing: its add, if any is to come, would find it there.
    const ItemList &items = m_parts.items;
    const auto note = [&numbers, &items](const QStringList &more) {
        for (const QString &n : more) {
            const QString number = n.trimmed();
            if (!number.isEmpty() && !numbers.contains(number) && items.indexOf(number) == 0)
                numbers.append(number);
        }
    };
    note(m_parts.adder.adding());
    note(m_parts.intake.handOversUnderWay());
    note(m_state.AddQueue);
    return numbers;
}

bool TakenWork::underWay() const
{
    if (m_named)
        return false;
    return !itemsUnderWay().isEmpty() || !m_parts.placement.answersAwaited().isEmpty()
           || !m_parts.adder.pageCopies().isEmpty() || m_parts.mails.sending()
           || m_parts.remote.check() == RemoteControl::Check::Taken;
}

QCoro::Task<bool> TakenWork::finish(std::chrono::milliseconds within)
{
    if (m_named)
        co_return m_whole;
    const auto done = [this] { return !underWay(); };
    const int ms = int(std::clamp<qint64>(within.count(), 0, INT_MAX));
    co_await waitUntil(ms, done);
    if (m_named)
        co_return m_whole;
    RemoteControl &remote = m_parts.remote;
    ItemAdder &adder = m_parts.adder;
    SmtpClient &smtp = m_parts.smtp;
    stopMails();
    RemoteControl::Dropped requests = remote.dropRequests();
    adder.stopPageCopies();
    // The record of a check's mails, or a page copy, replacing its file as the time runs out, or a mail
    // written whole whose answer has not come: what it becomes is known once it has landed or failed, or
    // the server has answered, which the main loop waits for, running, with part of what the end keeps
    // for itself.
    // A mail the server has taken is the run's to log as sent: it begins nothing more, so its end follows.
    const bool recordLanding = requests == RemoteControl::Dropped::Landing;
    const ResultMails &mails = m_parts.mails;
    const auto settled = [&remote, &adder, &smtp, &mails, recordLanding] {
        return (!recordLanding || remote.droppedRequests() != RemoteControl::Dropped::Landing)
               && !adder.pageCopyLanding() && !smtp.answerPending() && !mails.sending();
    };
    const bool landing = !settled();
    if (landing) {
        const int landingMs = int(std::chrono::milliseconds(LeftForTheEnd).count() / 2);
        co_await waitUntil(landingMs, settled);
    }
    if (m_named)
        co_return m_whole;
    if (recordLanding)
        requests = remote.droppedRequests();
    co_return logDroppedAs(requests);
}

bool TakenWork::logDropped()
{
    if (m_named)
        return m_whole;
    stopMails();
    return logDroppedAs(m_parts.remote.dropRequests());
}

void TakenWork::stopMails()
{
    // The run under way begins no further mail, and one not yet written whole never reaches the server:
    // what is named as not sent below stays so.
    m_parts.mails.stopSending();
    m_parts.smtp.stopUnsent();
}

bool TakenWork::logDroppedAs(RemoteControl::Dropped requests)
{
    m_named = true;
    const QStringList bids = m_parts.placement.answersAwaited();
    for (const QString &n : bids)
        m_state.log(answerNotReadLine(n));
    const QStringList items = itemsUnderWay();
    for (const QString &n : items)
        m_state.log(notAddedLine(n));
    // What was named as not added stays so, whatever page an add under way still gets.
    m_parts.adder.stopAdding();
    QStringList replies = m_parts.remote.actions().owedReplies();
    // A reply written whole whose answer has not come may be the server's yet.
    const SmtpClient &smtp = m_parts.smtp;
    const bool replyUnconfirmed = smtp.answerPending() && m_parts.mails.resultsUnconfirmed().isEmpty()
                                  && m_parts.mails.outbidsUnconfirmed().isEmpty() && replies.removeOne(smtp.pendingTo());
    if (replyUnconfirmed)
        m_state.log(replyUnconfirmedLine(smtp.pendingTo()));
    for (const QString &to : replies)
        m_state.log(notSentLine(to));
    // Requests not yet taken up owe no reply by name yet. Whether the user must send them again depends
    // on whether their mails are recorded as handled; a record still being written is kept from landing,
    // so that the next start carries them out. A check that has nothing more of them to do (its record
    // of other mails) drops nothing. A record still landing when the end can wait no longer may land
    // or not once the program has ended: either way the next start takes them up, carrying them out
    // when it never landed, or naming each as not carried out and answering it when it did (their note
    // beside the seen list).
    if (requests == RemoteControl::Dropped::ForGood)
        m_state.log(NotCarriedOutLine);
    else if (requests == RemoteControl::Dropped::ToNextStart || requests == RemoteControl::Dropped::Landing)
        m_state.log(LeftForNextStartLine);
    const bool notCarriedOut = requests != RemoteControl::Dropped::None;
    const bool noCopyOrMailDropped = logDroppedCopiesAndMails();
    m_whole = bids.isEmpty() && items.isEmpty() && replies.isEmpty() && !replyUnconfirmed && !notCarriedOut && noCopyOrMailDropped;
    return m_whole;
}

bool TakenWork::logDroppedCopiesAndMails()
{
    // A copy named as not saved never replaces its file after the line (one still landing may yet).
    const QStringList copies = m_parts.adder.namePageCopies();
    for (const QString &n : copies)
        m_state.log(ItemAdder::pageNotSavedLine(n));
    const QStringList results = m_parts.mails.resultsOwed();
    for (const QString &n : results)
        m_state.log(resultNotSentLine(n));
    const QStringList outbids = m_parts.mails.outbidsOwed();
    for (const QString &n : outbids)
        m_state.log(outbidNotSentLine(n));
    const QStringList resultsUnconfirmed = m_parts.mails.resultsUnconfirmed();
    for (const QString &n : resultsUnconfirmed)
        m_state.log(resultUnconfirmedLine(n));
    const QStringList outbidsUnconfirmed = m_parts.mails.outbidsUnconfirmed();
    for (const QString &n : outbidsUnconfirmed)
        m_state.log(outbidUnconfirmedLine(n));
    return copies.isEmpty() && results.isEmpty() && outbids.isEmpty() && resultsUnconfirmed.isEmpty()
           && outbidsUnconfirmed.isEmpty();
}

#include "shell/TakenWork.h"

#include "common/AppState.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "mail/RemoteControl.h"
#include "mail/ResultMails.h"
#include "shell/ClipboardIntake.h"

#include <algorithm>
#include <climits>

TakenWork::TakenWork(AppState &state, ClipboardIntake &intake, ItemAdder &adder, RemoteControl &remote,
                     ResultMails &mails)
    : m_state(state), m_intake(intake), m_adder(adder), m_remote(remote), m_mails(mails)
{
}

QString TakenWork::notAddedLine(const QString &itemNumber)
{
    return QStringLiteral("Item ") + itemNumber + QStringLiteral(" Not Added - Program Ended");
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

void TakenWork::begin()
{
    m_intake.releaseHeldAndClose();
    // As the tray icon's right click does: the items of the group already added stay.
    m_state.AddingItems = false;
    m_mails.endRuns();
    m_remote.runEnds();
}

QStringList TakenWork::itemsUnderWay() const
{
    QStringList numbers;
    // An item whose page copy is being written is listed and saved: its hand-over is done.
    const QStringList &copying = m_adder.pageCopies();
    const auto note = [&numbers, &copying](const QStringList &more) {
        for (const QString &n : more) {
            const QString number = n.trimmed();
            if (!number.isEmpty() && !numbers.contains(number) && !copying.contains(number))
                numbers.append(number);
        }
    };
    note(m_adder.adding());
    note(m_intake.handOversUnderWay());
    note(m_state.AddQueue);
    return numbers;
}

bool TakenWork::underWay() const
{
    return !itemsUnderWay().isEmpty() || !m_adder.pageCopies().isEmpty() || m_mails.sending()
           || m_remote.check() == RemoteControl::Check::Taken;
}

QCoro::Task<bool> TakenWork::finish(std::chrono::milliseconds within)
{
    const auto done = [this] { return !underWay(); };
    const int ms = int(std::clamp<qint64>(within.count(), 0, INT_MAX));
    co_await waitUntil(ms, done);
    co_return logDropped();
}

bool TakenWork::logDropped()
{
    const QStringList items = itemsUnderWay();
    for (const QString &n : items)
        m_state.log(notAddedLine(n));
    const QStringList replies = m_remote.actions().owedReplies();
    for (const QString &to : replies)
        m_state.log(notSentLine(to));
    // Requests whose mails are recorded as handled (or may be: the record may still land) and that are
    // not yet taken up owe no reply by name yet; they are dropped all the same, and never looked at
    // again. A check that has nothing more of them to do (its record of other mails) drops nothing.
    const bool notCarriedOut = m_remote.requestsNotCarriedOut();
    if (notCarriedOut)
        m_state.log(NotCarriedOutLine);
    const bool noCopyOrMailDropped = logDroppedCopiesAndMails();
    return items.isEmpty() && replies.isEmpty() && !notCarriedOut && noCopyOrMailDropped;
}

bool TakenWork::logDroppedCopiesAndMails()
{
    const QStringList copies = m_adder.pageCopies();
    for (const QString &n : copies)
        m_state.log(ItemAdder::pageNotSavedLine(n));
    const QStringList results = m_mails.resultsOwed();
    for (const QString &n : results)
        m_state.log(resultNotSentLine(n));
    const QStringList outbids = m_mails.outbidsOwed();
    for (const QString &n : outbids)
        m_state.log(outbidNotSentLine(n));
    return copies.isEmpty() && results.isEmpty() && outbids.isEmpty();
}

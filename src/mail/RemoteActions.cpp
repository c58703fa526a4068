#include "mail/RemoteActions.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "core/AddItem.h"
#include "core/EndTimeFormat.h"
#include "core/ItemFlags.h"
#include "core/ItemList.h"
#include "engine/BidSetup.h"
#include "mail/ExeFiles.h"
#include "mail/SmtpClient.h"

#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>

const QString RemoteActions::ReplySubject = QStringLiteral("QLII Remote Reply");

namespace {
// A remote bid that reads as an amount, as it is stored: the mail's own text, or the stored form where a
// currency sign came with it (the site's bid form takes no sign).
QString remoteAmountAsWritten(const QString &written, const QString &normalised)
{
    const QString t = written.trimmed();
    const QString symbol = QLocale().currencySymbol(QLocale::CurrencySymbol);
    if (!symbol.isEmpty() && t.contains(symbol))
        return normalised;
    return t;
}
} // namespace

RemoteActions::RemoteActions(AppState &state, ItemList &items, ItemAdder &adder, SmtpClient &smtp, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_fields(state, items)
    , m_adder(adder)
    , m_smtp(smtp)
{
}

QString RemoteActions::dateText() const
{
    // The user's date picture is the program's own ("dd-mmm-yy"), not Qt's: written as the end times are.
    return formatDatePicture(m_state.now().date(), m_state.ShortDateFmt);
}

QCoro::Task<> RemoteActions::reply(QString to, QString subject, QString body, Owed owed)
{
    QPointer<RemoteActions> self(this);
    const bool settles = owed == Owed::Settled;
    // Named by the end as not sent: it stays so.
    if (m_stopped)
        co_return;
    if (mayMail && !mayMail(to)) {
        m_state.log(QStringLiteral("Remote Reply Not Sent - ") + to + QStringLiteral(" Is Not A Listed Address"));
        if (settles)
            m_owed.removeOne(to);
        co_return;
    }
    // Owed no more the moment the server has the mail, not once its dialogue and pause are over.
    std::function<void()> accepted = [self, to, settles] {
        if (self && settles)
            self->m_owed.removeOne(to);
    };
    const bool sent = co_await m_smtp.SendSMTPMail(to, subject, body, std::move(accepted));
    if (self && settles && !sent)
        m_owed.removeOne(to);
}

QCoro::Task<> RemoteActions::sendRefusal(QString to, QString subject, QString body)
{
    m_owed.append(to);
    co_await reply(to, subject, body, Owed::Settled);
}

QCoro::Task<> RemoteActions::ProcessRem(QVector<RemoteRequests::Request> queue)
{
    // Taken over before the first wait: the check that hands the queue over counts it until then.
    m_ahead = queue.size();
    if (queue.isEmpty())
        co_return;
    QPointer<RemoteActions> self(this);
    bool combined = queue.size() > 1;
    for (const auto &r : queue)
        combined = combined && r.sender == queue.first().sender;
    QString text;
    m_state.log(QStringLiteral("Processing Remote Request From ") + queue.first().sender);
    const int pause = m_smtp.timings.betweenMailsMs;
    // One mail for all owes it from the start; otherwise each request owes its own once taken up.
    const QString &combinedTo = queue.first().sender;
    if (combined && std::any_of(queue.cbegin(), queue.cend(), [](const auto &r) { return !r.isCommand(); }))
        m_owed.append(combinedTo);

    for (qsizetype k = 0; k < queue.size(); ++k) {
        const RemoteRequests::Request &r = queue.at(k);
        // Those the end named as not carried out stay so.
        if (!self || m_stopped)
            co_return;
        if (takingUp) {
            co_await takingUp(k);
            if (!self || m_stopped)
                co_return;
        }
        --m_ahead;
        if (r.isCommand()) {
            co_await Process_Remote_Cmd(r.sender, r.member, r.value);
            continue;
        }
        if (!combined)
            m_owed.append(r.sender);
        const bool cancel = r.value.toUpper() == QLatin1String("CANCEL");
        const QString date = dateText();
        QString entry;
        // The amount must read as one the bid set-up dialog takes; it is then stored and answered as the
        // mail wrote it ("25" stays "25"), unless a currency sign came with it.
        const QString normalised = cancel ? QString() : normaliseBidAmount(r.value);
        const QString amount = normalised.isEmpty() ? QString() : remoteAmountAsWritten(r.value, normalised);
        int i = isItemNumber(r.item) ? m_items.indexOf(r.item) : 0;
        if (!isItemNumber(r.item)) {
            entry = QStringLiteral("Error Adding Item ") + r.item + QStringLiteral(" - ") + date + CrLf
                    + QStringLiteral("Error: Invalid Item Number") + CrLf + CrLf;
            m_state.log(QStringLiteral("Remote Bid Refused - Invalid Item Number - ") + r.member);
        } else if (!cancel && amount.isEmpty()) {
            entry = QStringLiteral("Item ") + r.item + QStringLiteral(" Bid Not Set - ") + date + CrLf
                    + BidSetupText::ImproperAmount.text + CrLf + CrLf;
            m_state.log(QStringLiteral("Remote Bid Refused - ") + r.item + QStringLiteral(" - Improper Bid Amount - ")
                        + r.member);
        } else if (cancel && i == 0) {
            entry = QStringLiteral("Item ") + r.item + QStringLiteral(" Bid Not Cancelled - ") + date + CrLf
                    + QStringLiteral("Error: Item Not Listed") + CrLf + CrLf;
            m_state.log(QStringLiteral("Remote Bid Cancel Refused - ") + r.item + QStringLiteral(" Not Listed - ")
                        + r.member);
        } else if (i != 0 && !m_fields.release(i)) {
            // The bid thread has already sent this item's bid: its record is neither cancelled nor
            // changed while the bid is on its way.
            entry = QStringLiteral("Item ") + r.item + (cancel ? QStringLiteral(" Bid Not Cancelled - ")
                                                               : QStringLiteral(" Bid Not Set - "))
                    + date + CrLf + QStringLiteral("Error: Bid Already Placed") + CrLf + CrLf;
            m_state.log((cancel ? QStringLiteral("Remote Bid Cancel Refused - ") : QStringLiteral("Remote Bid Refused - "))
                        + r.item + QStringLiteral(" - Bid Already Placed - ") + r.member);
        } else if (cancel) {
            m_fields.clear(i);
            m_items.Save_Auction_Items(false);
            m_items.notifyChanged();
            m_state.log(QStringLiteral("Remote Bid Cancelled - ") + r.item + QStringLiteral(" - ") + r.member);
            co_await m_smtp.pace(pause);
            entry = QStringLiteral("Item ") + r.item + QStringLiteral(" Bid Cancelled - ") + date + CrLf + CrLf;
        } else {
            const bool listed = i != 0;
            if (!listed) {
                const ItemAdder::Outcome added = co_await m_adder.Add_Auction_Item(r.item);
                if (!self || m_stopped)
                    co_return;
                i = m_items.indexOf(r.item);
                if (added != ItemAdder::Outcome::Added || i == 0) {
                    const QString why = added == ItemAdder::Outcome::Failed ? QStringLiteral("FAILED") : QString();
                    text += QStringLiteral("Error Adding Item ") + r.item + QStringLiteral(" - ") + date + CrLf
                            + QStringLiteral("Error: ") + why;
                    // One mail for all is still owed after this one.
                    const Owed owed = combined ? Owed::Kept : Owed::Settled;
                    co_await reply(r.sender, ReplySubject, text, owed);
                    if (!self)
                        co_return;
                    if (!combined)
                        text.clear();
                    co_await m_smtp.pace(pause);
                    continue;
                }
            }
            SnipeSetUp snipe;
            snipe.MyBid = amount;
            snipe.member = r.member;
            snipe.BidSecs = r.leadSecs;
            snipe.BidQty = QStringLiteral("1");
            snipe.notify = NotifyBits::MailResult;
            m_fields.setUp(i, snipe);
            const AuctionItem &item = m_items[i];
            const QString curBid = item.CurBid;
            if (!listed)
                m_state.log(QStringLiteral("Remote Bid Setup - ") + r.item + QStringLiteral(" - Amt ") + amount
                            + QStringLiteral(" - ") + QString::number(r.leadSecs) + QStringLiteral(" Sec - ")
                            + QString::number(item.IntelliBidFlag) + QStringLiteral(" - ")
                            + QString::number(item.AutoDialFlag) + QStringLiteral(" - ") + m_state.UserID);
            else
                m_state.log(QStringLiteral("Remote Bid Changed - ") + r.item + QStringLiteral(" - Amt ") + amount
                            + QStringLiteral(" - ") + r.member);
            // The sender hears now, not from the validation a minute before the end, that the site
            // will refuse a maximum below the item's minimum bid; a mail can't be asked, so it stays.
            const QString minimum = storedMinimumBid(item.MinBid);
            QString warning;
            if (belowMinimum(normalised, minimum)) {
                warning = QStringLiteral("Warning: Your Maximum Bid ") + amount
                          + QStringLiteral(" Is Below The Minimum Bid ") + minimum + CrLf;
                m_state.log(QStringLiteral("Remote Bid Below Minimum - ") + r.item + QStringLiteral(" - Amt ") + amount
                            + QStringLiteral(" - Minimum Bid ") + minimum);
            }
            m_items.Save_Auction_Items(false);
            m_items.notifyChanged();
            const int settle = listed ? pause : m_smtp.timings.afterAddMs;
            co_await m_smtp.pace(settle);
            entry = listed ? QStringLiteral("Item ") + r.item + QStringLiteral(" Bid Changed - ") + date + CrLf
                                 + QStringLiteral("User ID: ") + r.member + CrLf + QStringLiteral("Bid Set At: ")
                                 + amount + CrLf + warning + CrLf
                           : QStringLiteral("Item ") + r.item + QStringLiteral(" Added - ") + date + CrLf
                                 + QStringLiteral("User ID: ") + r.member + CrLf + QStringLiteral("Bid Set At: ")
                                 + amount + CrLf + QStringLiteral("Current Bid: ") + curBid + CrLf + warning + CrLf;
        }
        if (!self)
            co_return;
        text += entry;
        if (!combined) {
            co_await reply(r.sender, ReplySubject, text, Owed::Settled);
            if (!self)
                co_return;
            text.clear();
            co_await m_smtp.pace(pause);
        }
    }
    if (!self)
        co_return;
    if (takingUp) {
        co_await takingUp(queue.size());
        if (!self)
            co_return;
    }
    if (!combined)
        co_return;
    if (!text.isEmpty())
        co_await reply(combinedTo, ReplySubject, text, Owed::Settled);
    else
        m_owed.removeOne(combinedTo);
}

QCoro::Task<> RemoteActions::nameLeftOver(QVector<RemoteRequests::Request> requests, QVector<bool> cutOff)
{
    QPointer<RemoteActions> self(this);
    const QString date = dateText();
    QStringList senders;
    QHash<QString, QString> bodies;
    for (qsizetype k = 0; k < requests.size(); ++k) {
        const RemoteRequests::Request &r = requests.at(k);
        const bool cut = k < cutOff.size() && cutOff.at(k);
        const QString what = r.isCommand() ? QStringLiteral("Cmd ") + r.value
                                           : r.item + QStringLiteral(" - Bid ") + r.value;
        m_state.log((cut ? QStringLiteral("Remote Request Cut Off - Program Ended While It Was Carried Out - ")
                         : QStringLiteral("Remote Request Not Carried Out - Program Ended Before - "))
                    + what + QStringLiteral(" - ") + r.member);
        if (!senders.contains(r.sender))
            senders.append(r.sender);
        bodies[r.sender] += (cut ? QStringLiteral("Request Cut Off - ") : QStringLiteral("Request Not Carried Out - "))
                            + date + CrLf
                            + (r.isCommand() ? QStringLiteral("Cmd: ") + r.value
                                             : QStringLiteral("Item: ") + r.item + CrLf + QStringLiteral("Bid: ") + r.value)
                            + CrLf
                            + (cut ? QStringLiteral("Error: Program Ended While It Was Carried Out - It May Not Be Done")
                                   : QStringLiteral("Error: Program Ended Before It Was Carried Out"))
                            + CrLf + CrLf;
    }
    // Owed from now, as a reply to a request under way is.
    for (const QString &to : std::as_const(senders))
        m_owed.append(to);
    for (const QString &to : std::as_const(senders)) {
        const QString body = bodies.value(to);
        co_await reply(to, ReplySubject, body, Owed::Settled);
        if (!self)
            co_return;
    }
}

QString RemoteActions::listBlock(int i) const
{
    const AuctionItem &it = m_items[i];
    return QStringLiteral("Item: ") + it.ItemNumber + CrLf + QStringLiteral("Title: ") + it.Title.toLower() + CrLf
           + QStringLiteral("Ends: ") + it.EndTime + CrLf + QStringLiteral("Bids: ") + it.NumBids + CrLf
           + QStringLiteral("My Bid: ") + it.MyBid + CrLf + QStringLiteral("High Bid: ") + it.CurBid + CrLf + CrLf;
}

QCoro::Task<> RemoteActions::Process_Remote_Cmd(QString EOrg, QString User, QString RemCmd)
{
    QPointer<RemoteActions> self(this);
    QString name;
    const QString upper = RemCmd.toUpper();
    if (upper.startsWith(QLatin1String("EXE "))) {
        name = RemCmd.mid(4).trimmed();
        RemCmd = QStringLiteral("EXE");
    }
    const QString command = RemCmd.toUpper();
    if (command == QLatin1String("LIST")) {
        QString body = QStringLiteral("All Current Listings - ") + QString::number(m_items.ItemCount())
                       + QStringLiteral(" Items") + CrLf + CrLf;
        for (int i = 1; i <= m_items.ItemCount(); ++i)
            body += listBlock(i);
        m_state.log(QStringLiteral("Remote List Command Requested By ") + User);
        m_owed.append(EOrg);
        co_await reply(EOrg, QStringLiteral("QLII Item List"), body, Owed::Settled);
    } else if (command == QLatin1String("LISTCAT")) {
        const QString category = m_state.CurrentCategory;
        QString blocks;
        int count = 0;
        for (int i = 1; i <= m_items.ItemCount(); ++i)
            if (m_items[i].Category == category) {
                blocks += listBlock(i);
                ++count;
            }
        m_state.log(QStringLiteral("Remote List Category Command Requested By ") + User);
        m_owed.append(EOrg);
        co_await reply(EOrg, QStringLiteral("QLII Category List"),
                       QStringLiteral("Listings For Category \"") + category + QStringLiteral("\" - ")
                           + QString::number(count) + QStringLiteral(" Items") + CrLf + CrLf + blocks,
                       Owed::Settled);
    } else if (command == QLatin1String("SHUTDOWN")) {
        m_state.log(QStringLiteral("Remote Shutdown Command Initiated By ") + User);
        m_owed.append(EOrg);
        co_await reply(EOrg, QStringLiteral("Quillon Shutdown Response"),
                       QStringLiteral("Windows Shutdown Command Initiated At ")
                           + QLocale::system().toString(m_state.now().time(), QLocale::LongFormat),
                       Owed::Settled);
        if (self)
            emit shutdownRequested();
    } else if (command == QLatin1String("EXE")) {
        ExeFiles::Lookup lookup = ExeFiles::Lookup::NotListed;
        const QString path = ExeFiles::allowedPath(m_state.paths.data(QStringLiteral("ExeFiles.ini")), name, lookup);
        if (lookup == ExeFiles::Lookup::NotListed && !name.isEmpty()) {
            m_state.log(QStringLiteral("Remote EXE Command Refused - ") + name + QStringLiteral(" Not Allowed - ") + User);
            co_return;
        }
        if (lookup == ExeFiles::Lookup::NotTrusted)
            m_state.log(QStringLiteral("Remote EXE Command Refused - ExeFiles.ini Is Not The User's Own Or Others May Write It"));
        const bool started = lookup == ExeFiles::Lookup::Found && ExeFiles::open(path);
        m_owed.append(EOrg);
        co_await m_smtp.pace(m_smtp.timings.exeMs);
        if (!self)
            co_return;
        m_state.log(QStringLiteral("Remote EXE Command Requested By ") + User);
        // Chosen apart from the await: GCC 12 destroys a temporary made by a conditional inside a co_await twice.
        const QString subject = started ? QStringLiteral("QLII EXE Command Succeeded") : QStringLiteral("QLII EXE Command Failed");
        const QString body = QStringLiteral("File referenced by ") + name
                             + (started ? QStringLiteral(" was executed....") : QStringLiteral(" was not executed...."));
        co_await reply(EOrg, subject, body, Owed::Settled);
    } else {
        m_state.log(QStringLiteral("Remote Command Unknown - ") + RemCmd + QStringLiteral(" - Requested By ") + User);
        co_return;
    }
}

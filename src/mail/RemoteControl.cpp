#include "mail/RemoteControl.h"

#include "common/AppState.h"
#include "common/Aside.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "mail/MailAddress.h"
#include "mail/MailHeader.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"

#include <QPointer>
#include <QSet>

#include <utility>

RemoteControl::RemoteControl(AppState &state, ItemList &items, ItemAdder &adder, SmtpClient &smtp, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_smtp(smtp)
    , m_pop3(state)
    , m_actions(state, items, adder, smtp)
    , m_seen(state.paths.data(QStringLiteral("POPList.txt")))
{
    m_timer.setInterval(m_smtp.timings.minuteMs);
    connect(&m_timer, &QTimer::timeout, this, &RemoteControl::EmailCheckTimer_Timer);
    m_actions.mayMail = [this](const QString &to) { return RemoteRequests::listed(to, accounts()); };
    m_actions.takingUp = [this](qsizetype next) { return noteTakenUp(next); };
}

QCoro::Task<> RemoteControl::noteTakenUp(qsizetype next)
{
    if (m_taken.isEmpty())
        co_return;
    QVector<SeenList::Taken> left = m_taken.mid(next);
    if (!left.isEmpty())
        left.first().underWay = true;
    // Best effort: a note that can't be written leaves the one before, which the next start goes by.
    co_await m_seen.noteTaken(std::move(left));
}

QCoro::Task<> RemoteControl::nameLeftOver()
{
    const QVector<SeenList::Taken> left = m_seen.takeLeftOver();
    if (!left.isEmpty()) {
        QVector<RemoteRequests::Request> requests;
        QVector<bool> cutOff;
        for (const SeenList::Taken &t : left) {
            requests.append(RemoteRequests::Request{t.sender, t.member, t.item, t.value, 0});
            cutOff.append(t.underWay);
        }
        // Logged before the note goes; the answers go on their own.
        QCoro::connect(m_actions.nameLeftOver(std::move(requests), std::move(cutOff)), this, [] {});
    }
    // Also a note of requests whose mails were never recorded: those are carried out as new.
    co_await m_seen.noteTaken({});
}

void RemoteControl::setTimings(const MailTimings &t)
{
    m_smtp.timings = t;
    m_pop3.timings = t;
    m_timer.setInterval(t.minuteMs);
}

int RemoteControl::interval() const
{
    // Rounded to a whole number of minutes, as the Setup dialog's box may hold a fraction.
    return qRound(Keys::Remote::EmailChkInterval.get(m_state.settings).trimmed().toDouble());
}

void RemoteControl::intervalChanged()
{
    EmailChkCountdown = interval();
}

bool RemoteControl::accountComplete(const IniFile &s)
{
    namespace R = Keys::Remote;
    return !R::ActPOP3Server.get(s).isEmpty() && !R::ActPOP3Port.get(s).isEmpty() && !R::ActSMTPServer.get(s).isEmpty()
           && !R::ActSMTPPort.get(s).isEmpty() && !R::ActName.get(s).isEmpty() && !R::ActPass.get(s).stored.isEmpty();
}

bool RemoteControl::RemoteAcctOK() const
{
    return accountComplete(m_state.settings);
}

bool RemoteControl::remoteOn() const
{
    return Keys::Remote::EnableRem.get(m_state.settings) && RemoteAcctOK();
}

bool RemoteControl::Check_Remote_Account()
{
    namespace R = Keys::Remote;
    if (RemoteAcctOK()) {
        emit iconChanged(true, R::EnableRem.get(m_state.settings));
        return true;
    }
    if (R::EnableRem.get(m_state.settings))
        R::EnableRem.set(m_state.settings, false);
    m_timer.stop();
    emit iconChanged(false, false);
    return false;
}

void RemoteControl::startPolling()
{
    if (!Check_Remote_Account() || !Keys::Remote::EnableRem.get(m_state.settings))
        return;
    QCoro::connect(loadSeen(), this, [] {});
    EmailChkCountdown = interval();
    runCountdown();
}

QCoro::Task<> RemoteControl::loadSeen()
{
    const QPointer<RemoteControl> self(this);
    const SeenList::Loaded loaded = co_await m_seen.load();
    if (!self)
        co_return;
    if (m_seen.loaded())
        QCoro::connect(nameLeftOver(), this, [] {});
    if (loaded != SeenList::Loaded::Damaged && loaded != SeenList::Loaded::Unreadable)
        co_return;
    const QString line = (loaded == SeenList::Loaded::Damaged ? QStringLiteral("Remote Access Seen List Damaged - ")
                                                              : QStringLiteral("Remote Access Seen List Not Readable - "))
                         + m_seen.path() + QStringLiteral(" - Copy: ")
                         + (m_seen.copy().isEmpty() ? QStringLiteral("Not Made") : m_seen.copy())
                         + QStringLiteral(" - Mail In The Box Will Be Marked As Seen, Not Carried Out");
    m_state.log(line);
    m_state.status(line);
}

void RemoteControl::switchChanged()
{
    // The account is checked first, so that the icon follows the switch either way.
    const bool complete = Check_Remote_Account();
    if (!complete || !Keys::Remote::EnableRem.get(m_state.settings)) {
        m_timer.stop();
        return;
    }
    startWatching();
}

void RemoteControl::startWatching()
{
    if (!m_seen.loaded())
        QCoro::connect(loadSeen(), this, [] {});
    if (EmailChkCountdown <= 0)
        EmailChkCountdown = interval();
    if (!checking())
        runCountdown();
}

void RemoteControl::runCountdown()
{
    if (!m_ending)
        m_timer.start();
}

void RemoteControl::startNoMoreChecks()
{
    m_ending = true;
    m_timer.stop();
}

bool RemoteControl::requestsNotCarriedOut() const
{
    return m_check == Check::Taken && (m_ahead > 0 || m_actions.requestsAhead() > 0);
}

RemoteControl::Dropped RemoteControl::dropRequests()
{
    if (!requestsNotCarriedOut())
        return Dropped::None;
    m_dropped = true;
    m_actions.stopTakingUp();
    if (m_recorded)
        return m_droppedAs = Dropped::ForGood;
    // The record's write may be done aside before the check hears of it, or be replacing its file now:
    // the check hears of its outcome when it ends.
    switch (m_seen.stopRecord()) {
    case CommitGate::Outcome::KeptOut: m_droppedAs = Dropped::ToNextStart; break;
    case CommitGate::Outcome::Landed: m_droppedAs = Dropped::ForGood; break;
    case CommitGate::Outcome::Landing: m_droppedAs = Dropped::Landing; break;
    }
    return m_droppedAs;
}

bool RemoteControl::droppedWhileWaiting(bool recorded)
{
    if (!m_dropped)
        return false;
    if (m_droppedAs == Dropped::Landing)
        m_droppedAs = recorded ? Dropped::ForGood : Dropped::ToNextStart;
    checkEnded();
    return true;
}

void RemoteControl::checkEnded()
{
    m_check = Check::None;
    m_taken.clear();
    m_ahead = 0;
    m_recorded = false;
    resume();
}

void RemoteControl::EmailIcon_Click()
{
    IniFile &s = m_state.settings;
    if (Keys::Remote::EnableRem.get(s)) {
        Keys::Remote::EnableRem.set(s, false);
        m_timer.stop();
        m_state.status(QStringLiteral("Remote Access is Off..."));
        emit iconChanged(true, false);
    } else {
        Keys::Remote::EnableRem.set(s, true);
        startWatching();
        m_state.status(QStringLiteral("Remote Access is On..."));
        emit iconChanged(true, true);
    }
}

void RemoteControl::EmailCheckTimer_Timer()
{
    if (!remoteOn()) {
        m_timer.stop();
        return;
    }
    if (checking() || m_state.BidImminent || m_state.UpdatingItems || m_state.Downloading)
        return;
    if (--EmailChkCountdown > 0)
        return;
    QCoro::connect(runCheck(), this, [] {});
}

void RemoteControl::resume()
{
    if (Keys::Remote::EnableRem.get(m_state.settings) && Check_Remote_Account())
        runCountdown();
}

RemoteRequests::Accounts RemoteControl::accounts() const
{
    RemoteRequests::Accounts a;
    const IniFile &s = m_state.settings;
    a.members = s.keys(Keys::Users.name());
    a.addresses = [&s](const QString &member) {
        QStringList out;
        for (int j = 0; j < 3; ++j)
            out.append(Keys::Member::Email(j).of(member).get(s));
        return out;
    };
    const AppState &state = m_state;
    a.remotePassword = [&state](const QString &member) {
        return PasswordStore(state).read(Keys::Member::RemPass.of(member));
    };
    a.validEM = Keys::Remote::ValidEM.get(s);
    const qint64 lead = Keys::Options::LastBidTime.get(s);
    a.leadSecs = lead == 0 ? 15 : int(lead);
    return a;
}

namespace {
// A request mail of this check, as read the moment it came (its text is not kept).
struct TakenRequest
{
    QString uid;
    QString messageId;
    bool repeated = false;          // a copy of a request handled before, or earlier in this check
    RemoteRequests::Parsed parsed;  // what it asks (read only when it is to be carried out)
};
} // namespace

QCoro::Task<> RemoteControl::runCheck()
{
    // Switched off, or the account emptied in the Setup dialog: no login, so no password goes out. Nor
    // once the run's end has begun: nothing new is taken on.
    if (checking() || m_ending || !remoteOn())
        co_return;
    QPointer<RemoteControl> self(this);
    m_check = Check::Reading;
    EmailChkCountdown = interval();
    m_timer.stop();
    m_state.status(QStringLiteral("Checking for Remote Access Email..."));
    // The look goes by the seen list as it was read (at the start, or when remote control was switched on).
    co_await m_seen.whenRead();
    if (!self)
        co_return;
    if (m_ending) {
        m_check = Check::None;
        co_return;
    }

    // Each request mail is read as soon as it has come, and only what it asks is kept.
    const bool catchingUp = m_seen.catchingUp();
    const RemoteRequests::Accounts a = accounts();
    QVector<TakenRequest> taken;
    QSet<QString> idsThisCheck;
    const auto takeRequest = [&](const Pop3Client::Mail &mail) {
        if (!self)
            return;
        TakenRequest t{mail.uid, MailHeader::messageId(mail.text), false, {}};
        if (!catchingUp && !a.members.isEmpty()) {
            // A copy of a request already handled (delivered again, or twice in this look) is recorded as
            // seen and not carried out again.
            t.repeated = m_seen.handled(t.messageId) || (!t.messageId.isEmpty() && idsThisCheck.contains(t.messageId));
            if (!t.repeated) {
                if (!t.messageId.isEmpty())
                    idsThisCheck.insert(t.messageId);
                t.parsed = RemoteRequests::parse(mail.text, a);
            }
        }
        taken.append(std::move(t));
    };
    Pop3Client::Result r = co_await m_pop3.check(m_seen, takeRequest);
    if (!self)
        co_return;
    if (m_ending) {
        // The run's end began while the box was looked into. Nothing of it is recorded: a mail recorded
        // as handled would never be looked at again, and its requests could no longer be carried out.
        // Each stays new for the next start, which carries it out; the end is not held up by the mailbox.
        letGoAside(std::move(r.listing));
        m_check = Check::None;
        co_return;
    }
    // From here the check is work under way for the end of the run, until its requests are carried out
    // and answered.
    m_check = Check::Taken;
    const int pause = m_smtp.timings.betweenMailsMs;
    const QString notWritten = QStringLiteral("Remote Access Seen List Not Written - ") + m_seen.path()
                               + QStringLiteral(" - Requests Not Carried Out");
    if (catchingUp) {
        // The seen list was lost: any mail in the box may have been carried out already, so this
        // look only records what is there.
        QStringList uids = std::move(r.others);
        QStringList ids;
        for (const TakenRequest &t : taken) {
            uids.append(t.uid);
            ids.append(t.messageId);
        }
        const qsizetype marked = uids.size();
        bool written = true;
        if (!uids.isEmpty()) {
            written = co_await m_seen.record(std::move(uids), std::move(r.listing), ids);
            if (!self)
                co_return;
        } else {
            letGoAside(std::move(r.listing));
        }
        if (!written) {
            // Not on disk, so not seen: the list goes on catching up at the next look.
            m_state.log(notWritten);
            m_state.status(notWritten);
        } else if (r.end == Pop3Client::Result::End::Done) {
            m_seen.caughtUp();
            m_state.log(QStringLiteral("Remote Access eMail Check - Seen List Rebuilt - ") + QString::number(marked)
                        + QStringLiteral(" New Messages Marked As Seen, None Carried Out"));
            m_state.status(QStringLiteral("No Remote Messages..."));
        }
        checkEnded();
        co_return;
    }
    // Mails that are not requests are handled by being looked at, also in a check that ended early: a
    // mailbox too large to look through within one check's time is looked through over several. The
    // request mails of a whole look are recorded with them, when their requests are to be carried out:
    // every mail is on the seen list, on disk, before anything it asks is done, so a program ended
    // halfway through never carries out a mail a second time.
    const bool carryOut = r.end == Pop3Client::Result::End::Done && !taken.isEmpty() && !a.members.isEmpty();
    QStringList handled = std::move(r.others);
    QStringList ids;
    if (carryOut)
        for (const TakenRequest &t : taken) {
            handled.append(t.uid);
            if (t.repeated)
                continue;
            ids.append(t.messageId);
            // Lost with the program from the moment the record may be on disk, until each is taken up.
            m_ahead += t.parsed.requests.size();
            for (const RemoteRequests::Request &q : t.parsed.requests)
                m_taken.append(SeenList::Taken{t.uid, t.messageId, q.sender, q.member, q.item, q.value, false});
            if (RemoteRequests::listed(t.parsed.sender, a))
                m_ahead += t.parsed.refusals.size();
        }
    // The listing (the whole box) goes to the record, which lets go of it aside; with nothing to record,
    // it is let go of here the same way.
    bool written = true;
    if (!m_taken.isEmpty()) {
        // Noted before their mails are recorded: a note whose mails never are counts for nothing.
        const bool noted = co_await m_seen.noteTaken(m_taken);
        if (!self)
            co_return;
        if (droppedWhileWaiting(false)) {
            letGoAside(std::move(r.listing));
            co_return;
        }
        if (!noted) {
            // Nothing recorded: every mail of this look is new again at the next.
            letGoAside(std::move(r.listing));
            const QString line = QStringLiteral("Remote Access Seen List Not Written - ") + m_seen.takenPath()
                                 + QStringLiteral(" - Requests Not Carried Out");
            m_state.log(line);
            m_state.status(line);
            checkEnded();
            co_return;
        }
    }
    if (!handled.isEmpty()) {
        written = co_await m_seen.record(std::move(handled), std::move(r.listing), ids);
        if (!self || droppedWhileWaiting(written))
            co_return;
    } else {
        letGoAside(std::move(r.listing));
    }
    if (r.end == Pop3Client::Result::End::Done && taken.isEmpty()) {
        m_state.status(QStringLiteral("No Remote Messages..."));
    } else if (carryOut) {
        m_state.status(QString::number(taken.size()) + QStringLiteral(" Remote Message(s) Received..."));
        if (!written) {
            // Nothing is on disk, so every mail of this look is new again at the next, which carries it
            // out once it can record it.
            m_state.log(notWritten);
            m_state.status(notWritten);
            checkEnded();
            co_return;
        }
        m_recorded = true;
        co_await m_smtp.pace(pause);
        if (!self || droppedWhileWaiting(true))
            co_return;
        QVector<RemoteRequests::Request> queue;
        for (const TakenRequest &t : taken) {
            if (t.repeated) {
                m_state.log(QStringLiteral("Remote Request Skipped - Already Handled - Message-ID ")
                            + MailAddress::oneLine(t.messageId));
                continue;
            }
            const RemoteRequests::Parsed &p = t.parsed;
            if (!p.logLine.isEmpty())
                m_state.log(p.logLine);
            // Refusals go only to an address listed for a member.
            for (const RemoteRequests::Refusal &refusal : p.refusals) {
                if (!RemoteRequests::listed(p.sender, a))
                    continue;
                --m_ahead;
                co_await m_actions.sendRefusal(p.sender, refusal.subject, refusal.body);
                if (!self || droppedWhileWaiting(true))
                    co_return;
            }
            queue += p.requests;
        }
        co_await m_smtp.pace(pause);
        if (!self || droppedWhileWaiting(true))
            co_return;
        // The actions take the queue over as they begin, before they first wait.
        m_ahead = 0;
        co_await m_actions.ProcessRem(queue);
        if (!self)
            co_return;
    } else if (r.end == Pop3Client::Result::End::Done) {
        m_state.status(QString::number(taken.size()) + QStringLiteral(" Remote Message(s) Received..."));
    }
    checkEnded();
}

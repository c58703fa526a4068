#pragma once
#include "mail/MailTimings.h"
#include "mail/Pop3Client.h"
#include "mail/RemoteActions.h"
#include "mail/SeenList.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

class IniFile;
class ItemAdder;
class ItemList;
class SmtpClient;
struct AppState;

// Remote control by mail: while it is on (Remote\EnableRem) and the mail account is complete, a minute
// timer counts Remote\EmailChkInterval minutes down (a minute in which a snipe is imminent, a refresh or
// a download runs does not count), then one check looks into the mailbox (Pop3Client), reads the new
// request mails (RemoteRequests), refuses what may not ask (refusals mailed only to listed addresses,
// each logged) and carries out the rest (RemoteActions). Each request mail is read the moment it has come
// and only what it asks is kept. Every mail of the check is recorded on the seen list, and the list
// written to disk, before anything a request mail asks is done: a program ended halfway through a
// mail's requests never carries that mail out again (what it had not done yet stays undone); when the
// list can't be written, nothing is carried out. A request whose Message-ID was handled before is
// recorded and not carried out; while the seen list catches up after it could not be read, a check
// records the box and carries out nothing. A check never waits synchronously: snipes and refreshes go on
// during it; the seen list is read aside, and a check waits for it. Whatever way a check ends, the
// countdown runs again while remote control is on and the account complete.
//
// Never twice, and never without a word: the requests a check is to carry out are noted beside the seen
// list before their mails are recorded, and the note follows them as each is taken up and done. A start
// that finds requests noted for mails on the list (a run killed or crashed before doing them) logs each
// as not carried out (or cut off, the one under way), answers each sender, and removes the note; it
// never carries them out.
//
// The end of the run (startNoMoreChecks()): no check starts any more. A check still looking into the
// mailbox records nothing, so each of its mails stays new for the next start, which carries it out; a
// check that has read its mails is work under way until its requests are carried out and answered, which
// the end lets finish or names as dropped (check(), dropRequests()): as left to the next start when the
// record of its mails as handled never lands, as lost when it did. Once named, nothing of them is carried
// out or answered, also when the check's record lands after that.
class RemoteControl : public QObject
{
    Q_OBJECT
public:
    RemoteControl(AppState &state, ItemList &items, ItemAdder &adder, SmtpClient &smtp, QObject *parent = nullptr);

    // The six account settings are all there; when they are not, remote control is switched off (stored
    // off, the countdown stopped, the icon hidden).
    bool Check_Remote_Account();
    // Whether the six account settings are all there, read from the settings as they are now: the Setup
    // dialog changes them while the program runs, and Bid Setup, the icon and the countdown all go by it.
    bool RemoteAcctOK() const;
    static bool accountComplete(const IniFile &settings);
    // Remote control is on (Remote\EnableRem) and the account complete: only then does the countdown
    // run and a check look into the mailbox.
    bool remoteOn() const;
    // At start-up: with the account complete and remote control on, the seen list's reading begins
    // (aside: the start goes on meanwhile) and the countdown starts (the first check comes one interval
    // later).
    void startPolling();
    // The status-line switch: on/off without touching the countdown or the seen list.
    void EmailIcon_Click();
    // After the Setup dialog switched remote control: the countdown runs exactly while it is on and the
    // account complete, and the icon shows it (the seen list is kept either way).
    void switchChanged();
    // After the Setup dialog stored a new interval: the next check comes that many minutes from now,
    // not when the countdown begun with the old one runs out.
    void intervalChanged();
    // One minute of the countdown (the timer calls it; tests may too). While remote control is off it
    // stops the timer and leaves the count as it stands.
    void EmailCheckTimer_Timer();
    // One check, now; nothing at all (no login) while remote control is off or the account incomplete, or
    // once the run's end has begun.
    QCoro::Task<> runCheck();

    // Where the check under way is: the one state the countdown, the switch and the end of the run go by.
    enum class Check
    {
        None,
        Reading, // waiting for the seen list to be read, then looking into the mailbox: nothing taken on yet
        Taken,   // its mails read: recorded as handled, then refused, carried out and answered
    };
    Check check() const { return m_check; }
    bool checking() const { return m_check != Check::None; }
    // The check has taken request mails whose requests (or refusals) are not all taken up yet: once its
    // record is on disk they are never looked at again.
    bool requestsNotCarriedOut() const;
    // What becomes of those requests when the program ends now.
    enum class Dropped
    {
        None,
        ToNextStart, // the record of their mails as handled never lands: the next start carries them out
        ForGood,     // the record is on disk: they are never carried out
        Landing,     // the record's file is being replaced: which of the two is known once it has ended
    };
    // For an end that can wait no longer, answered at once: a record of the mails still being written is
    // kept from landing, so that the next start carries its requests out; what becomes of the requests
    // not yet taken up. From here the check carries nothing more out and answers nothing more, whenever
    // its record or its other waits end.
    Dropped dropRequests();
    // What the requests dropped became: dropRequests()'s answer, Landing until the record landing then
    // has ended (ForGood when it landed, ToNextStart when it failed).
    Dropped droppedRequests() const { return m_droppedAs; }
    // The run's end has begun: the countdown stops, no check starts any more, and one still looking into
    // the mailbox records nothing.
    void startNoMoreChecks();

    bool timerActive() const { return m_timer.isActive(); }
    int EmailChkCountdown = 0;

    Pop3Client &pop3() { return m_pop3; }
    RemoteActions &actions() { return m_actions; }
    SeenList &seen() { return m_seen; }
    // Changes every wait of the check and its mails (tests shorten them).
    void setTimings(const MailTimings &t);

signals:
    // The status-line switch: shown (the account is complete) and on.
    void iconChanged(bool shown, bool on);

private:
    int interval() const;
    RemoteRequests::Accounts accounts() const;
    // The timer runs again when remote control is still on and the account complete.
    void resume();
    // The countdown's timer runs, unless the run is ending.
    void runCountdown();
    // The seen list loaded, the count-down set and the timer running (unless a check runs now).
    void startWatching();
    // Reads the seen list, aside; one that can't be read is reported (log and status line).
    QCoro::Task<> loadSeen();
    // The check under way has ended; the countdown runs again.
    void checkEnded();
    // After one of the check's waits: true when the end named its requests meanwhile, and the check has
    // ended there, with the outcome of a record that was landing (recorded: the record is on disk).
    bool droppedWhileWaiting(bool recorded);
    // Notes the check's requests from the next on as still to be done, that one as under way (none
    // left: the note is removed).
    QCoro::Task<> noteTakenUp(qsizetype next);
    // The requests a run before this one took and did not do: named and answered, and their note
    // removed, once the seen list is read.
    QCoro::Task<> nameLeftOver();

    AppState &m_state;
    SmtpClient &m_smtp;
    Pop3Client m_pop3;
    RemoteActions m_actions;
    SeenList m_seen;
    QTimer m_timer;
    Check m_check = Check::None;
    // The check's requests and refusals still to be taken up before it hands its queue to m_actions.
    qsizetype m_ahead = 0;
    // The check's record of its request mails as handled is on disk.
    bool m_recorded = false;
    // The check's requests, in the order they are carried out, with the mails they came in.
    QVector<SeenList::Taken> m_taken;
    bool m_ending = false;
    // The end named the check's requests as dropped: it carries out and answers nothing more.
    bool m_dropped = false;
    Dropped m_droppedAs = Dropped::None;
};

#pragma once
#include "mail/RemoteControl.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>

class BidPlacement;
class ClipboardIntake;
class ItemAdder;
class ItemList;
class ResultMails;
class Scheduler;
class SmtpClient;
struct AppState;

// What the program has taken on and not yet done when its run ends: a bid gone to the site whose answer
// is not yet read (the bid set-up's Place Bid pressed just before the end, a snipe's), items handed over (answered "OK"
// on the single-instance socket, or taken from the clipboard) or queued for an add that is not yet
// listed, any add under way and the page copy an add writes last, a remote-control check from the
// moment it has read its mails (recorded as handled, they are never looked at again) until its requests
// are carried out and their reply mails sent or failed, and the result and outbid mails still queued. A
// mail is done with once the server has taken it.
//
// From the end's beginning nothing new starts: no mail run begins to send (a warning that shows goes,
// and the queued mails stay queued), no remote-control check, no refresh and no read of final results;
// no pause holds up the mails still being sent. The exit lets what is under way finish, within its
// deadline, and names in the operation log each thing it still drops, before "Program Ended":
//   "Bid Answer Not Read - Item <number> - Program Ended" (the site may have taken the bid; the item
//       stays "Placing Bid", which the next start reads as placed)
//   "Item <number> Not Added - Program Ended"
//   "Error! Item Page Not Saved - <number>" (an item listed and saved whose page copy was not written,
//       and is not written after the line)
//   "Remote Reply Not Sent - <address> - Program Ended"
//   "Remote Requests Not Carried Out - Program Ended" (a check's requests not yet taken up, its mails
//       recorded as handled: they are lost, to be sent again; the next start names each and answers it)
//   "Remote Requests Left For The Next Start - Program Ended" (the same, the record of the mails never
//       written: the next start carries them out; or still landing as the program ends, when the next
//       start carries them out if it never landed, and names and answers each if it did)
//   "Bid Notification Email Not Sent - Item <number> - Program Ended"
//   "Outbid Notice Not Sent - Item <number> - Program Ended"
// A mail named as not sent never reaches the server after the line: the dialogue that has not written
// its mail whole is abandoned as the end names it. One written whole whose answer is still to come may
// be taken yet: the end waits a moment more for that answer, and when it doesn't come names the mail for
// what it is:
//   "Bid Notification Email Unconfirmed - Item <number> - No Answer From The Server - Program Ended"
//   "Outbid Notice Unconfirmed - Item <number> - No Answer From The Server - Program Ended"
//   "Remote Reply Unconfirmed - <address> - No Answer From The Server - Program Ended"
// What is dropped is named once, whichever ends (a user's exit, a signal while its last box shows)
// follow: from then on nothing is under way for the end, and a second naming names nothing.
class TakenWork
{
public:
    struct Parts
    {
        ItemList &items;
        ClipboardIntake &intake;
        ItemAdder &adder;
        RemoteControl &remote;
        ResultMails &mails;
        SmtpClient &smtp;
        Scheduler &scheduler;
        BidPlacement &placement;
    };
    TakenWork(AppState &state, const Parts &parts);

    // What the exit keeps of its deadline for its own steps once the wait is over (the item list's
    // last save, the settings, the log).
    static constexpr std::chrono::seconds LeftForTheEnd{10};

    // The run's end begins: hand-overs held since the start go to their adds, nothing more is taken, a
    // group add ends before its next item, and nothing new starts (above).
    void begin();
    // Something taken is still under way: the exit waits for it.
    bool underWay() const;
    // Waits, with the main loop running, until nothing taken is under way or the time is over, then logs
    // what is dropped. True when nothing was. A remote check's record or a page copy found replacing its
    // file then is waited for a moment more (never by blocking), so that it is named as it lands.
    QCoro::Task<bool> finish(std::chrono::milliseconds within);
    // Logs each thing taken and not done as dropped (the queued mails too, which nothing sends any more);
    // true when there was none. Once done, again: logs nothing and says what it said. For an end that
    // waits no longer: a remote check's requests whose record is replacing its file are named as left for
    // the next start, which holds whether it lands or not.
    bool logDropped();

    // The item numbers still to be added, each once, in the order their adds would end; none that is
    // listed already.
    QStringList itemsUnderWay() const;

    static QString notAddedLine(const QString &itemNumber);
    static QString answerNotReadLine(const QString &itemNumber);
    static QString notSentLine(const QString &address);
    static QString resultNotSentLine(const QString &itemNumber);
    static QString outbidNotSentLine(const QString &itemNumber);
    static QString resultUnconfirmedLine(const QString &itemNumber);
    static QString outbidUnconfirmedLine(const QString &itemNumber);
    static QString replyUnconfirmedLine(const QString &address);
    static inline const QString NotCarriedOutLine = QStringLiteral("Remote Requests Not Carried Out - Program Ended");
    static inline const QString LeftForNextStartLine =
        QStringLiteral("Remote Requests Left For The Next Start - Program Ended");

private:
    // logDropped(), with what the remote check's requests became.
    bool logDroppedAs(RemoteControl::Dropped requests);
    // Logs each page copy and mail still owed as dropped; true when there was none.
    bool logDroppedCopiesAndMails();
    // No mail reaches the server from here unless it has gone whole already.
    void stopMails();

    AppState &m_state;
    Parts m_parts;
    // What is dropped has been named, and whether nothing was.
    bool m_named = false;
    bool m_whole = true;
};

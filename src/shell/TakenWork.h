#pragma once
#include <QCoro/QCoroTask>
#include <QStringList>

#include <chrono>

class ClipboardIntake;
class ItemAdder;
class RemoteControl;
class ResultMails;
struct AppState;

// What the program has taken on and not yet done when its run ends: items handed over (answered "OK"
// on the single-instance socket, or taken from the clipboard) whose add has not ended, any add under
// way and the page copy an add writes last, a remote-control check from the moment it has read its
// mails (recorded as handled, they are never looked at again) until its requests are carried out and
// their reply mails sent or failed, and the result and outbid mails still queued. The exit lets them
// finish, within its deadline (a mail run only when it already sends: none starts from the end on), and
// names in the operation log each one it still drops, before "Program Ended":
//   "Item <number> Not Added - Program Ended"
//   "Error! Item Page Not Saved - <number>" (an item listed and saved whose page copy was not written)
//   "Remote Reply Not Sent - <address> - Program Ended"
//   "Remote Requests Not Carried Out - Program Ended" (a check's requests not yet taken up)
//   "Bid Notification Email Not Sent - Item <number> - Program Ended"
//   "Outbid Notice Not Sent - Item <number> - Program Ended"
class TakenWork
{
public:
    TakenWork(AppState &state, ClipboardIntake &intake, ItemAdder &adder, RemoteControl &remote, ResultMails &mails);

    // What the exit keeps of its deadline for its own steps once the wait is over (the item list's
    // last save, the settings, the log).
    static constexpr std::chrono::seconds LeftForTheEnd{10};

    // The run's end begins: hand-overs held since the start go to their adds, nothing more is taken, a
    // group add ends before its next item, no mail run begins to send, and no remote-control check starts.
    void begin();
    // Something taken is still under way.
    bool underWay() const;
    // Waits, with the main loop running, until nothing taken is under way or the time is over, then logs
    // what is dropped. True when nothing was.
    QCoro::Task<bool> finish(std::chrono::milliseconds within);
    // Logs each item and reply still under way as dropped; true when there was none. For an end that
    // can wait for nothing (the main loop is over).
    bool logDropped();

    // The item numbers still to be added, each once, in the order their adds would end.
    QStringList itemsUnderWay() const;

    static QString notAddedLine(const QString &itemNumber);
    static QString notSentLine(const QString &address);
    static QString resultNotSentLine(const QString &itemNumber);
    static QString outbidNotSentLine(const QString &itemNumber);
    static inline const QString NotCarriedOutLine = QStringLiteral("Remote Requests Not Carried Out - Program Ended");

private:
    // Logs each page copy and mail still owed as dropped; true when there was none.
    bool logDroppedCopiesAndMails();

    AppState &m_state;
    ClipboardIntake &m_intake;
    ItemAdder &m_adder;
    RemoteControl &m_remote;
    ResultMails &m_mails;
};

#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>

// What the program needs of the system's connection manager to keep a connection ready for its bids:
// the dial-up entries, dialling one, hanging up, whether the PC is on line, and opening the system's
// default connection unattended. The real implementation talks to the platform's network manager; tests
// use FakeDialBackend.
//
// Every question to the manager is a coroutine that keeps the event loop running while it waits, with a
// deadline: a manager that does not answer costs the caller a wait, never the loop. hangUpAll returns at
// once and the hang-ups follow.
class DialBackend
{
public:
    // Result codes of a dial (the remote-access error numbers the program reports by name).
    enum DialResult {
        Connected = 0,
        PhoneBookError = 621,
        SetupError = 623,     // no entry chosen, or the entry cannot be found
        AuthFailed = 645,     // user name or password refused
        Interrupted = 668,    // the connection dropped while dialling; worth one more try at once
        LineBusy = 676,
        PersonAnswered = 677,
        NoAnswer = 678,
        NoCarrier = 679,
        NoDialTone = 680,
    };

    // One dial-up entry as the entry list shows it.
    struct Entry
    {
        QString name;
        bool hasCredentials = false; // a user name and a password are saved with the entry
        QString areaCode;
        QString phone;               // the entry's own number ("" when it cannot be read)
    };

    // What a dial uses: the entry, and credentials or a number that replace the entry's own
    // (empty = the entry's own).
    struct DialParams
    {
        QString entry;
        QString userName;
        QString password;
        QString phone;
    };

    virtual ~DialBackend() = default;

    // The dial-up entries, in the system's order (none when the manager does not answer in time).
    virtual QCoro::Task<QVector<Entry>> entries() const = 0;
    // Dials and leaves the connection up on success; a failed dial is hung up before returning.
    // Returns a DialResult code (other system codes pass through unchanged).
    virtual QCoro::Task<int> dial(DialParams params) = 0;
    // Hangs up every active dial-up connection, without waiting for it to be done.
    virtual void hangUpAll() = 0;
    // Whether the PC is on line now; name gets the connection's name ("" when unknown) and must live
    // until the answer is in.
    virtual QCoro::Task<bool> connected(QString *name = nullptr) const = 0;
    // Opens the system's default connection without asking the user; true when it is up.
    virtual QCoro::Task<bool> InternetAutodial() = 0;
};

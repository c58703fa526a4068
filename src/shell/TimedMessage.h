#pragma once
#include <QString>

#include <memory>

// One timed message box: a topmost window with a message and, when asked, OK and Cancel with a
// seconds count-down. It answers only its own caller: every call gets its own box and its own answer,
// so one caller's Cancel (or time-out) never answers another's. Destroying it closes the box.
class TimedMessage
{
public:
    virtual ~TimedMessage() = default;
    // OK was clicked or the count-down reached zero.
    virtual bool MsgBoxOK() const = 0;
    // Cancel was clicked.
    virtual bool MsgBoxCancel() const = 0;
    bool answered() const { return MsgBoxOK() || MsgBoxCancel(); }
};

// What shows timed message boxes (the main window). The call returns at once; a caller with buttons
// then waits (with the event loop running) until its box is answered, and destroys it.
class TimedMessages
{
public:
    virtual ~TimedMessages() = default;
    // ShowButtons with Seconds >= 1: OK, Cancel and a count-down that answers OK at zero;
    // ShowButtons with Seconds 0: OK and Cancel; otherwise the text alone, which answers nothing.
    // FontSize below 1 means 8 points; FontFlag makes the text bold.
    virtual std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize,
                                                     bool FontFlag) = 0;
};

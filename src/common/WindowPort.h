#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// The one way from the program's parts to the main window, split by what a part needs of it. The main
// window implements all four; a part takes a reference to only the concern(s) it uses. The defaults
// are what a run without a window does: nothing is shown, no question is answered "yes", and the last
// status text is remembered (headless runs and tests read it).
//

// (a) Status and notices: the status line, the tray balloon, sounds, a plain message box and the
// clipboard. None waits for the user but message(). What the window shows of the parts' own state (the
// grid after a change of the list, the connection picture, a clock query running, the bid set-up
// dialog's labels) the parts announce as Qt signals, and the window connects to those.
class Notices
{
public:
    virtual ~Notices() = default;
    // A window is there to show what is told (message() reaches the user).
    virtual bool hasWindow() const { return false; }
    // The main window's status line.
    virtual void setStatus(const QString &text) { m_status = text; }
    const QString &status() const { return m_status; }
    // A tray balloon; icon 1 information, 3 error. Empty texts remove it.
    virtual void showBalloon(const QString &text, const QString &title, int icon) { (void)text, (void)title, (void)icon; }
    // Plays a named sound a number of times, never waiting for it.
    virtual void playSound(const QString &name, int loops) { (void)name, (void)loops; }
    // Stops a playing sound sequence before its next repeat.
    virtual void stopSound() {}
    // A plain message box with OK.
    virtual void message(const QString &text) { (void)text; }
    // A message box with OK, the icon named and a title (the program's name when empty); a window port
    // that shows no icons shows it as message().
    enum class MessageIcon { Information, Exclamation, Critical };
    virtual void message(const QString &text, MessageIcon icon, const QString &title)
    {
        (void)icon, (void)title;
        message(text);
    }
    // The feedback window's status label; the window shows it only while it is visible.
    virtual void setFeedbackStatus(const QString &text) { (void)text; }
    // Puts a text on the clipboard, replacing whatever it held.
    virtual void setClipboardText(const QString &text) { (void)text; }

private:
    QString m_status;
};

// (b) The main window's item-number box: the number an add, a refresh of one item or a saved bid
// answer takes, and where a click on the grid shows the item's number.
class ItemNumberBox
{
public:
    virtual ~ItemNumberBox() = default;
    virtual QString itemNumBox() const { return {}; }
    virtual void setItemNumBox(const QString &text) { (void)text; }
};

// (c) Browsers. Every call answers whether the page could be opened.
class Browser
{
public:
    virtual ~Browser() = default;
    // The item page of the number in the item-number box.
    virtual bool viewItemPage() { return false; }
    // The alternate browser program with one address.
    virtual bool openAltBrowser(const QString &program, const QString &url) { (void)program, (void)url; return false; }
    // The program's own browser window at an address.
    virtual bool openBrowserWindow(const QString &url) { (void)url; return false; }
    // The desktop's web browser at a web address: nothing of the program's profile goes with it, and
    // nothing the page does there reaches the program.
    virtual bool openDesktopBrowser(const QString &url) { (void)url; return false; }
};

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

// (d) Questions and windows that need the user. Every call that shows a box or a window runs a nested
// event loop (or, for the timed boxes, returns at once and is waited on by its caller), so timers fire
// and the list may change before the answer comes.
class Questions
{
public:
    virtual ~Questions() = default;
    // A question with Yes and No, the exclamation icon, No the default; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &title) { (void)text, (void)title; return false; }
    // A question with OK and Cancel, OK the default; true for OK. For a box whose text tells the user
    // to click OK.
    enum class OkCancelIcon { Information, Question };
    virtual bool askOkCancel(const QString &text, const QString &title, OkCancelIcon icon)
    {
        (void)text, (void)title, (void)icon;
        return false;
    }
    // An input box; "" when cancelled.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &preset)
    {
        (void)prompt, (void)title, (void)preset;
        return {};
    }
    // Keeps the main window above others, or not (it must not hide a box).
    virtual void setTopmost(bool onTop) { (void)onTop; }
    // ShowButtons with Seconds >= 1: OK, Cancel and a count-down that answers OK at zero;
    // ShowButtons with Seconds 0: OK and Cancel; otherwise the text alone, which answers nothing.
    // FontSize below 1 means 8 points; FontFlag makes the text bold. Null when there is no window.
    virtual std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize,
                                                     bool FontFlag)
    {
        (void)Msg, (void)ShowButtons, (void)Seconds, (void)FontSize, (void)FontFlag;
        return {};
    }
    // Opens the comment window for an item (after an add, when Options\AutoComment is on).
    virtual void addComment(const QString &itemNumber) { (void)itemNumber; }
    // Shift state of the last key pressed on the main window: 1 Shift, 2 Ctrl, 3 both, 0 none.
    virtual int keyShift() const { return 0; }
    // The text of the problem report (what "Report Problem" builds), without showing anything. Building
    // it asks the connection manager, with the main loop running.
    virtual QCoro::Task<QString> problemReport() { co_return QString(); }
    // The main window is shown; hiding it keeps it off the screen while a macro plays.
    virtual bool mainWindowVisible() const { return false; }
    virtual void setMainWindowVisible(bool on) { (void)on; }
};

// The whole port as the main window implements it (and a run without a window uses as it is).
class WindowPort : public Notices, public ItemNumberBox, public Browser, public Questions
{
};

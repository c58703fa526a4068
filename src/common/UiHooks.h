#pragma once
#include <QString>

// What core code needs of the window without knowing a widget. The GUI implements it; tests and
// headless runs use the defaults, which only remember the last status text.
class UiHooks
{
public:
    virtual ~UiHooks() = default;
    // The main window's status line.
    virtual void setStatus(const QString &text) { m_status = text; }
    const QString &status() const { return m_status; }
    // A tray balloon; icon 1 information, 3 error. Empty texts remove it.
    virtual void showBalloon(const QString &text, const QString &title, int icon) { (void)text, (void)title, (void)icon; }
    // Plays a named sound a number of times, never waiting for it.
    virtual void playSound(const QString &name, int loops) { (void)name, (void)loops; }
    // A plain message box with OK.
    virtual void message(const QString &text) { (void)text; }
    // The item list changed: redraw the grid.
    virtual void reloadGrid() {}
    // The main window takes user input (off while a daytime clock query runs).
    virtual void setMainEnabled(bool on) { (void)on; }
    // The main window's one-second tick runs.
    virtual void setDisplayTimeEnabled(bool on) { (void)on; }
    // The main window's item-number box takes this text.
    virtual void setItemNumBox(const QString &text) { (void)text; }
    // Opens the comment window for an item (after an add, when Options\AutoComment is on).
    virtual void addComment(const QString &itemNumber) { (void)itemNumber; }
    // Shift state of the last key pressed on the main window: 1 Shift, 2 Ctrl, 3 both, 0 none.
    virtual int keyShift() const { return 0; }
    // The feedback window's status label; the window shows it only while it is visible.
    virtual void setFeedbackStatus(const QString &text) { (void)text; }
    // The text of the problem report (what "Report Problem" builds), without showing anything.
    virtual QString problemReport() { return {}; }
    // Puts a text on the clipboard, replacing whatever it held.
    virtual void setClipboardText(const QString &text) { (void)text; }

private:
    QString m_status;
};

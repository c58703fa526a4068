/*
 * Passes each window call on to the attached window, if any, and otherwise answers the way a run
 * without a window does. Calls that ask for something get false, an empty string, a null pointer
 * or 0 when no window is attached. Calls that only act do nothing without a window, except
 * setStatus, which also always updates the base class first. The relay checks m_window on every
 * call, so attach() can be called at any time, and a call made before it simply falls back.
 */
#include "shell/WindowRelay.h"

bool WindowRelay::hasWindow() const
{
    // False unless a window is attached and that window itself reports having one, so attaching a
    // window that says it has none still reads as windowless.
    return m_window && m_window->hasWindow();
}

void WindowRelay::setStatus(const QString &text)
{
    // The base class is updated first and whether or not a window is attached, so its view of the
    // status matches in headless and windowed runs alike.
    GridHost::setStatus(text);
    if (m_window)
        m_window->setStatus(text);
}

void WindowRelay::showBalloon(const QString &text, const QString &title, int icon)
{
    if (m_window)
        m_window->showBalloon(text, title, icon);
}

void WindowRelay::playSound(const QString &name, int loops)
{
    if (m_window)
        m_window->playSound(name, loops);
}

void WindowRelay::stopSound()
{
    if (m_window)
        m_window->stopSound();
}

void WindowRelay::message(const QString &text)
{
    if (m_window)
        m_window->message(text);
}

void WindowRelay::message(const QString &text, MessageIcon icon, const QString &title)
{
    if (m_window)
        m_window->message(text, icon, title);
}

void WindowRelay::setFeedbackStatus(const QString &text)
{
    if (m_window)
        m_window->setFeedbackStatus(text);
}

void WindowRelay::setClipboardText(const QString &text)
{
    if (m_window)
        m_window->setClipboardText(text);
}

QString WindowRelay::itemNumBox() const
{
    // Without a window the box reads as an empty string.
    return m_window ? m_window->itemNumBox() : QString();
}

void WindowRelay::setItemNumBox(const QString &text)
{
    if (m_window)
        m_window->setItemNumBox(text);
}

bool WindowRelay::viewItemPage()
{
    // The && stops before the call when no window is attached, so each of these browser calls
    // reports false and nothing is opened.
    return m_window && m_window->viewItemPage();
}

bool WindowRelay::openAltBrowser(const QString &program, const QString &url)
{
    return m_window && m_window->openAltBrowser(program, url);
}

bool WindowRelay::openBrowserWindow(const QString &url)
{
    return m_window && m_window->openBrowserWindow(url);
}

bool WindowRelay::openDesktopBrowser(const QString &url)
{
    return m_window && m_window->openDesktopBrowser(url);
}

bool WindowRelay::askYesNo(const QString &text, const QString &title)
{
    // Without a window both questions answer false: askYesNo counts as "no" and askOkCancel as
    // "cancel".
    return m_window && m_window->askYesNo(text, title);
}

bool WindowRelay::askOkCancel(const QString &text, const QString &title, OkCancelIcon icon)
{
    return m_window && m_window->askOkCancel(text, title, icon);
}

QString WindowRelay::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    // Without a window there is no prompt, and the answer is an empty string.
    return m_window ? m_window->inputBox(prompt, title, preset) : QString();
}

void WindowRelay::setTopmost(bool onTop)
{
    if (m_window)
        m_window->setTopmost(onTop);
}

std::unique_ptr<TimedMessage> WindowRelay::DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds,
                                                      int FontSize, bool FontFlag)
{
    // Without a window no message is built and the result is null, so callers must check it before
    // using it.
    return m_window ? m_window->DisplayMsg(Msg, ShowButtons, Seconds, FontSize, FontFlag) : nullptr;
}

void WindowRelay::addComment(const QString &itemNumber)
{
    if (m_window)
        m_window->addComment(itemNumber);
}

int WindowRelay::keyShift() const
{
    // Without a window this is 0.
    return m_window ? m_window->keyShift() : 0;
}

QCoro::Task<QString> WindowRelay::problemReport()
{
    // The window is checked before anything is awaited. Without one, the task finishes at once
    // with an empty string. With one, the relay awaits the window's task and passes on its result
    // unchanged.
    if (!m_window)
        co_return QString();
    co_return co_await m_window->problemReport();
}

bool WindowRelay::mainWindowVisible() const
{
    // Reads false without a window, whatever setMainWindowVisible was last asked for.
    return m_window && m_window->mainWindowVisible();
}

void WindowRelay::setMainWindowVisible(bool on)
{
    if (m_window)
        m_window->setMainWindowVisible(on);
}

void WindowRelay::setHighBidderLab(const QString &text)
{
    if (m_window)
        m_window->setHighBidderLab(text);
}

void WindowRelay::setSellerLab(const QString &text)
{
    if (m_window)
        m_window->setSellerLab(text);
}

void WindowRelay::setPhoneVisible(bool visible)
{
    if (m_window)
        m_window->setPhoneVisible(visible);
}

void WindowRelay::showAlarmWindow()
{
    if (m_window)
        m_window->showAlarmWindow();
}

void WindowRelay::showBidForm()
{
    if (m_window)
        m_window->showBidForm();
}

void WindowRelay::showItemPopup(const ItemPopup &popup)
{
    if (m_window)
        m_window->showItemPopup(popup);
}

void WindowRelay::ResizeWindow()
{
    // Does nothing without a window: there is nothing to lay out.
    if (m_window)
        m_window->ResizeWindow();
}

#pragma once
#include "itemlist/GridHost.h"

// The window port the program's parts are built with. The parts are built before the main window (and
// run without one in tests and headless runs), so each holds a reference to this relay, which passes
// every call on to the attached window, or does what a run without a window does (the port's
// defaults) while none is attached. The status line's last text is kept here either way.
class WindowRelay : public GridHost
{
public:
    void attach(GridHost *window) { m_window = window; }
    GridHost *window() const { return m_window; }

    // Notices
    bool hasWindow() const override;
    void setStatus(const QString &text) override;
    void showBalloon(const QString &text, const QString &title, int icon) override;
    void playSound(const QString &name, int loops) override;
    void stopSound() override;
    void message(const QString &text) override;
    void message(const QString &text, MessageIcon icon, const QString &title) override;
    void setFeedbackStatus(const QString &text) override;
    void setClipboardText(const QString &text) override;
    // ItemNumberBox
    QString itemNumBox() const override;
    void setItemNumBox(const QString &text) override;
    // Browser
    bool viewItemPage() override;
    bool openAltBrowser(const QString &program, const QString &url) override;
    bool openBrowserWindow(const QString &url) override;
    bool openDesktopBrowser(const QString &url) override;
    // Questions
    bool askYesNo(const QString &text, const QString &title) override;
    bool askOkCancel(const QString &text, const QString &title, OkCancelIcon icon) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    void setTopmost(bool onTop) override;
    std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize,
                                             bool FontFlag) override;
    void addComment(const QString &itemNumber) override;
    int keyShift() const override;
    QCoro::Task<QString> problemReport() override;
    bool mainWindowVisible() const override;
    void setMainWindowVisible(bool on) override;
    // GridHost
    void setHighBidderLab(const QString &text) override;
    void setSellerLab(const QString &text) override;
    void setPhoneVisible(bool visible) override;
    void showAlarmWindow() override;
    void showBidForm() override;
    void showItemPopup(const ItemPopup &popup) override;
    void ResizeWindow() override;

private:
    GridHost *m_window = nullptr;
};

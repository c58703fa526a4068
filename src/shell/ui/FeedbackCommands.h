#pragma once
#include "feedback/ui/FeedbackWindow.h"

#include <QObject>
#include <QPointer>

class AppCore;
class MenuHost;
class QLabel;
class QMenu;

// The main window's Feedback menu: the feedback window and the site's feedback pages of members. A
// click on the window's "Seller:" label is "Sellers Feedback".
class FeedbackCommands : public QObject
{
    Q_OBJECT
public:
    FeedbackCommands(MenuHost &window, AppCore &core, QLabel *sellerLabel);

    QMenu *menu() const { return m_menu; }
    // The feedback window while it is open.
    FeedbackWindow *feedbackWindow() const { return m_open; }

    void MnuTitleGetTransactions_Click();
    void MnuTitleHiBiddersFB_Click();
    void MnuTitleSellersFB_Click();
    void MnuTitleMyFeedback_Click();

private:
    MenuHost &m_window;
    AppCore &m_core;
    QMenu *m_menu = nullptr;
    QPointer<FeedbackWindow> m_open;
};

#pragma once
#include "settings/MemberAccounts.h"
#include "settings/ui/SetupPrompts.h"

#include <QDialog>
#include <QTimer>

class AppCore;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Quillon II Login": shown before anything else of the start-up when the last member asks for its
// password. The user picks any member: one that needs no password is taken at once (and becomes the
// member of the next start), one that needs it only with its password (for this run). "Exit", or closing
// the window, ends the program: exec() answers Rejected then, Accepted when a member was taken.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CloseDelayMs = 10;

    LoginDialog(AppCore &core, SetupPrompts *prompts = nullptr, QWidget *parent = nullptr);

    QListWidget *UserListbox() const { return m_list; }
    QLineEdit *UsersPassBox() const { return m_pass; }
    QPushButton *LoginCmd() const { return m_login; }
    QPushButton *ExitCmd() const { return m_exit; }

    void UserListbox_Click();
    void LoginCmd_Click();

private:
    AppCore &m_core;
    SetupPrompts m_defaultPrompts;
    SetupPrompts &m_prompts;
    MemberAccounts m_accounts;
    QListWidget *m_list;
    QLineEdit *m_pass;
    QPushButton *m_login;
    QPushButton *m_exit;
    QTimer m_timer1;
};

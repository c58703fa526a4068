#pragma once
#include "settings/ui/SetupPrompts.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
struct AppState;

// "Default Dial-Up Settings": the user name, password and number every dial uses instead of the
// entry's own when "Always Use Default Dial-Up Settings" is ticked (section DUN). "Ok" checks that all
// three are there, one message at a time, then stores the four together (the password protected);
// "Cancel" stores nothing. Either way the window closes and the Setup dialog shows again (finished()).
class DefaultDialDialog : public QDialog
{
    Q_OBJECT
public:
    DefaultDialDialog(AppState &state, SetupPrompts &prompts, QWidget *parent = nullptr);

    QLineEdit *txtUsername() const { return m_user; }
    QLineEdit *txtPassword() const { return m_password; }
    QLineEdit *txtPhone() const { return m_phone; }
    QCheckBox *AlwaysUse() const { return m_always; }
    QPushButton *cmdOK() const { return m_ok; }
    QPushButton *cmdCancel() const { return m_cancel; }

private:
    void cmdOK_Click();

    AppState &m_state;
    SetupPrompts &m_prompts;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLineEdit *m_phone;
    QCheckBox *m_always;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

#pragma once
#include "settings/ui/SetupContext.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog's "Users" tab: the member accounts (add or update, delete, switch, sign-in test), the
// eBay site and the clock's display format. Every control stores its value when the user changes it.
class UsersTab : public QWidget
{
    Q_OBJECT
public:
    explicit UsersTab(const SetupContext &context, QWidget *parent = nullptr);

    // Fills the controls from the settings; runs no handler.
    void load();

    QComboBox *UserListbox() const { return m_userList; }
    QLineEdit *UsersPassBox() const { return m_pass; }
    QLineEdit *UsersConfirmBox() const { return m_confirm; }
    QLabel *LabConfirmPass() const { return m_confirmLabel; }
    QCheckBox *ReqPassword() const { return m_reqPassword; }
    QPushButton *SaveUser() const { return m_save; }
    QPushButton *DeleteUser() const { return m_delete; }
    QPushButton *TestUserID() const { return m_test; }
    QComboBox *cbSites() const { return m_sites; }
    QRadioButton *optTimeFormat(int i) const { return m_timeFormat[i]; }
    QCheckBox *ShowSecs() const { return m_showSecs; }

    // The confirmation label's colour (a Windows colour value).
    quint32 confirmColour() const { return m_confirmColour; }

signals:
    // The current member changed: the Remote tab shows the new member's own settings.
    void memberSwitched();

private:
    void SaveUser_Click();
    void DeleteUser_Click();
    void UserListbox_Click(int index);
    QCoro::Task<> TestUserID_Click();
    void ClearCmd_Click();
    void SetLoginCheckBox();
    void UsersConfirmBox_Change();
    void reloadList();
    void setConfirmColour(quint32 colour);

    SetupContext m_c;
    QComboBox *m_userList;
    QLineEdit *m_pass;
    QLineEdit *m_confirm;
    QLabel *m_confirmLabel;
    QCheckBox *m_reqPassword;
    QPushButton *m_save;
    QPushButton *m_delete;
    QPushButton *m_test;
    QComboBox *m_sites;
    QRadioButton *m_timeFormat[3];
    QCheckBox *m_showSecs;
    quint32 m_confirmColour = 0;
};

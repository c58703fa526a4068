#pragma once
#include "common/Setting.h"
#include "settings/ui/SetupContext.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog's "Remote" tab: the mail account (section Remote), remote control by mail, and the
// current member's notification addresses and remote password (the member's own section). Texts are
// stored as they are typed, the ports when the user leaves their box; passwords only protected (one
// that can't be is said once the user leaves its box, and tried again with each key).
//
// What goes into mail commands and headers is checked first: an address, account or server name or
// subject with a line break is refused with a message (it would start a command of its own), and so is
// a port outside 1 to 65535; nothing is stored then and the box shows the stored value again. With no
// current member the member's controls are disabled (their section would have no name). "Test" sends a
// sample result mail to the account (enabled once the account has a name).
class RemoteTab : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteTab(const SetupContext &context, QWidget *parent = nullptr);

    // Fills the tab for the current member; runs no handler. Remote control learns whether the account
    // is complete (an incomplete one switches it off).
    void load();

    QRadioButton *optRemote(int i) const { return m_panelChoice[i]; }
    QGroupBox *RemoteFrame(int i) const { return m_panels[i]; }
    QLineEdit *Email(int i) const { return m_email[i]; }
    QCheckBox *chkEMEnabled(int i) const { return m_emailOn[i]; }
    QCheckBox *chkEMVer(int i) const { return m_emailShort[i]; }
    QCheckBox *chkEMAutoOutbid() const { return m_autoOutbid; }
    QCheckBox *chkEnableRem() const { return m_enableRem; }
    QCheckBox *chkValidEMOnly() const { return m_validOnly; }
    QLineEdit *RemSubject() const { return m_subject; }
    QLineEdit *RemPass() const { return m_remPass; }
    QLineEdit *chkEmailInterval() const { return m_interval; }
    QLineEdit *ActName() const { return m_actName; }
    QLineEdit *ActPass() const { return m_actPass; }
    QLineEdit *ActPOP3Server() const { return m_pop3Server; }
    QLineEdit *ActPOP3Port() const { return m_pop3Port; }
    QLineEdit *ActSMTPServer() const { return m_smtpServer; }
    QLineEdit *ActSMTPPort() const { return m_smtpPort; }
    QCheckBox *chkAuthReq() const { return m_authReq; }
    // The user's explicit leave to send the account's password to a server that offers no encryption.
    QCheckBox *chkAllowPlain() const { return m_allowPlain; }
    QPushButton *cmdTestEmail() const { return m_testMail; }

private:
    void optRemote_Click(int index);
    // A text box stored on every change, after its check; false when it was refused.
    bool storeText(QLineEdit *box, const QString &field, const std::function<void(const QString &)> &store,
                   const std::function<QString()> &stored);
    // A password box stored protected on every change; one that could not be protected is said once the
    // user leaves the box (secretLeft), unless a later change was stored.
    bool storeSecret(QLineEdit *box, const QString &field, const Setting<Secret> &key);
    void secretLeft(QLineEdit *box);
    // A message for the user, shown from the main loop after the handler that asks for it; the same text
    // asked for again before it shows is shown once.
    void tellLater(const QString &text);
    void portLostFocus(QLineEdit *box, const Setting<QString> &key);
    void Check_Remote_Account();
    void chkEmailInterval_Change(const QString &text);

    SetupContext m_c;
    QRadioButton *m_panelChoice[3];
    QGroupBox *m_panels[3];
    QLineEdit *m_email[3];
    QCheckBox *m_emailOn[3];
    QCheckBox *m_emailShort[3];
    QCheckBox *m_autoOutbid;
    QCheckBox *m_enableRem;
    QCheckBox *m_validOnly;
    QLineEdit *m_subject;
    QLineEdit *m_remPass;
    QLineEdit *m_interval;
    QLineEdit *m_actName;
    QLineEdit *m_actPass;
    QLineEdit *m_pop3Server;
    QLineEdit *m_pop3Port;
    QLineEdit *m_smtpServer;
    QLineEdit *m_smtpPort;
    QCheckBox *m_authReq;
    QCheckBox *m_allowPlain;
    QPushButton *m_testMail;
    bool m_checking = false;
    QSet<QLineEdit *> m_unprotected; // password boxes whose text is not stored
    QStringList m_toTell;
};

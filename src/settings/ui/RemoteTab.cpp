/*
 * Builds Setup's remote tab: three panels (result addresses, remote control, mail account), one
 * shown at a time by the radio row, with every user edit stored at once. Text boxes go through
 * storeText, which checks the line with SetupRules::lineProblem and, on a problem, puts the stored
 * value back and queues a message. Secret boxes go through storeSecret into PasswordStore and
 * remember boxes whose text was stored without protection, to say so once on leaving. Account
 * changes reach RemoteControl::Check_Remote_Account, whose answer shows or hides the Enable switch
 * and may clear it. Per-member keys are built from state.UserID at each edit.
 */
#include "settings/ui/RemoteTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "mail/MailTest.h"
#include "mail/RemoteControl.h"
#include "net/PasswordStore.h"
#include "settings/SetupRules.h"
#include "settings/ui/SetupPrompts.h"
#include "shell/AppCore.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {
// The field name in messages about any of the three address boxes.
const QString AddressField = QStringLiteral("An email address");
} // namespace

RemoteTab::RemoteTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
{
    const QString choices[3] = {QStringLiteral("Email Results"), QStringLiteral("Email Remote"),
                                QStringLiteral("Email Account")};
    const QString headings[3] = {QStringLiteral("Bid Results Email"), QStringLiteral("Email Remote Access"),
                                 QStringLiteral("Email Account")};
    auto *choiceRow = new QHBoxLayout;
    // Radio i and panel i share an index, which optRemote_Click relies on.
    for (int i = 0; i < 3; ++i) {
        m_panelChoice[i] = new QRadioButton(choices[i], this);
        m_panels[i] = new QGroupBox(headings[i], this);
        choiceRow->addWidget(m_panelChoice[i]);
        connect(m_panelChoice[i], &QRadioButton::clicked, this, [this, i] { optRemote_Click(i); });
    }

    // Panel 0: the member's notification addresses.
    auto *results = new QGridLayout(m_panels[0]);
    const QString rows[3] = {QStringLiteral("Work:"), QStringLiteral("Other:"), QStringLiteral("Cell:")};
    for (int i = 0; i < 3; ++i) {
        m_emailOn[i] = new QCheckBox(rows[i], m_panels[0]);
        m_email[i] = new QLineEdit(m_panels[0]);
        m_emailShort[i] = new QCheckBox(QStringLiteral("Limit"), m_panels[0]);
        results->addWidget(m_emailOn[i], i, 0);
        results->addWidget(m_email[i], i, 1);
        results->addWidget(m_emailShort[i], i, 2);
    }
    m_autoOutbid = new QCheckBox(QStringLiteral("Include Auto Update Outbid Notifications"), m_panels[0]);
    results->addWidget(m_autoOutbid, 3, 0, 1, 3);

    // Panel 1: remote control.
    m_enableRem = new QCheckBox(QStringLiteral("Enable Remote Access"), m_panels[1]);
    m_validOnly = new QCheckBox(QStringLiteral("Accept Only from Listed Email Addresses"), m_panels[1]);
    m_subject = new QLineEdit(m_panels[1]);
    m_remPass = new QLineEdit(m_panels[1]);
    m_remPass->setEchoMode(QLineEdit::Password);
    m_interval = new QLineEdit(m_panels[1]);
    // At most two characters. Which values are kept is decided by SetupRules::interval in
    // chkEmailInterval_Change.
    m_interval->setMaxLength(2);
    auto *remote = new QFormLayout(m_panels[1]);
    remote->addRow(m_enableRem);
    remote->addRow(m_validOnly);
    remote->addRow(QStringLiteral("Email Subject:"), m_subject);
    remote->addRow(QStringLiteral("Remote Password:"), m_remPass);
    auto *interval = new QHBoxLayout;
    interval->addWidget(m_interval);
    interval->addWidget(new QLabel(QStringLiteral("Minutes"), m_panels[1]));
    remote->addRow(QStringLiteral("Check Email Every"), interval);

    // Panel 2: the mail account.
    m_actName = new QLineEdit(m_panels[2]);
    m_actPass = new QLineEdit(m_panels[2]);
    m_actPass->setEchoMode(QLineEdit::Password);
    m_pop3Server = new QLineEdit(m_panels[2]);
    m_pop3Port = new QLineEdit(m_panels[2]);
    m_smtpServer = new QLineEdit(m_panels[2]);
    m_smtpPort = new QLineEdit(m_panels[2]);
    m_authReq = new QCheckBox(QStringLiteral("Outgoing Email Server Requires Authentication "), m_panels[2]);
    m_allowPlain = new QCheckBox(QStringLiteral("Send Password To Servers Without Encryption"), m_panels[2]);
    m_testMail = new QPushButton(QStringLiteral("Test"), m_panels[2]);
    auto *account = new QFormLayout(m_panels[2]);
    account->addRow(QStringLiteral("Account Name:"), m_actName);
    account->addRow(QStringLiteral("Password:"), m_actPass);
    account->addRow(QStringLiteral("Incoming Email Server:"), m_pop3Server);
    account->addRow(QStringLiteral("Incoming Email Port:"), m_pop3Port);
    account->addRow(QStringLiteral("Outgoing Email Server:"), m_smtpServer);
    account->addRow(QStringLiteral("Outgoing Email Port:"), m_smtpPort);
    account->addRow(m_authReq);
    account->addRow(m_allowPlain);
    account->addRow(m_testMail);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choiceRow);
    for (QGroupBox *panel : m_panels)
        layout->addWidget(panel);
    layout->addStretch();
    // setChecked does not emit clicked, so the first panel is shown by calling optRemote_Click
    // directly.
    m_panelChoice[0]->setChecked(true);
    optRemote_Click(0);

    IniFile &s = m_c.core.settings();
    AppState &state = m_c.core.state();
    // Reads UserID when called, so the member handlers below use the member current at each edit,
    // not at construction.
    const auto member = [&state] { return state.UserID; };

    // The mail account.
    const auto accountText = [this, &s](QLineEdit *box, const Setting<QString> &key, const QString &field) {
        connect(box, &QLineEdit::textEdited, this, [this, box, &key, field, &s] {
            if (storeText(box, field, [&](const QString &t) { key.set(s, t); }, [&] { return key.get(s); }))
                Check_Remote_Account();
        });
    };
    accountText(m_actName, Keys::Remote::ActName, QStringLiteral("The account name"));
    // The test mail goes to the account: without a name there is nobody to send it to.
    connect(m_testMail, &QPushButton::clicked, this, [this] { QCoro::connect(m_c.core.mailTest().TestEmail(), this, [] {}); });
    accountText(m_pop3Server, Keys::Remote::ActPOP3Server, QStringLiteral("The incoming server"));
    accountText(m_smtpServer, Keys::Remote::ActSMTPServer, QStringLiteral("The outgoing server"));
    // The account password goes to PasswordStore. A stored change rechecks the account like the
    // other account fields.
    connect(m_actPass, &QLineEdit::textEdited, this, [this] {
        if (storeSecret(m_actPass, QStringLiteral("The password"), Keys::Remote::ActPass))
            Check_Remote_Account();
    });
    // On leaving, secretLeft reports once if the last stored text was not protected.
    connect(m_actPass, &QLineEdit::editingFinished, this, [this] { secretLeft(m_actPass); });
    // Ports are checked and stored only when editing finishes, not on each keystroke.
    connect(m_pop3Port, &QLineEdit::editingFinished, this, [this] { portLostFocus(m_pop3Port, Keys::Remote::ActPOP3Port); });
    connect(m_smtpPort, &QLineEdit::editingFinished, this, [this] { portLostFocus(m_smtpPort, Keys::Remote::ActSMTPPort); });
    connect(m_authReq, &QCheckBox::clicked, this, [&s](bool on) { Keys::Remote::AuthReq.set(s, on); });
    connect(m_allowPlain, &QCheckBox::clicked, this, [&s](bool on) { Keys::Remote::AllowPlainAuth.set(s, on); });

    // Remote control.
    connect(m_validOnly, &QCheckBox::clicked, this, [&s](bool on) { Keys::Remote::ValidEM.set(s, on); });
    connect(m_enableRem, &QCheckBox::clicked, this, [this, &s](bool on) {
        Keys::Remote::EnableRem.set(s, on);
        // After storing the switch, remote control is told so it can act on the new state.
        m_c.core.remoteControl().switchChanged();
    });
    // The subject is stored like the account fields but does not affect whether the account is
    // complete.
    connect(m_subject, &QLineEdit::textEdited, this, [this, &s] {
        storeText(m_subject, QStringLiteral("The subject"), [&](const QString &t) { Keys::Remote::RemSubject.set(s, t); },
                  [&] { return Keys::Remote::RemSubject.get(s); });
    });
    connect(m_interval, &QLineEdit::textEdited, this, &RemoteTab::chkEmailInterval_Change);

    // The member's own section.
    connect(m_remPass, &QLineEdit::textEdited, this, [this, member] {
        // The member's remote password key is built from the member current at this edit.
        storeSecret(m_remPass, QStringLiteral("The remote password"), Keys::Member::RemPass.of(member()));
    });
    connect(m_remPass, &QLineEdit::editingFinished, this, [this] { secretLeft(m_remPass); });
    for (int i = 0; i < 3; ++i) {
        connect(m_email[i], &QLineEdit::textEdited, this, [this, i, &s, member] {
            // Address i of the current member, read back from the same key when the text is
            // refused.
            const Setting<QString> key = Keys::Member::Email(i).of(member());
            storeText(m_email[i], AddressField, [&](const QString &t) { key.set(s, t); }, [&] { return key.get(s); });
        });
        connect(m_emailOn[i], &QCheckBox::clicked, this,
                [i, &s, member](bool on) { Keys::Member::EmailEn(i).of(member()).set(s, on); });
        connect(m_emailShort[i], &QCheckBox::clicked, this,
                [i, &s, member](bool on) { Keys::Member::EmailVer(i).of(member()).set(s, on); });
    }
    connect(m_autoOutbid, &QCheckBox::clicked, this,
            [&s, member](bool on) { Keys::Member::EmailAutoOutBid.of(member()).set(s, on); });
}

void RemoteTab::load()
{
    const IniFile &s = m_c.core.settings();
    const AppState &state = m_c.core.state();
    const QString &member = state.UserID;
    const PasswordStore store(state);
    // Without a member, the member's boxes are blanked and disabled, so their handlers can't run
    // with an empty UserID.
    const bool haveMember = !member.isEmpty();
    for (int i = 0; i < 3; ++i) {
        m_email[i]->setText(haveMember ? Keys::Member::Email(i).of(member).get(s) : QString());
        m_emailOn[i]->setChecked(haveMember && Keys::Member::EmailEn(i).of(member).read(s).value_or(false));
        m_emailShort[i]->setChecked(haveMember && Keys::Member::EmailVer(i).of(member).read(s).value_or(false));
        for (QWidget *w : {static_cast<QWidget *>(m_email[i]), static_cast<QWidget *>(m_emailOn[i]),
                           static_cast<QWidget *>(m_emailShort[i])})
            w->setEnabled(haveMember);
    }
    m_autoOutbid->setChecked(haveMember && Keys::Member::EmailAutoOutBid.of(member).read(s).value_or(false));
    m_autoOutbid->setEnabled(haveMember);
    // Secrets are read back through PasswordStore, not the settings file.
    m_remPass->setText(haveMember ? store.read(Keys::Member::RemPass.of(member)) : QString());
    m_remPass->setEnabled(haveMember);

    namespace R = Keys::Remote;
    m_pop3Server->setText(R::ActPOP3Server.get(s));
    m_pop3Port->setText(R::ActPOP3Port.get(s));
    m_smtpServer->setText(R::ActSMTPServer.get(s));
    m_smtpPort->setText(R::ActSMTPPort.get(s));
    m_actName->setText(R::ActName.get(s));
    m_actPass->setText(store.read(R::ActPass));
    m_authReq->setChecked(R::AuthReq.read(s).value_or(false));
    m_allowPlain->setChecked(R::AllowPlainAuth.get(s));
    m_subject->setText(R::RemSubject.get(s));
    m_interval->setText(R::EmailChkInterval.get(s));
    m_validOnly->setChecked(R::ValidEM.read(s).value_or(false));

    // Remote control itself learns what the account is now (a hand edit, a password gone from the
    // keyring): an incomplete one switches it off.
    const bool complete = m_c.core.remoteControl().Check_Remote_Account();
    // Shown checked only when the account is complete and the stored switch is on. Hidden entirely
    // when the account is incomplete.
    m_enableRem->setChecked(complete && R::EnableRem.read(s).value_or(false));
    m_enableRem->setVisible(complete);
}

void RemoteTab::optRemote_Click(int index)
{
    // An index outside 0-2 changes nothing.
    if (index < 0 || index > 2)
        return;
    // Exactly one panel is visible after a valid index.
    for (int i = 0; i < 3; ++i)
        m_panels[i]->setVisible(i == index);
}

bool RemoteTab::storeText(QLineEdit *box, const QString &field, const std::function<void(const QString &)> &store,
                          const std::function<QString()> &stored)
{
    // On a problem, the message waits for the main loop, the box gets back stored(), store is
    // never called and false is returned.
    if (const QString problem = SetupRules::lineProblem(box->text(), field); !problem.isEmpty()) {
        tellLater(problem);
        box->setText(stored());
        return false;
    }
    // Only text that passed lineProblem reaches the store callback.
    store(box->text());
    return true;
}

bool RemoteTab::storeSecret(QLineEdit *box, const QString &field, const Setting<Secret> &key)
{
    PasswordStore store(m_c.core.state());
    // Starts true, so a refused text (store never called) does not mark the box unprotected.
    bool isProtected = true;
    const bool taken = storeText(
        box, field, [&](const QString &t) { isProtected = store.store(key, t); }, [&] { return store.read(key); });
    // Each key typed tries again, so a key file that becomes usable takes the whole text; the failure is
    // said when the user leaves the box, once, where a box can't take keys typed after it opened.
    if (taken && isProtected)
        m_unprotected.remove(box);
    else if (taken)
        m_unprotected.insert(box);
    // Refused text leaves m_unprotected as it was. Stored text removes or adds the box according
    // to the last store's result.
    return taken;
}

void RemoteTab::secretLeft(QLineEdit *box)
{
    // remove is true only when the box was marked, so leaving a box says the failure once per
    // failing edit run.
    if (m_unprotected.remove(box))
        tellLater(QStringLiteral("The password could not be stored protected."));
}

void RemoteTab::tellLater(const QString &text)
{
    // The same text already waiting is dropped, so one problem found twice in a handler is said
    // once.
    if (m_toTell.contains(text))
        return;
    m_toTell.append(text);
    // Only the first queued text schedules a call. That call shows every text gathered by then.
    if (m_toTell.size() > 1)
        return;
    // From the main loop, once the handler that found it (a box's edit or its leaving) is over: the box's
    // own loop must not run under it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // std::exchange empties the list before any message box opens, so a problem found
            // while a box is open starts a new round.
            for (const QString &t : std::exchange(m_toTell, {}))
                m_c.prompts.message(window(), t);
        },
        Qt::QueuedConnection);
}

void RemoteTab::portLostFocus(QLineEdit *box, const Setting<QString> &key)
{
    // A message box can take focus and finish the box's editing again. m_checking turns that
    // nested call into a no-op.
    if (m_checking)
        return;
    m_checking = true;
    IniFile &s = m_c.core.settings();
    if (const QString problem = SetupRules::portProblem(box->text()); !problem.isEmpty()) {
        m_c.prompts.message(window(), problem);
        box->setText(key.get(s));
        // The refused box gets focus back from the event loop, after the message and the current
        // focus change are done. The call is tied to the box.
        QTimer::singleShot(0, box, [box] { box->setFocus(); });
    } else {
        // A valid port is stored and the account rechecked.
        key.set(s, box->text());
        Check_Remote_Account();
    }
    m_checking = false;
}

void RemoteTab::Check_Remote_Account()
{
    // Remote control owns the answer: an incomplete account stores it off, stops its countdown and hides
    // the main window's icon; the switch here follows.
    const bool complete = m_c.core.remoteControl().Check_Remote_Account();
    // This only switches Enable off, never on. Visibility follows the answer either way.
    if (!complete)
        m_enableRem->setChecked(false);
    m_enableRem->setVisible(complete);
}

void RemoteTab::chkEmailInterval_Change(const QString &text)
{
    const SetupRules::Interval rule = SetupRules::interval(text);
    // Nothing leaves the box and the settings untouched. EmptyBox clears the box and stores
    // nothing. Store writes rule.text.
    switch (rule.action) {
    case SetupRules::Interval::Action::Nothing:
        return;
    case SetupRules::Interval::Action::EmptyBox:
        m_interval->clear();
        return;
    case SetupRules::Interval::Action::Store:
        // The box takes rule.text only when it differs. setText does not emit textEdited, so this
        // does not call the handler again.
        if (m_interval->text() != rule.text)
            m_interval->setText(rule.text);
        Keys::Remote::EmailChkInterval.set(m_c.core.settings(), rule.text);
        // After the new interval is stored, remote control is told of it.
        m_c.core.remoteControl().intervalChanged();
        return;
    }
}

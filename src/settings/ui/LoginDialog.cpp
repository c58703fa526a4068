/*
 * Builds the login dialog (a member list from MemberAccounts, a password box, Login and Exit) and
 * decides when it accepts. A click in the list either hands a member that needs a password to
 * m_accounts.admit and stays open, or makes a member without one current and accepts after the
 * short single-shot timer. Login checks the typed text against the stored password of
 * state.UserID. Exit rejects. The constructor preselects state.UserID when it is listed and runs
 * the list click for it, so a last member without a password closes the dialog by itself once
 * exec() is running.
 */
#include "settings/ui/LoginDialog.h"

#include "common/AppState.h"
#include "common/ui/FocusReturn.h"
#include "shell/AppCore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// m_prompts binds to the caller's prompts or, with none, to the dialog's own m_defaultPrompts,
// which is declared before it.
LoginDialog::LoginDialog(AppCore &core, SetupPrompts *prompts, QWidget *parent)
    : QDialog(parent)
    , m_core(core)
    , m_prompts(prompts ? *prompts : m_defaultPrompts)
    , m_accounts(core.state(), core.categories())
    , m_list(new QListWidget(this))
    , m_pass(new QLineEdit(this))
    , m_login(new QPushButton(QStringLiteral("Login"), this))
    , m_exit(new QPushButton(QStringLiteral("Exit"), this))
{
    setWindowTitle(QStringLiteral("Quillon II") + QStringLiteral(" Login"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_pass->setEchoMode(QLineEdit::Password);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A Login Password is Required for this User!"), this));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("User:"), m_list);
    form->addRow(QStringLiteral("User Password:"), m_pass);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_login);
    buttons->addWidget(m_exit);
    layout->addLayout(buttons);
    m_login->setDefault(true);

    // A single-shot timer of CloseDelayMs sends accept from the event loop. A pick made in the
    // constructor then closes the dialog only after exec() has started, not before it is shown.
    m_timer1.setSingleShot(true);
    m_timer1.setInterval(CloseDelayMs);
    connect(&m_timer1, &QTimer::timeout, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemClicked, this, &LoginDialog::UserListbox_Click);
    connect(m_login, &QPushButton::clicked, this, &LoginDialog::LoginCmd_Click);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    m_list->addItems(m_accounts.members());
    // Only an exact, case-sensitive match preselects. With none, nothing is selected and the user
    // must click a member.
    const auto found = m_list->findItems(core.state().UserID, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty()) {
        m_list->setCurrentItem(found.first());
        UserListbox_Click();
    }
}

void LoginDialog::UserListbox_Click()
{
    const QListWidgetItem *item = m_list->currentItem();
    // No current item, as with an empty list, means nothing to take.
    if (!item)
        return;
    const QString member = item->text();
    // A member with a password is not taken here: the dialog stays open for Login to check the
    // typed password.
    if (m_accounts.requiresPassword(member)) {
        m_accounts.admit(member);
        return;
    }
    m_accounts.makeCurrent(member);
    m_timer1.start();
}

void LoginDialog::LoginCmd_Click()
{
    AppState &state = m_core.state();
    const QString &member = state.UserID;
    // A member without a password is accepted without reading the password box.
    if (!m_accounts.requiresPassword(member)) {
        accept();
        return;
    }
    // The keyring's first answers are still on their way: the check runs once they are in (the
    // dialog stays live meanwhile). From the main loop: the end comes inside the keyring's answer, which
    // the loop of a box the check may open must not hold open.
    if (state.secrets.loading()) {
        // Login stays disabled until loadEnded. The queued single-shot connection runs the retry
        // once, from the main loop, and the retry checks loading() again before reading any
        // password.
        setEnabledKeepingFocus(m_login, false);
        connect(&state.secrets, &SecretCache::loadEnded, this, [this] {
            setEnabledKeepingFocus(m_login, true);
            LoginCmd_Click();
        }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // nullopt when the stored password can't be read; passwordProblem gives the reason shown in
    // the message.
    const std::optional<QString> stored = m_accounts.password(member);
    // A stored password that can't be read matches nothing, not even an empty one.
    if (!stored) {
        state.log(QStringLiteral("Login Refused, Password Can't Be Read - ") + member);
        m_prompts.message(this,
                          QStringLiteral("The stored password of %1 can't be read: %2.\n\nNo password is taken "
                                         "for this member until it is stored again in Setup.")
                              .arg(member, m_accounts.passwordProblem(member)),
                          QStringLiteral("Invalid Password"));
        return;
    }
    // An exact text comparison, so case counts and an empty stored password matches only an empty
    // box. A wrong password leaves the dialog open for another try.
    if (m_pass->text() != *stored) {
        m_prompts.message(this, QStringLiteral("Invalid Password!"), QStringLiteral("Invalid Password"));
        return;
    }
    accept();
}

/*
 * Builds and saves the "Default Dial-Up Settings" dialog. The constructor lays out the user,
 * password and phone fields and the "always use" box, then fills them from section DUN; the
 * password is read through PasswordStore. "Ok" runs cmdOK_Click, which refuses an empty field,
 * stores the password and then the other three values, and closes with accept(); "Cancel" only
 * rejects.
 */
#include "settings/ui/DefaultDialDialog.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "net/PasswordStore.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DefaultDialDialog::DefaultDialDialog(AppState &state, SetupPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_prompts(prompts)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_phone(new QLineEdit(this))
    , m_always(new QCheckBox(QStringLiteral("Always Use Default Dial-Up Settings"), this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Default Dial-Up Settings"));
    // The dialog stays above the other windows while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_password->setEchoMode(QLineEdit::Password);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("User name:"), m_user);
    form->addRow(QStringLiteral("Password:"), m_password);
    form->addRow(QStringLiteral("Phone #:"), m_phone);
    layout->addLayout(form);
    layout->addWidget(m_always);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Return in any field presses Ok, so it goes through the same checks as a click.
    m_ok->setDefault(true);

    const IniFile &s = state.settings;
    m_user->setText(Keys::DUN::DefaultUser.get(s));
    // A value stored in the clear by an earlier version is shown as it is and stored protected on "Ok".
    m_password->setText(PasswordStore(state).read(Keys::DUN::DefaultPassword));
    m_phone->setText(Keys::DUN::DefaultPhone.get(s));
    m_always->setChecked(Keys::DUN::DefaultStatus.get(s));

    connect(m_ok, &QPushButton::clicked, this, &DefaultDialDialog::cmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DefaultDialDialog::cmdOK_Click()
{
    // The fields are checked in order, and only the first empty one is reported. For example, with
    // the user name and phone both empty, only "Missing User Name...." is shown; the phone is
    // reported on the next click.
    const QString missing = m_user->text().isEmpty()       ? QStringLiteral("Missing User Name....")
                            : m_password->text().isEmpty() ? QStringLiteral("Missing Password....")
                            : m_phone->text().isEmpty()    ? QStringLiteral("Missing Phone Number....")
                                                           : QString();
    if (!missing.isEmpty()) {
        m_prompts.message(this, missing);
        return;
    }
    IniFile &s = m_state.settings;
    // The password first: when it cannot be protected, nothing is stored (all three or none).
    if (!PasswordStore(m_state).store(Keys::DUN::DefaultPassword, m_password->text())) {
        m_prompts.message(this, QStringLiteral("The password could not be stored protected."));
        return;
    }
    // These values are written only after the password store has succeeded, so a refused password
    // leaves the earlier settings as they were.
    Keys::DUN::DefaultUser.set(s, m_user->text());
    Keys::DUN::DefaultPhone.set(s, m_phone->text());
    Keys::DUN::DefaultStatus.set(s, m_always->isChecked());
    // The dialog closes with the Accepted result only after all four values are stored.
    accept();
}

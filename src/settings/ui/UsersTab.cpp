/*
 * Builds the Users tab and keeps its controls in step with the stored settings. Account work goes
 * through MemberAccounts. The site and time-format controls store their keys at once and apply
 * them. Every change of the current member emits memberSwitched, which reloads the Remote tab.
 * load fills the controls through setters that emit neither activated nor clicked, so filling
 * stores nothing. TestUserID_Click is a coroutine that signs in and reports the result.
 */
#include "settings/ui/UsersTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/ui/FocusReturn.h"
#include "net/SignIn.h"
#include "net/SiteTable.h"
#include "settings/FirstRunSetup.h"
#include "settings/MemberAccounts.h"
#include "settings/ui/SetupPrompts.h"
#include "shell/AppCore.h"
#include "shell/ClockFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

UsersTab::UsersTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
    , m_userList(new QComboBox(this))
    , m_pass(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
    , m_confirmLabel(new QLabel(QStringLiteral("Confirm Password:"), this))
    , m_reqPassword(new QCheckBox(QStringLiteral("Require User Password to Access Program"), this))
    , m_save(new QPushButton(QStringLiteral("Save User"), this))
    , m_delete(new QPushButton(QStringLiteral("Delete User"), this))
    , m_test(new QPushButton(QStringLiteral("Test User ID"), this))
    , m_sites(new QComboBox(this))
    , m_showSecs(new QCheckBox(QStringLiteral("Display Seconds"), this))
{
    // The list is editable so a new member's ID can be typed. Its currentText is what Save User
    // passes on.
    m_userList->setEditable(true);
    m_userList->setObjectName(QStringLiteral("UserListbox"));
    m_pass->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    // Each item's index equals the site index stored under SiteIndex and passed to
    // Set_Site_Locale.
    for (int site = 0; site < SiteTable::SiteCount; ++site)
        m_sites->addItem(FirstRunSetup::siteName(site));
    const QString formats[3] = {QStringLiteral("Auto Select"), QStringLiteral("12 Hour"), QStringLiteral("24 Hour")};
    for (int i = 0; i < 3; ++i)
        m_timeFormat[i] = new QRadioButton(formats[i], this);
    m_showSecs->setChecked(true); // as designed

    auto *account = new QFormLayout;
    account->addRow(QStringLiteral("eBay User ID:"), m_userList);
    account->addRow(QStringLiteral("eBay User Password:"), m_pass);
    account->addRow(m_confirmLabel, m_confirm);
    account->addRow(m_reqPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_test);
    account->addRow(buttons);

    auto *site = new QGroupBox(QStringLiteral("eBay Site"), this);
    (new QVBoxLayout(site))->addWidget(m_sites);
    auto *time = new QGroupBox(QStringLiteral("Time Display Format"), this);
    auto *timeLayout = new QVBoxLayout(time);
    for (QRadioButton *b : m_timeFormat)
        timeLayout->addWidget(b);
    timeLayout->addWidget(m_showSecs);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(account);
    auto *lower = new QHBoxLayout;
    lower->addWidget(site);
    lower->addWidget(time);
    layout->addLayout(lower);
    layout->addStretch();

    connect(m_save, &QPushButton::clicked, this, &UsersTab::SaveUser_Click);
    connect(m_delete, &QPushButton::clicked, this, &UsersTab::DeleteUser_Click);
    connect(m_test, &QPushButton::clicked, this, &UsersTab::TestUserID_Click);
    connect(m_userList, &QComboBox::activated, this, &UsersTab::UserListbox_Click);
    connect(m_confirm, &QLineEdit::textChanged, this, &UsersTab::UsersConfirmBox_Change);
    // The site is stored first, then applied to the locale, then announced so the main window
    // retitles Home and Search.
    connect(m_sites, &QComboBox::activated, this, [this](int index) {
        AppState &state = m_c.core.state();
        Keys::Locale::SiteIndex.set(state.settings, index);
        Set_Site_Locale(state, index);
        emit m_c.effects.siteChanged();
    });
    // Button i passes i as the format, which matches the TimeFormat values that load uses as an
    // index (0 to 2).
    for (int i = 0; i < 3; ++i)
        connect(m_timeFormat[i], &QRadioButton::clicked, this,
                [this, i] { ClockFormat::optTimeFormat_Click(m_c.core.state(), m_c.core.shell(), i); });
    connect(m_showSecs, &QCheckBox::clicked, this, [this](bool on) {
        AppState &state = m_c.core.state();
        Keys::Locale::ShowSecs.set(state.settings, on);
        // Seconds are stored before the clock is re-formatted with the stored format, so toggling
        // seconds keeps the 12/24 choice.
        ClockFormat::optTimeFormat_Click(state, m_c.core.shell(), int(Keys::Locale::TimeFormat.get(state.settings)));
    });
}

void UsersTab::load()
{
    const AppState &state = m_c.core.state();
    const IniFile &s = state.settings;
    reloadList();
    if (!state.UserID.isEmpty()) {
        // findText returns -1 when UserID is not listed, which leaves no item selected.
        m_userList->setCurrentIndex(m_userList->findText(state.UserID, Qt::MatchExactly | Qt::MatchCaseSensitive));
        m_pass->setText(m_c.accounts.password(state.UserID).value_or(QString()));
    } else {
        // The placeholder is edit text, not an item, so the index stays -1 and Delete finds
        // nothing.
        m_userList->setCurrentIndex(-1);
        m_userList->setEditText(QStringLiteral("No User Selected"));
    }
    SetLoginCheckBox();
    // Require Password stays disabled until UsersConfirmBox_Change enables it from confirmState.
    m_reqPassword->setEnabled(false);

    // A missing or out-of-range value leaves the control as it was.
    if (const auto site = Keys::Locale::SiteIndex.read(s); site && *site >= 0 && *site < SiteTable::SiteCount)
        m_sites->setCurrentIndex(int(*site));
    if (const auto format = Keys::Locale::TimeFormat.read(s); format && *format >= 0 && *format <= 2)
        m_timeFormat[*format]->setChecked(true);
    m_showSecs->setChecked(Keys::Locale::ShowSecs.read(s).value_or(true));
}

void UsersTab::reloadList()
{
    m_userList->clear();
    m_userList->addItems(m_c.accounts.members());
    m_userList->setCurrentIndex(-1);
}

void UsersTab::SaveUser_Click()
{
    // saveUser checks and stores. On failure only its message shows, and the boxes keep their
    // text.
    const MemberAccounts::Saved saved =
        m_c.accounts.saveUser(m_userList->currentText(), m_pass->text(), m_confirm->text(), m_reqPassword->isChecked());
    if (!saved.ok) {
        m_c.prompts.message(window(), saved.message);
        return;
    }
    // After a success the form is cleared and the list rebuilt. The current member is then
    // reselected and the Remote tab reloads before the message shows.
    ClearCmd_Click();
    reloadList();
    const QString &member = m_c.core.state().UserID;
    m_userList->setCurrentIndex(m_userList->findText(member, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_pass->setText(m_c.accounts.password(member).value_or(QString()));
    emit memberSwitched();
    m_c.prompts.message(window(), saved.message, saved.title);
}

void UsersTab::DeleteUser_Click()
{
    // Only a listed item can be deleted; typed text with no selection does nothing.
    const int index = m_userList->currentIndex();
    const QString member = index >= 0 ? m_userList->itemText(index) : QString();
    if (member.isEmpty())
        return;
    if (!m_c.prompts.askYesNo(window(), QStringLiteral("Delete User - ") + member + QLatin1Char('?'),
                              QStringLiteral("Delete User")))
        return;
    // Checked before the delete, so the comparison uses the member list as it was.
    const bool wasCurrent = member == m_c.core.state().UserID;
    m_c.accounts.deleteUser(member);
    reloadList();
    ClearCmd_Click();
    if (wasCurrent)
        emit memberSwitched();
}

void UsersTab::UserListbox_Click(int index)
{
    const QString chosen = index >= 0 ? m_userList->itemText(index) : QString();
    if (chosen.isEmpty())
        return;
    AppState &state = m_c.core.state();
    const std::optional<QString> readable = m_c.accounts.password(chosen);
    const QString stored = readable.value_or(QString());
    // Choosing the current member again only refreshes the password box, with no prompt.
    if (chosen == state.UserID) {
        m_pass->setText(stored);
        return;
    }
    if (m_c.accounts.requiresPassword(chosen)) {
        // A stored password that can't be read matches no answer.
        if (!readable) {
            m_c.prompts.message(window(),
                                QStringLiteral("The stored password of %1 can't be read: %2.")
                                    .arg(chosen, m_c.accounts.passwordProblem(chosen)),
                                QStringLiteral("Password Required"));
            m_userList->setCurrentIndex(-1);
            m_pass->clear();
            return;
        }
        // Asks until the answer matches the stored password. A cancelled or empty answer deselects
        // the member and clears the box.
        for (;;) {
            const QString answer = m_c.prompts.askPassword(window(), QStringLiteral("User Password Required..."),
                                                           QStringLiteral("Password Required"));
            if (answer.isEmpty()) {
                m_userList->setCurrentIndex(-1);
                m_pass->clear();
                return;
            }
            if (answer == stored)
                break;
            m_c.prompts.message(window(), QStringLiteral("Invalid Password...."), QStringLiteral("Password Required"));
        }
    }
    m_pass->setText(stored);
    // The new member becomes current only after the check. The confirm box is cleared and the
    // checkbox reread for that member.
    m_c.accounts.makeCurrent(chosen);
    m_confirm->clear();
    SetLoginCheckBox();
    emit memberSwitched();
}

QCoro::Task<> UsersTab::TestUserID_Click()
{
    AppState &state = m_c.core.state();
    if (state.UserID.isEmpty()) {
        m_c.prompts.message(window(), QStringLiteral("        No User Selected!        "));
        co_return;
    }
    if (m_c.accounts.password(state.UserID).value_or(QString()).isEmpty()) {
        m_c.prompts.message(window(), QStringLiteral("No User Password Found"));
        co_return;
    }
    // One test at a time; the dialog may be closed while it runs.
    setEnabledKeepingFocus(m_test, false);
    m_test->setText(QStringLiteral("Checking ID"));
    // self becomes null if the tab is destroyed during the await, so nothing after it touches the
    // widgets.
    const QPointer<UsersTab> self(this);
    state.SignInTest = true;
    const SignInResult result = co_await m_c.core.signIn().SignIn_User(state.UserID);
    // Lowered before the self check, so the flag is reset even when the tab is gone.
    state.SignInTest = false;
    if (!self)
        co_return;
    m_test->setText(QStringLiteral("Test User ID"));
    setEnabledKeepingFocus(m_test, true);
    if (result.ok) {
        m_c.prompts.message(window(), QStringLiteral("      User ID/Password is OK!       "));
        co_return;
    }
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("User ID/Password Failed!") + crlf + crlf;
    // One InetError value gets its own line; every other failure gets the clipboard note.
    if (result.InetError == QLatin1String("12007"))
        text += QStringLiteral("No Internet Connection");
    else
        text += QStringLiteral("Detailed information has been copied to your clipboard for review.") + crlf
                + QStringLiteral("To view or submit this information, paste the information into any ") + crlf
                + QStringLiteral("text program such as Notepad or email program.") + crlf;
    m_c.prompts.message(window(), text);
}

void UsersTab::ClearCmd_Click()
{
    m_pass->clear();
    m_confirm->clear();
    // The label goes back to black, and Require Password waits for a new confirmation.
    setConfirmColour(MemberAccounts::ConfirmBlack);
    m_reqPassword->setEnabled(false);
    m_userList->setCurrentIndex(-1);
}

void UsersTab::SetLoginCheckBox()
{
    const QString &member = m_c.core.state().UserID;
    // With no current member, the checkbox keeps its state.
    if (!member.isEmpty())
        m_reqPassword->setChecked(m_c.accounts.requiresPassword(member));
}

void UsersTab::UsersConfirmBox_Change()
{
    const auto state = MemberAccounts::confirmState(m_pass->text(), m_confirm->text());
    // When confirmState returns nothing, the colour and the checkbox stay unchanged.
    if (!state)
        return;
    setConfirmColour(state->colour);
    m_reqPassword->setEnabled(state->requireEnabled);
}

void UsersTab::setConfirmColour(quint32 colour)
{
    // The packed colour is kept in m_confirmColour; Colour splits it into red, green and blue for
    // the style sheet.
    m_confirmColour = colour;
    const Colour c{colour};
    m_confirmLabel->setStyleSheet(
        QStringLiteral("color: rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()));
}

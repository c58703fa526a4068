/*
 * A five-page first-run dialog: welcome, member ID and password, connection type, site and time
 * zone with an optional connection and sign-in test, and a closing page. A QStackedWidget holds
 * the pages, and m_page says which one is current; Next and Back change m_page, and showPage
 * brings the stack, the focus and the buttons into line with it. The choices sit in the widgets
 * and in m_connection until Finish_Click hands them to FirstRunSetup::finish. It then shows the
 * closing page and turns Finish into Exit, and m_done makes the next click close the dialog. The
 * coroutines check a QPointer after each wait, since the dialog may be gone by then.
 */
#include "settings/ui/FirstRunWizard.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "common/ui/FocusReturn.h"
#include "engine/AutoDial.h"
#include "itemlist/Categories.h"
#include "net/ConnectionCheck.h"
#include "net/PasswordStore.h"
#include "net/SignIn.h"
#include "settings/DialUpChoice.h"
#include "settings/MemberAccounts.h"
#include "shell/AppCore.h"
#include "shell/MenuExt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// These CRLF breaks separate the paragraphs of the built texts and end each test log line.
const QString crlf = QStringLiteral("\r\n");
} // namespace

const QString FirstRunWizard::ConnectionFailureText = QStringLiteral(
    "The program was not able to connect to the Internet, please check your connection, if you are sure that you "
    "are connected then most likely a firewall, anit-virus or similar security program is blocking access.");
const QString FirstRunWizard::SiteHint =
    QStringLiteral("The site can be changed later in Setup, on the Users tab.");
const QString FirstRunWizard::ZoneHint =
    QStringLiteral("The time zone is your computer's: it is changed in your system's settings.");
// The text ends in two breaks, so the "Userid:" and "Password:" lines that cmdTest_Click appends
// follow after a blank line.
const QString FirstRunWizard::SignInFailureText =
    QStringLiteral("The program was not able to sign you in using the userid and password you entered. Please "
                   "re-check this user information that you entered.")
    + crlf + crlf;

// Pages 0 to 3 each have their own text; any other number, such as 4, gives the closing text. Page
// 3's text is also put back after a failed sign-in.
QString FirstRunWizard::pageText(int page)
{
    switch (page) {
    case 0:
        return QStringLiteral(
            "Welcome to Quillons New Installation Setup! Step one sets up your eBay user ID and password. Step two "
            "selects the method you use to connect to the Internet. Step three displays your default eBay site and "
            "time zone and gives you the opportunity to check the programs ability to connect to the Internet and "
            "sign you into eBay. You must be connected to the Internet to perform these checks.");
    case 1:
        return QStringLiteral("Please enter your eBay Users ID and your Password below. If needed, additional users can "
                              "be added through the main setup function.");
    case 2:
        return QStringLiteral(
            "Please select the connection type that best describes the way you connect to the Internet.");
    case 3:
        return QStringLiteral(
            "Your default eBay site and time zone are displayed below, if either one is incorrect please correct "
            "before using the program. The test button below will verify that the program can connect to the "
            "Internet and sign you into eBay. You will need to be connected to the Internet to run these tests. We "
            "recommend that you perform this test. Click 'Finish' to skip.");
    default:
        return QStringLiteral("The Quillon New Installation Setup is now completed! To change other setup options "
                              "please refer to the help manual.")
               + crlf + crlf
               + QStringLiteral("If you have selected one of the Dial-Up type connections and intend to use the auto "
                                "dial feature we recommend that you test the connection before setting up any bids. A "
                                "test feature is provided for this purpose in the setup window under the connections "
                                "tab.")
               + crlf + crlf
               + QStringLiteral("We recommend that you read the 'Getting Started' feature to help you become familiar "
                                "with the basic operation of Quillon.")
               + crlf + crlf + QStringLiteral("Thank you, Morrowfen");
    }
}

// When prompts is null, messages and questions go through the wizard's own m_defaultPrompts.
FirstRunWizard::FirstRunWizard(AppCore &core, SetupPrompts *prompts, QWidget *parent)
    : QDialog(parent)
    , m_core(core)
    , m_prompts(prompts ? *prompts : m_defaultPrompts)
    , m_steps(new QStackedWidget(this))
    , m_id(new QLineEdit(this))
    , m_pass(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
    , m_confirmLabel(new QLabel(QStringLiteral("Confirm Password:"), this))
    , m_dunLabel(new QLabel(QStringLiteral("Select ISP or Connection Name"), this))
    , m_dun(new QComboBox(this))
    , m_country(new QLabel(this))
    , m_zone(new QLabel(this))
    , m_test(new QPushButton(QStringLiteral("Run Test"), this))
    , m_back(new QPushButton(QStringLiteral("Back"), this))
    , m_next(new QPushButton(QStringLiteral("Next"), this))
    , m_finish(new QPushButton(QStringLiteral("Finish"), this))
{
    setWindowTitle(QStringLiteral("Quillon II New Installation Setup"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_pass->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);

    // Each page starts with its text label, kept in m_texts[i]. Pages 1 to 3 have their controls
    // appended below it, and every page ends with a stretch.
    QWidget *pages[5];
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget(m_steps);
        m_texts[i] = new QLabel(pageText(i), pages[i]);
        m_texts[i]->setWordWrap(true);
        auto *layout = new QVBoxLayout(pages[i]);
        layout->addWidget(m_texts[i]);
        m_steps->addWidget(pages[i]);
    }
    auto *account = new QFormLayout;
    account->addRow(QStringLiteral("eBay User ID:"), m_id);
    account->addRow(QStringLiteral("eBay User Password:"), m_pass);
    account->addRow(m_confirmLabel, m_confirm);
    // The layout of pages[1] is the QVBoxLayout made in the loop above, so the cast matches it.
    static_cast<QVBoxLayout *>(pages[1]->layout())->addLayout(account);

    const QString types[3] = {
        QStringLiteral("I Use a High Speed DSL or Cable Type Connection"),
        QStringLiteral("I Use a Dial-Up Type Connection and Connect Using My Web Browser"),
        QStringLiteral("I Use a Dial-Up Type Connection and Connect Using the Software Provided By My ISP")};
    for (int i = 0; i < 3; ++i) {
        m_types[i] = new QRadioButton(types[i], pages[2]);
        pages[2]->layout()->addWidget(m_types[i]);
        // The button index is the connection type number. The entry list appears only for
        // FirstRunSetup::DialUpEntry and is fetched again on each click of that button. setChecked
        // on the first button sends no clicked signal, so m_connection keeps its initial value
        // until the user clicks.
        connect(m_types[i], &QRadioButton::clicked, this, [this, i] {
            m_dunLabel->setVisible(i == FirstRunSetup::DialUpEntry);
            m_dun->setVisible(i == FirstRunSetup::DialUpEntry);
            if (i == FirstRunSetup::DialUpEntry)
                fillEntries();
            m_connection = i;
        });
    }
    m_types[0]->setChecked(true);
    pages[2]->layout()->addWidget(m_dunLabel);
    pages[2]->layout()->addWidget(m_dun);
    m_dunLabel->hide();
    m_dun->hide();
    // activated fires only on the user's choice. The chosen index and name are stored at once, not
    // at Finish.
    connect(m_dun, &QComboBox::activated, this, [this](int index) {
        DialUpChoice::store(m_core.state(), m_core.autoDial().backend(), index, m_dun->itemText(index), false);
    });

    // The page asks the user to correct these: each says where that is done.
    auto *siteHint = new QLabel(SiteHint, pages[3]);
    auto *zoneHint = new QLabel(ZoneHint, pages[3]);
    // The indent sets each hint under the label it explains.
    for (QLabel *hint : {siteHint, zoneHint}) {
        hint->setWordWrap(true);
        hint->setIndent(16);
    }
    pages[3]->layout()->addWidget(m_country);
    pages[3]->layout()->addWidget(siteHint);
    pages[3]->layout()->addWidget(m_zone);
    pages[3]->layout()->addWidget(zoneHint);
    pages[3]->layout()->addWidget(m_test);
    for (QWidget *p : pages)
        static_cast<QVBoxLayout *>(p->layout())->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_finish);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_steps);
    layout->addLayout(buttons);

    connect(m_next, &QPushButton::clicked, this, &FirstRunWizard::NextBtn_Click);
    connect(m_back, &QPushButton::clicked, this, &FirstRunWizard::BackBtn_Click);
    connect(m_test, &QPushButton::clicked, this, &FirstRunWizard::cmdTest_Click);
    connect(m_finish, &QPushButton::clicked, this, &FirstRunWizard::Finish_Click);
    // When confirmState gives nothing, the label keeps its colour. Otherwise the label is drawn in
    // state->colour, and that colour is kept in m_confirmColour.
    connect(m_confirm, &QLineEdit::textChanged, this, [this] {
        const auto state = MemberAccounts::confirmState(m_pass->text(), m_confirm->text());
        if (!state)
            return;
        m_confirmColour = state->colour;
        const Colour c{state->colour};
        m_confirmLabel->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()));
    });

    // The last user's ID and stored password fill all three fields, so the confirmation matches
    // from the start.
    setLocale(m_locale);
    const QString last = Keys::Options::LastUser.get(m_core.settings());
    m_id->setText(last);
    const QString password = Get_User_Password(m_core.state(), last);
    m_pass->setText(password);
    m_confirm->setText(password);
    showPage();
}

void FirstRunWizard::setLocale(const QLocale &locale)
{
    m_locale = locale;
    // The site Finish will store, named as Setup lists it (a locale without a site of its own keeps the
    // site chosen already).
    m_country->setText(QStringLiteral("eBay Site: ")
                       + FirstRunSetup::siteName(FirstRunSetup::siteToStore(m_core.settings(), locale)));
    m_zone->setText(QStringLiteral("Time Zone: ") + m_core.state().TimeZoneName);
}

void FirstRunWizard::showPage()
{
    // opened is true only when the shown page actually changes. For example, Next on page 1 with a
    // refused check sets m_page back to 1 while the stack is still on 1, so the focus is left
    // alone. m_page 4 is outside this and handled by Finish_Click.
    const bool opened = m_page <= 3 && m_steps->currentIndex() != m_page;
    if (m_page <= 3)
        m_steps->setCurrentIndex(m_page);
    // The member page opens ready for typing the ID; staying on it after a refused check leaves the
    // focus where the user was.
    if (opened && m_page == 1)
        m_id->setFocus(Qt::OtherFocusReason);
    // The last page opens on Finish, which Return presses there (Run Test is the user's choice): the
    // control the focus had on the page before is gone with it, or Next, which the page disables.
    if (opened && m_page == 3)
        m_finish->setFocus(Qt::OtherFocusReason);
    // Back is off on the welcome page, and Next is off from page 3 on.
    m_back->setEnabled(m_page >= 1);
    m_next->setEnabled(m_page < 3);
    // Return goes on to the next page, and on the last one finishes.
    m_next->setDefault(m_page < 3);
    m_finish->setDefault(m_page >= 3);
}

// An empty problem text means the ID, password and confirmation are accepted; otherwise the
// problem is shown and the page stays.
bool FirstRunWizard::CheckPass()
{
    const QString problem = MemberAccounts::checkPass(m_id->text(), m_pass->text(), m_confirm->text());
    if (problem.isEmpty())
        return true;
    m_prompts.message(this, problem, QStringLiteral("Quillon II"));
    return false;
}

// The list is cleared before the wait so stale entries don't show, and cleared again after it so
// entries added by another fill meanwhile are not kept beside these.
QCoro::Task<> FirstRunWizard::fillEntries()
{
    const QPointer<FirstRunWizard> self(this);
    m_dun->clear();
    const QStringList shown = co_await DialUpChoice::shownEntries(m_core.autoDial().backend());
    if (!self)
        co_return;
    m_dun->clear();
    m_dun->addItems(shown);
    const qint64 stored = Keys::DUN::Conidx.get(m_core.settings());
    // A lone NoConnections placeholder gives index 0. Otherwise the stored Conidx is used when it
    // is in range, else 0: stored 2 with 3 entries gives 2, and stored 5 gives 0. The chosen entry
    // is stored at once, so the settings match what is shown even if the user picks nothing.
    const int index = shown.size() == 1 && shown.first() == DialUpChoice::NoConnections
                          ? 0
                          : int(stored >= 0 && stored < shown.size() ? stored : 0);
    m_dun->setCurrentIndex(index);
    DialUpChoice::store(m_core.state(), m_core.autoDial().backend(), index, m_dun->itemText(index), false);
}

// Only the step from page 1 to page 2 is checked; a refusal keeps the user on page 1.
void FirstRunWizard::NextBtn_Click()
{
    ++m_page;
    if (m_page == 2 && !CheckPass())
        m_page = 1;
    showPage();
}

void FirstRunWizard::BackBtn_Click()
{
    if (m_page > 0)
        --m_page;
    showPage();
}

// Page 3's text label holds both the instructions and the test log; each line is appended to it.
void FirstRunWizard::appendLog(const QString &line)
{
    m_texts[3]->setText(m_texts[3]->text() + line + crlf);
}

QCoro::Task<> FirstRunWizard::cmdTest_Click()
{
    // The member ID becomes a settings key for the test: one that would break the store is refused.
    const QString typed = m_id->text();
    // The lowercased ID serves as the key, and the ID as typed appears in the failure message.
    const QString member = typed.toLower();
    if (const QString problem = MemberAccounts::memberProblem(member); !problem.isEmpty()) {
        m_prompts.message(this, problem, QStringLiteral("Quillon II"));
        co_return;
    }
    // The test stores and may remove the account: nothing else moves meanwhile (the focus comes back to
    // where it was once it is over), and the wizard may be closed before it ends.
    const QPointer<FirstRunWizard> self(this);
    // The four buttons are disabled while the test runs. At the end, showPage applies the page's
    // own states again, so Next stays off on page 3.
    const auto busy = [this](bool on) {
        setEnabledKeepingFocus({m_test, m_finish, m_back, m_next}, !on);
        if (!on)
            showPage();
    };
    busy(true);
    m_texts[3]->setText(QStringLiteral("Checking Internet Connection....") + crlf);
    // After each wait, self is checked, and if the wizard has been closed the coroutine ends
    // without touching its members.
    co_await pauseMs(m_pauseMs);
    if (!self)
        co_return;
    const bool online = co_await GetConStatusAlt(m_core.state());
    if (!self)
        co_return;
    if (!online) {
        appendLog(QStringLiteral("Internet Connection Failed...."));
        busy(false);
        m_prompts.message(this, ConnectionFailureText, {}, SetupPrompts::Icon::None);
        co_return;
    }
    appendLog(QStringLiteral("Internet Connection OK...."));
    AppState &state = m_core.state();
    const QString password = m_pass->text();
    // The account is stored before signing in. It is removed again if the wizard closes during the
    // pause or the sign-in fails, so only a successful test leaves it stored.
    MemberAccounts::storePassword(state, member, password);
    co_await pauseMs(m_pauseMs);
    if (!self) {
        MemberAccounts::removePassword(state, member);
        co_return;
    }
    appendLog(QStringLiteral("eBay Sign In Initiated for ") + member);
    const SignInResult result = co_await m_core.signIn().SignIn_User(member);
    // The account is removed before the self check, so a failed sign-in removes it even when the
    // wizard has been closed.
    if (!result.ok)
        MemberAccounts::removePassword(state, member);
    if (!self)
        co_return;
    busy(false);
    if (!result.ok) {
        appendLog(QStringLiteral("eBay Sign In Failed...."));
        // The password appears as one asterisk per character: "abc1" shows as "****".
        m_prompts.message(this,
                          SignInFailureText + QStringLiteral("Userid: ") + typed + crlf
                              + QStringLiteral("Password: ") + QString(password.size(), QLatin1Char('*')) + crlf,
                          {}, SetupPrompts::Icon::None);
        // The log is replaced by page 3's instructions again.
        m_texts[3]->setText(pageText(3));
    } else {
        appendLog(QStringLiteral("eBay Sign In Succeeded...."));
        appendLog(QStringLiteral("Test Completed...."));
    }
}

// A second click after finishing, when m_done is set, only closes the dialog. Answering No to the
// question returns with nothing stored; Yes goes on with withoutAccount set.
void FirstRunWizard::Finish_Click()
{
    if (m_done) {
        accept();
        return;
    }
    FirstRunSetup::Choices choices;
    choices.member = m_id->text();
    choices.password = m_pass->text();
    choices.confirm = m_confirm->text();
    choices.connection = m_connection;
    if (!MemberAccounts::checkPass(choices.member.toLower(), choices.password, choices.confirm).isEmpty()) {
        if (!m_prompts.askYesNo(this,
                                QStringLiteral("Your User ID and Password has not been properly setup! Do you still "
                                               "wish to exit?"),
                                QStringLiteral("Setup Error")))
            return;
        choices.withoutAccount = true;
    }
    const Paths &paths = m_core.paths();
    QString menuExtRefused;
    // m_browserHost, when set, takes the place of MenuExt::installedHost(). finish receives the
    // registration as a callback, and menuExtRefused stays empty unless the registration runs and
    // is refused.
    const QString host = m_browserHost.isEmpty() ? MenuExt::installedHost() : m_browserHost;
    const auto registerMenuExt = [&paths, &host, &menuExtRefused] {
        menuExtRefused = MenuExt::Register_Menu_Ext({host, paths.home, paths.system(QStringLiteral("browserhost-launcher"))})
                             .refused;
    };
    // A problem reported by finish is shown, but the wizard goes on.
    m_finished = FirstRunSetup::finish(m_core.state(), choices, m_locale, registerMenuExt);
    if (!m_finished.problem.isEmpty())
        m_prompts.message(this, m_finished.problem);
    // No entry that could start another user's program: a profile in the temporary folder (the demo's)
    // or a program run from there gets none, and the box says which folder to change.
    if (!menuExtRefused.isEmpty())
        m_prompts.message(this, menuExtRefused);
    // The default category made current: the category menus and the window's caption.
    m_core.categories().Load_Categories_Menu();
    // The user answered that they wish to exit: the wizard ends here, without a page that calls the
    // set-up completed.
    if (choices.withoutAccount) {
        m_done = true;
        accept();
        return;
    }

    // The closing page is shown directly, since showPage handles only pages up to 3. Back and Next
    // are hidden so the page cannot be left, and Finish becomes Exit, which closes the dialog
    // through m_done.
    m_page = 4;
    m_steps->setCurrentIndex(4);
    m_finish->setText(QStringLiteral("Exit"));
    m_finish->setDefault(true);
    m_next->hide();
    m_back->hide();
    m_done = true;
}

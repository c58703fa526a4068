// The Setup dialog over a prepared profile: each tab shows what the profile holds (after what opening the
// dialog stores by itself), stores what the user changes at once, and shows it again when opened anew;
// member accounts added, switched, renamed and deleted; the sign-in test against the simulated site; bad
// values refused with a message and nothing stored.
#include "support/CoreProfile.h"

#include "ScriptedPrompts.h"

#include "common/SettingKeys.h"
#include "dialup/FakeDialBackend.h"
#include "engine/AutoDial.h"
#include "itemlist/ItemGridData.h"
#include "mail/RemoteControl.h"
#include "net/PasswordStore.h"
#include "sandbox/SignInPages.h"
#include "settings/ui/AutoUpdateTab.h"
#include "settings/ui/ConnectionsTab.h"
#include "settings/ui/OptionsTab.h"
#include "settings/ui/RemoteTab.h"
#include "settings/ui/SetupDialog.h"
#include "settings/ui/SoundPanel.h"
#include "settings/ui/UsersTab.h"
#include "shell/ShellState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace {

// A user's choice in a drop-down list.
void choose(QComboBox *box, int index)
{
    // Setting the index in code does not make QComboBox emit activated, which Qt sends only for a
    // user's pick. Emitting it by hand runs the dialog's handler for a real choice, so the setting
    // is stored as if the user had picked it.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Typing into a box and leaving it.
void typeAndLeave(QLineEdit *box, const QString &text)
{
    // Focus comes first so the key clicks and the Return go to this box. Selecting all and
    // deleting clears the old text, so the typed text replaces it instead of being added to it.
    // Return then ends the edit, and QLineEdit emits returnPressed and editingFinished, which is
    // where the tabs store typed values.
    box->setFocus();
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Replacing a box's text as a paste does.
void paste(QLineEdit *box, const QString &text)
{
    // insert replaces the selection in a single edit. Handlers therefore get the whole new text at
    // once, line breaks included, and never see it one key at a time as keyClicks would give it.
    box->selectAll();
    box->insert(text);
}

// A file that can't be opened gives an empty array, so a missing file compares equal to an empty
// one. The tests compare the settings file's bytes before and after an action to prove nothing was
// written.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test. QtTest calls init before and cleanup after every one of them, so
// each test starts on a fresh profile with fresh scripted prompts.
class TestSetupDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and before every data row of a data-driven test.
    void init();
    // Runs after every test function, after the dialogs the test made on the stack are gone.
    void cleanup();

    void frameAndHelp();
    void helpHasEachTabsSection();
    void returnAndEscapeClose_data();
    void returnAndEscapeClose();
    void usersTabRoundTrip();
    void accountsAddedRenamedAndDeleted();
    void switchToAMemberWithPassword();
    void signInTest();
    void connectionsTabRoundTrip();
    void autoUpdateTabRoundTrip();
    void optionsTabRoundTrip();
    void coloursAndSounds();
    void remoteTabRoundTrip();
    void remoteSwitchKeepsTheSeenList();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void unprotectedPasswordIsToldOnce_data();
    void unprotectedPasswordIsToldOnce();

private:
    // Each call builds a new dialog over the same core and the same scripted prompts, so it reads
    // the profile anew. A second call after the first dialog's scope has closed shows what that
    // dialog stored. The unique_ptr lets a test end a dialog's life at a closing brace.
    std::unique_ptr<SetupDialog> open() { return std::make_unique<SetupDialog>(*m_p->core, &m_prompts); }
    IniFile &settings() { return m_p->settings(); }
    // An absent key reads as "<missing>". This tells a key that was never stored apart from one
    // stored with an empty value, which some tests need, such as the one for the alternate browser
    // path.
    QString value(const char *section, const QString &key)
    {
        return settings().value(QLatin1String(section), key, QStringLiteral("<missing>"));
    }
    // Stores the member's password, then the member's LogIn flag, which is whether a password is
    // asked. A QVERIFY that fails here returns only from this helper, not from the calling test,
    // because QtTest's check macros return from the function they are in.
    void addMember(const QString &member, const QString &password, bool askPassword)
    {
        QVERIFY(MemberAccounts::storePassword(m_p->state(), member, password));
        Keys::LogIn[member].set(settings(), askPassword);
    }

    // Rebuilt by every init and released by every cleanup; open() passes its core to each dialog.
    std::unique_ptr<CoreProfile> m_p;
    // Collects every message, question, password prompt and help request the dialogs make, and
    // gives the scripted answers. init replaces it, so nothing recorded or scripted carries over
    // from one test to the next.
    ScriptedPrompts m_prompts;
};

void TestSetupDialog::init()
{
    // A new profile for each test, so values stored by one test never reach another.
    m_p = std::make_unique<CoreProfile>();
    m_prompts = ScriptedPrompts();
}

void TestSetupDialog::cleanup()
{
    // Releasing the profile here also removes what the previous test left behind before the next
    // init builds a new one.
    m_p.reset();
}

void TestSetupDialog::frameAndHelp()
{
    auto dialog = open();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Quillon II Setup"));
    QStringList tabs;
    for (int i = 0; i < dialog->TabStrip1()->count(); ++i)
        tabs.append(dialog->TabStrip1()->tabText(i));
    QCOMPARE(tabs, (QStringList{QStringLiteral("Users"), QStringLiteral("Connections"), QStringLiteral("Auto Update"),
                                QStringLiteral("Options"), QStringLiteral("Remote")}));
    QCOMPARE(dialog->TabStrip1()->currentIndex(), 0);
    // Help is asked for the tab that is current when it is pressed, so switching to Auto Update
    // first checks that the tab's own anchor is used.
    dialog->TabStrip1()->setCurrentIndex(SetupDialog::AutoUpdate);
    dialog->SetupHelp()->click();
    QCOMPARE(m_prompts.help.size(), 1);
    QVERIFY(m_prompts.help[0].toLocalFile().endsWith(QStringLiteral("Help/QLIIHelp.Htm")));
    // The fragment names the section of the help page that belongs to the Auto Update tab.
    QCOMPARE(m_prompts.help[0].fragment(), QStringLiteral("AU"));
    // Done stores nothing: every change is stored already.
    const QByteArray before = fileBytes(m_p->paths.settingsFile);
    // Shown first, so that the dialog being invisible after the click proves that Done closed it.
    dialog->show();
    dialog->OK()->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(fileBytes(m_p->paths.settingsFile), before);
}

// The page each tab's Help asks for has the section it names.
void TestSetupDialog::helpHasEachTabsSection()
{
    auto dialog = open();
    QSet<QString> anchors;
    // Walks every tab by index and presses Help once on each.
    for (int tab = 0; tab < dialog->TabStrip1()->count(); ++tab) {
        dialog->TabStrip1()->setCurrentIndex(tab);
        dialog->SetupHelp()->click();
        // Each press adds exactly one help request, so the last one in the list belongs to the tab
        // just made current.
        QCOMPARE(m_prompts.help.size(), tab + 1);
        const QUrl page = m_prompts.help.last();
        QFile file(page.toLocalFile());
        // The help page has to exist on disk at the path the dialog asked for; the path is printed
        // if it doesn't.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.toLocalFile()));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(!page.fragment().isEmpty());
        // The page must hold an element whose id is the fragment, so the link lands on a section
        // that exists.
        QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(page.fragment())), qPrintable(page.fragment()));
        anchors.insert(page.fragment());
        // The dialog steps back so the help window can come in front.
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Five different anchors for five tabs: no two tabs send the user to the same section.
    QCOMPARE(anchors.size(), 5);
}

void TestSetupDialog::returnAndEscapeClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Return: Done") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Esc: Cancel") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestSetupDialog::returnAndEscapeClose()
{
    QFETCH(int, key);
    QFETCH(int, result);
    auto dialog = open();
    dialog->show();
    dialog->activateWindow();
    // Key presses only reach a window that is active, so the test waits for it before pressing.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // Being the default button makes Return press Done. Escape goes to QDialog's reject, so the
    // two keys end with different results.
    QVERIFY(dialog->OK()->isDefault());
    // The data column holds plain ints, so the key is cast back to Qt::Key here.
    QTest::keyClick(dialog.get(), Qt::Key(key));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), result);
}

void TestSetupDialog::usersTabRoundTrip()
{
    addMember(QStringLiteral("amy"), QStringLiteral("a1"), true);
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    // bob is current, so the tab opens on bob's entry, and bob has no password prompt.
    m_p->state().UserID = QStringLiteral("bob");
    // Site index 8 is expected to show as the German site when the tab opens, and index 3 as the
    // United Kingdom site once it is chosen.
    settings().setValue(QStringLiteral("Locale"), QStringLiteral("SiteIndex"), QStringLiteral("8"));
    settings().setValue(QStringLiteral("Locale"), QStringLiteral("TimeFormat"), QStringLiteral("1"));
    settings().setValue(QStringLiteral("Locale"), QStringLiteral("ShowSecs"), QStringLiteral("0"));

    {
        auto dialog = open();
        UsersTab *tab = dialog->usersTab();
        QCOMPARE(tab->UserListbox()->count(), 2);
        QCOMPARE(tab->UserListbox()->currentText(), QStringLiteral("bob"));
        // The password box shows the current member's stored password.
        QCOMPARE(tab->UsersPassBox()->text(), QStringLiteral("b1"));
        QVERIFY(!tab->ReqPassword()->isChecked());
        QCOMPARE(tab->cbSites()->currentText(), QStringLiteral("eBay Germany"));
        QVERIFY(tab->optTimeFormat(1)->isChecked());
        QVERIFY(!tab->ShowSecs()->isChecked());
        // Opening wrote the German site's row again.
        QCOMPARE(value("Locale", QStringLiteral("Currency")), QStringLiteral("EUR"));

        // The choice applies at once: the main window's Home and Search buttons take its titles.
        QSignalSpy site(&dialog->effects(), &SetupEffects::siteChanged);
        // The spy is made only after the dialog opened, so the German titles come from opening
        // itself, and the single signal counted next comes from the choice.
        QCOMPARE(m_p->state().HomeButtonTip, QStringLiteral("eBay Startseite"));
        // Index 3 brings the United Kingdom titles and currency, stored and applied at once.
        choose(tab->cbSites(), 3);
        QCOMPARE(site.size(), 1);
        QCOMPARE(m_p->state().HomeButtonTip, QStringLiteral("eBay Home"));
        QCOMPARE(m_p->state().SearchButtonTip, QStringLiteral("eBay Search"));
        QCOMPARE(value("Locale", QStringLiteral("SiteIndex")), QStringLiteral("3"));
        QCOMPARE(value("Locale", QStringLiteral("Currency")), QStringLiteral("GBP"));
        QCOMPARE(m_p->state().HomeCurrency, QStringLiteral("GBP"));
        // Format 2 shows as "hh:mm"; ticking ShowSecs next adds the seconds, which gives
        // "hh:mm:ss".
        tab->optTimeFormat(2)->click();
        QCOMPARE(value("Locale", QStringLiteral("TimeFormat")), QStringLiteral("2"));
        QCOMPARE(m_p->core->shell().ClockFormat, QStringLiteral("hh:mm"));
        tab->ShowSecs()->click();
        QCOMPARE(value("Locale", QStringLiteral("ShowSecs")), QStringLiteral("1"));
        QCOMPARE(m_p->core->shell().ClockFormat, QStringLiteral("hh:mm:ss"));
    }
    // The first dialog is gone here, so this one can only show what was stored in the profile.
    auto again = open();
    QCOMPARE(again->usersTab()->cbSites()->currentText(), QStringLiteral("eBay United Kingdom"));
    QVERIFY(again->usersTab()->optTimeFormat(2)->isChecked());
    QVERIFY(again->usersTab()->ShowSecs()->isChecked());
    // None of these changes produced a message.
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestSetupDialog::accountsAddedRenamedAndDeleted()
{
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    m_p->state().UserID = QStringLiteral("bob");
    auto dialog = open();
    UsersTab *tab = dialog->usersTab();
    // Counts the title changes the Users tab asks the main window for.
    QSignalSpy captions(&dialog->effects(), &SetupEffects::captionChanged);

    // Added: typed with capitals, kept in lower case; "Require User Password" only with a matching
    // confirmation.
    QCOMPARE(tab->UsersPassBox()->text(), QStringLiteral("b1"));
    // The new ID is typed into the list's edit line; once saved it shows in lower case.
    tab->UserListbox()->setEditText(QStringLiteral("Carol"));
    // The box still holds bob's password, so it is cleared before carol's is typed.
    tab->UsersPassBox()->clear();
    QTest::keyClicks(tab->UsersPassBox(), QStringLiteral("c1"));
    QTest::keyClicks(tab->UsersConfirmBox(), QStringLiteral("c"));
    // While the confirmation does not match the password, the colour reads 255 and the password
    // tick is disabled. The colour changes to 40960 and the tick is enabled only once the two
    // match.
    QCOMPARE(tab->confirmColour(), 255u);
    QVERIFY(!tab->ReqPassword()->isEnabled());
    QTest::keyClicks(tab->UsersConfirmBox(), QStringLiteral("1"));
    QCOMPARE(tab->confirmColour(), 40960u);
    QVERIFY(tab->ReqPassword()->isEnabled());
    tab->ReqPassword()->click();
    // Saving adds carol, makes her the current member and clears the confirmation box.
    tab->SaveUser()->click();
    QCOMPARE(m_prompts.messages.last(), QStringLiteral("User Added|User carol has been added or updated!"));
    QCOMPARE(m_p->state().UserID, QStringLiteral("carol"));
    // The tick given before saving is stored as carol's LogIn flag, "1".
    QCOMPARE(value("LogIn", QStringLiteral("carol")), QStringLiteral("1"));
    QCOMPARE(value("Options", QStringLiteral("LastUser")), QStringLiteral("carol"));
    QCOMPARE(tab->UserListbox()->currentText(), QStringLiteral("carol"));
    QCOMPARE(tab->UsersPassBox()->text(), QStringLiteral("c1"));
    QVERIFY(tab->UsersConfirmBox()->text().isEmpty());
    // Exactly one title change, made when carol became the current member.
    QCOMPARE(captions.size(), 1);

    // Renamed: saved under the new ID, the old one deleted (after its question).
    tab->UserListbox()->setEditText(QStringLiteral("robert"));
    tab->UsersPassBox()->setText(QStringLiteral("b1"));
    tab->UsersConfirmBox()->setText(QStringLiteral("b1"));
    // The box keeps the tick of the member saved last; cleared, robert needs no password.
    QVERIFY(tab->ReqPassword()->isEnabled());
    QVERIFY(tab->ReqPassword()->isChecked());
    // This click clears the tick that carol's save left on, so robert is saved without a password
    // prompt.
    tab->ReqPassword()->click();
    tab->SaveUser()->click();
    // robert is stored with LogIn "0", because the tick was cleared before saving.
    QCOMPARE(value("LogIn", QStringLiteral("robert")), QStringLiteral("0"));
    choose(tab->UserListbox(), tab->UserListbox()->findText(QStringLiteral("bob")));
    // The scripted No refuses the question, so bob stays in the Users section.
    m_prompts.yesNo = {false};
    tab->DeleteUser()->click();
    QCOMPARE(m_prompts.questions.last(), QStringLiteral("Delete User|Delete User - bob?"));
    QVERIFY(settings().contains(QStringLiteral("Users"), QStringLiteral("bob")));
    // bob is picked again before the second try, now answered Yes.
    choose(tab->UserListbox(), tab->UserListbox()->findText(QStringLiteral("bob")));
    m_prompts.yesNo = {true};
    tab->DeleteUser()->click();
    // Only carol and robert remain, and robert kept the password that was saved with him.
    QCOMPARE(settings().keys(QStringLiteral("Users")),
             (QStringList{QStringLiteral("carol"), QStringLiteral("robert")}));
    QCOMPARE(Get_User_Password(m_p->state(), QStringLiteral("robert")), QStringLiteral("b1"));
    // After bob's deletion LastUser is no longer stored, and the list has no selection.
    QVERIFY(!settings().contains(QStringLiteral("Options"), QStringLiteral("LastUser")));
    QCOMPARE(tab->UserListbox()->currentIndex(), -1);

    // Deleting the current member leaves none.
    choose(tab->UserListbox(), tab->UserListbox()->findText(QStringLiteral("robert")));
    QCOMPARE(m_p->state().UserID, QStringLiteral("robert"));
    m_prompts.yesNo = {true};
    tab->DeleteUser()->click();
    // Deleting the current member leaves no member current, and the title shows an empty user and
    // an empty category.
    QVERIFY(m_p->state().UserID.isEmpty());
    QCOMPARE(captions.last().at(0).toString(), QStringLiteral("Quillon II  -  User:   -  Category:"));
    QCOMPARE(settings().keys(QStringLiteral("Users")), QStringList{QStringLiteral("carol")});
}

void TestSetupDialog::switchToAMemberWithPassword()
{
    addMember(QStringLiteral("amy"), QStringLiteral("a1"), true);
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    m_p->state().UserID = QStringLiteral("bob");
    // amy's Remote settings live in a section named after her, which bob's session does not show.
    settings().setValue(QStringLiteral("amy"), QStringLiteral("Email0"), QStringLiteral("amy@example.org"));
    auto dialog = open();
    UsersTab *tab = dialog->usersTab();
    // The Remote tab shows bob's settings, which hold no address.
    QCOMPARE(dialog->remoteTab()->Email(0)->text(), QString());

    // An empty answer: bob stays current and the list is unselected.
    choose(tab->UserListbox(), tab->UserListbox()->findText(QStringLiteral("amy")));
    QCOMPARE(m_p->state().UserID, QStringLiteral("bob"));
    QCOMPARE(tab->UserListbox()->currentIndex(), -1);
    QVERIFY(tab->UsersPassBox()->text().isEmpty());

    // A wrong password (letter case counts) is refused and asked again.
    m_prompts.passwords = {QStringLiteral("A1"), QStringLiteral("a1")};
    choose(tab->UserListbox(), tab->UserListbox()->findText(QStringLiteral("amy")));
    // Three prompts in all: one for the empty answer, two more for the wrong and the right
    // password.
    QCOMPARE(m_prompts.passwordPrompts.size(), 3);
    QCOMPARE(m_prompts.passwordPrompts.last(), QStringLiteral("Password Required|User Password Required..."));
    // Only the wrong answer gave a message. The empty answer gave none; it just left bob current.
    QCOMPARE(m_prompts.messages, QStringList{QStringLiteral("Password Required|Invalid Password....")});
    QCOMPARE(m_p->state().UserID, QStringLiteral("amy"));
    // A member taken with the right password is stored as LastUser, and the tick shows amy's own
    // flag.
    QCOMPARE(value("Options", QStringLiteral("LastUser")), QStringLiteral("amy"));
    QVERIFY(tab->ReqPassword()->isChecked());
    // The Remote tab shows the new member's own settings.
    QCOMPARE(dialog->remoteTab()->Email(0)->text(), QStringLiteral("amy@example.org"));
}

void TestSetupDialog::signInTest()
{
    // Installs the simulated sign-in pages on the profile's site; start() then runs the core
    // against it.
    sandbox::SignInPages::install(m_p->site);
    m_p->start();
    auto dialog = open();
    UsersTab *tab = dialog->usersTab();
    // No member is current yet, so the test is refused with a message at once.
    tab->TestUserID()->click();
    QCOMPARE(m_prompts.texts().last(), QStringLiteral("        No User Selected!        "));

    // The site knows bob with "pw".
    addMember(QStringLiteral("bob"), QStringLiteral("pw"), false);
    m_p->state().UserID = QStringLiteral("bob");
    // The window has to be shown and exposed for a real mouse click to give the button focus,
    // which is checked later.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // A mouse click, not click(): only a real click moves the focus to the button.
    QTest::mouseClick(tab->TestUserID(), Qt::LeftButton);
    // While the check runs the button reads "Checking ID" and the SignInTest flag is set; both go
    // back once the answer is in.
    QCOMPARE(tab->TestUserID()->text(), QStringLiteral("Checking ID"));
    QVERIFY(m_p->state().SignInTest);
    // Waits up to 20 seconds for the second message; the first was "No User Selected!".
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.messages.size(), 2, 20000);
    QCOMPARE(m_prompts.texts().last(), QStringLiteral("      User ID/Password is OK!       "));
    QCOMPARE(tab->TestUserID()->text(), QStringLiteral("Test User ID"));
    QVERIFY(!m_p->state().SignInTest);
    // The focus is back on the button, where the click put it.
    QCOMPARE(dialog->focusWidget(), tab->TestUserID());

    // A login the site refuses.
    addMember(QStringLiteral("bob"), QStringLiteral("wrong"), false);
    tab->TestUserID()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.messages.size(), 3, 20000);
    QVERIFY(m_prompts.texts().last().startsWith(QStringLiteral("User ID/Password Failed!\r\n\r\nDetailed information")));
    QVERIFY(!m_p->state().SignInTest);
    // The test changes no setting.
    QCOMPARE(Get_User_Password(m_p->state(), QStringLiteral("bob")), QStringLiteral("wrong"));
}

void TestSetupDialog::connectionsTabRoundTrip()
{
    FakeDialBackend dialUp;
    dialUp.setEntries({{QStringLiteral("Home ISP"), true, QStringLiteral("555"), QStringLiteral("1234567")},
                       {QStringLiteral("Work"), false, QString(), QStringLiteral("7654321")}});
    // The core uses the local fake, so the tab lists its two entries instead of the system's.
    m_p->core->autoDial().setBackend(&dialUp);
    settings().setValue(QStringLiteral("Options"), QStringLiteral("AutoDialType"), QStringLiteral("1"));
    settings().setValue(QStringLiteral("Options"), QStringLiteral("ConnectTime"), QStringLiteral("10"));
    {
        auto dialog = open();
        dialog->show();
        dialog->TabStrip1()->setCurrentIndex(SetupDialog::Connections);
        ConnectionsTab *tab = dialog->connectionsTab();
        QVERIFY(tab->ADType(1)->isChecked());
        QCOMPARE(Keys::Options::AutoDialType.get(settings()), qint64(1));
        QCOMPARE(tab->ConnectTimeBox()->text(), QStringLiteral("10"));
        // No HangupTime is stored, so the box shows 2.
        QCOMPARE(tab->HangupTimeBox()->text(), QStringLiteral("2"));
        QCOMPARE(tab->RecInfoLab()->text(), QStringLiteral("Available Dial-Up Connections"));
        QVERIFY(!tab->DUNConn()->isHidden());
        QCOMPARE(tab->DUNConn()->itemText(1), QStringLiteral("?? - Work"));

        // The typed "07" is stored as "7", without the leading zero.
        typeAndLeave(tab->ConnectTimeBox(), QStringLiteral("07"));
        QCOMPARE(value("Options", QStringLiteral("ConnectTime")), QStringLiteral("7"));
        QCOMPARE(Keys::Options::ConnectTime.get(settings()), qint64(7));
        // The text "12.6" is stored as typed, but the key reads it back as an integer: 13.
        typeAndLeave(tab->HangupTimeBox(), QStringLiteral("12.6"));
        QCOMPARE(value("Options", QStringLiteral("HangupTime")), QStringLiteral("12.6"));
        QCOMPARE(Keys::Options::HangupTime.get(settings()), qint64(13));

        choose(tab->DUNConn(), 0);
        // For the first entry the stored phone is "1", then "555", then "1234567": "15551234567".
        // The second entry stores only its number, "7654321".
        QCOMPARE(value("DUN", QStringLiteral("ConName")), QStringLiteral("Home ISP"));
        QCOMPARE(value("DUN", QStringLiteral("Phone")), QStringLiteral("15551234567"));
        choose(tab->DUNConn(), 1);
        QCOMPARE(value("DUN", QStringLiteral("Conidx")), QStringLiteral("1"));
        QCOMPARE(value("DUN", QStringLiteral("ConName")), QStringLiteral("Work"));
        QCOMPARE(value("DUN", QStringLiteral("Phone")), QStringLiteral("7654321"));

        // Counts the requests to enable or disable the main window's dial commands.
        QSignalSpy commands(&dialog->effects(), &SetupEffects::dialCommandsEnabled);
        // Type 2 sends one request with false, disables the timing boxes, hides the list of
        // connections and says dial-up is not used.
        tab->ADType(2)->click();
        QCOMPARE(value("Options", QStringLiteral("AutoDialType")), QStringLiteral("2"));
        QCOMPARE(Keys::Options::AutoDialType.get(settings()), qint64(2));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).toBool(), false);
        QVERIFY(!tab->ConnectTimeBox()->isEnabled());
        QVERIFY(!tab->MaxAttemptsBox()->isEnabled());
        QVERIFY(tab->DUNConn()->isHidden());
        QCOMPARE(tab->RecInfoLab()->text(), QStringLiteral("Dial-Up Services are Not Used"));
        // Type 3 shows the Record and Playback buttons and the recording hint.
        tab->ADType(3)->click();
        QCOMPARE(tab->Play()->text(), QStringLiteral("Playback"));
        QCOMPARE(tab->RecordCmd()->text(), QStringLiteral("Record"));
        QCOMPARE(tab->RecInfoLab()->text(), ConnectionsTab::recordHint());
    }
    auto again = open();
    QVERIFY(again->connectionsTab()->ADType(3)->isChecked());
    QCOMPARE(again->connectionsTab()->ConnectTimeBox()->text(), QStringLiteral("7"));
    QCOMPARE(again->connectionsTab()->DUNConn()->currentIndex(), 1);
    // The core holds a pointer to dialUp, which is destroyed when the function returns, so the
    // pointer is cleared first.
    m_p->core->autoDial().setBackend(nullptr);
}

void TestSetupDialog::autoUpdateTabRoundTrip()
{
    // A refresh of 90 minutes shows as 1 hour and 30 minutes.
    settings().setValue(QStringLiteral("Options"), QStringLiteral("Refresh"), QStringLiteral("90"));
    {
        auto dialog = open();
        dialog->show();
        dialog->TabStrip1()->setCurrentIndex(SetupDialog::AutoUpdate);
        AutoUpdateTab *tab = dialog->autoUpdateTab();
        QCOMPARE(tab->AUOTimeHourbox()->text(), QStringLiteral("1"));
        QCOMPARE(tab->AUOTimeMinbox()->text(), QStringLiteral("30"));

        // Two hours with the 30 minutes kept gives 2 × 60 + 30 = 150 minutes, and a countdown of
        // 150 × 60 = 9000 seconds.
        typeAndLeave(tab->AUOTimeHourbox(), QStringLiteral("2"));
        QCOMPARE(value("Options", QStringLiteral("Refresh")), QStringLiteral("150"));
        QCOMPARE(m_p->core->shell().UpdateCountdown, 9000);

        // Counts the tooltip texts sent for the main window's refresh button.
        QSignalSpy tips(&dialog->effects(), &SetupEffects::refreshTipChanged);
        // With option 1 of each group, the tooltip speaks of the current category; going back to
        // option 0 of AUMO speaks of all auction items.
        tab->AUMO(1)->click();
        tab->AUO(1)->click();
        QCOMPARE(tips.last().at(0).toString(), QStringLiteral("Update All Current Category Items"));
        tab->AUMO(0)->click();
        QCOMPARE(tips.last().at(0).toString(), QStringLiteral("Update All Auction Items"));
        tab->AUMO(1)->click();
        tab->AUOAS()->click();
        tab->AUOSC()->click();
        // Each of the four choices was stored at once, as "1".
        QCOMPARE(value("Options", QStringLiteral("AutoUpdateOpt")), QStringLiteral("1"));
        QCOMPARE(value("Options", QStringLiteral("ManualOption")), QStringLiteral("1"));
        QCOMPARE(value("Options", QStringLiteral("AutoUpdateStart")), QStringLiteral("1"));
        QCOMPARE(value("Options", QStringLiteral("AutoUpdateSync")), QStringLiteral("1"));
    }
    auto again = open();
    AutoUpdateTab *tab = again->autoUpdateTab();
    QCOMPARE(tab->AUOTimeHourbox()->text(), QStringLiteral("2"));
    QVERIFY(tab->AUO(1)->isChecked());
    QVERIFY(tab->AUMO(1)->isChecked());
    QVERIFY(tab->AUOAS()->isChecked());
    QVERIFY(tab->AUOSC()->isChecked());
}

void TestSetupDialog::optionsTabRoundTrip()
{
    // Only Sound is stored beforehand; the other boxes show the defaults the tab gives for missing
    // keys.
    settings().setValue(QStringLiteral("Options"), QStringLiteral("Sound"), QStringLiteral("1"));
    {
        auto dialog = open();
        OptionsTab *tab = dialog->optionsTab();
        // Opening: the two missing keys whose boxes show ticked are stored.
        QVERIFY(tab->chkWarnBidPending()->isChecked());
        QVERIFY(tab->UpdateChk()->isChecked());
        QCOMPARE(value("Options", QStringLiteral("BidsPendWarning")), QStringLiteral("1"));
        QCOMPARE(value("Options", QStringLiteral("ChkUpdates")), QStringLiteral("1"));
        QVERIFY(tab->SoundOpt()->isChecked());
        QVERIFY(!tab->chkTaskbar()->isChecked());

        // One spy for each signal the Options tab sends to the main window.
        QSignalSpy taskbar(&dialog->effects(), &SetupEffects::taskbarButtonChanged);
        QSignalSpy sound(&dialog->effects(), &SetupEffects::soundIconChanged);
        QSignalSpy clockTip(&dialog->effects(), &SetupEffects::clockTipChanged);
        QSignalSpy autoAdd(&dialog->effects(), &SetupEffects::autoAddChanged);
        tab->chkTaskbar()->click();
        tab->SoundOpt()->click();
        tab->chkWarnBidPending()->click();
        tab->AutoAdd()->click();
        tab->AdultOpt()->click();
        tab->AutoClockSet()->click();
        tab->TimeSync(1)->click();
        // Each click flips its box and stores the new value at once; the loop below checks every
        // stored key.
        QCOMPARE(taskbar.size(), 1);
        QCOMPARE(sound.at(0).at(0).toBool(), false);
        QCOMPARE(clockTip.at(0).at(0).toString(), QStringLiteral("Synchronize Clock to eBay"));
        QCOMPARE(autoAdd.at(0).at(0).toBool(), true);
        QVERIFY(m_p->core->shell().AutoAddOn);
        for (const auto &[key, expected] : QList<std::pair<QString, QString>>{{QStringLiteral("Taskbar"), QStringLiteral("1")},
                                                                              {QStringLiteral("Sound"), QStringLiteral("0")},
                                                                              {QStringLiteral("BidsPendWarning"), QStringLiteral("0")},
                                                                              {QStringLiteral("AutoAdd"), QStringLiteral("1")},
                                                                              {QStringLiteral("AdultLogin"), QStringLiteral("1")},
                                                                              {QStringLiteral("ClockSet"), QStringLiteral("1")},
                                                                              {QStringLiteral("TimeSync"), QStringLiteral("1")}})
            QCOMPARE(value("Options", key), expected);

        // The alternate browser: stored only once it started.
        m_prompts.program = QStringLiteral("/usr/bin/my-browser");
        m_prompts.programStarts = false;
        tab->btnFindBro()->click();
        QCOMPARE(m_prompts.texts().last(), QStringLiteral("Can't Open Alternate Browser!"));
        QCOMPARE(value("Options", QStringLiteral("AltBrowserPath")), QStringLiteral("<missing>"));
        m_prompts.programStarts = true;
        tab->btnFindBro()->click();
        QCOMPARE(value("Options", QStringLiteral("AltBrowserPath")), QStringLiteral("/usr/bin/my-browser"));
        // Once the program started, its path is stored and is shown as the box's tooltip.
        QCOMPARE(tab->chkAltBro()->toolTip(), QStringLiteral("/usr/bin/my-browser"));
    }
    auto again = open();
    OptionsTab *tab = again->optionsTab();
    QVERIFY(tab->chkTaskbar()->isChecked());
    QVERIFY(!tab->SoundOpt()->isChecked());
    QVERIFY(!tab->chkWarnBidPending()->isChecked());
    QVERIFY(tab->AutoAdd()->isChecked());
    QVERIFY(tab->AdultOpt()->isChecked());
    QVERIFY(tab->TimeSync(1)->isChecked());
}

void TestSetupDialog::coloursAndSounds()
{
    auto dialog = open();
    dialog->show();
    dialog->TabStrip1()->setCurrentIndex(SetupDialog::Options);
    OptionsTab *tab = dialog->optionsTab();
    QSignalSpy repaint(&dialog->effects(), &SetupEffects::gridColoursChanged);
    // Swatch 4 shows 255 while no colour is stored for it.
    QCOMPARE(tab->swatchColour(4), 255u);

    // Cancel changes nothing.
    m_prompts.colour.reset();
    tab->ColorSample(4)->click();
    QCOMPARE(value("Options", QStringLiteral("ColorOutBid")), QStringLiteral("<missing>"));
    m_prompts.colour = QColor(0, 0, 255);
    tab->ColorSample(4)->click();
    // A colour is stored as red + green × 256 + blue × 65536: QColor(0, 0, 255) gives 255 × 65536
    // = 16711680.
    QCOMPARE(value("Options", QStringLiteral("ColorOutBid")), QStringLiteral("16711680"));
    QCOMPARE(m_p->core->grid().colors.ColorOutBid, 16711680u);
    m_prompts.colour = QColor(255, 128, 0);
    tab->ColorSample(5)->click();
    // QColor(255, 128, 0) gives 255 + 128 × 256 = 33023.
    QCOMPARE(value("Options", QStringLiteral("ColorGrid")), QStringLiteral("33023"));
    // Two repaint requests, one for each colour stored; the cancelled pick sent none.
    QCOMPARE(repaint.size(), 2);
    // The defaults button stores all six colours again, and the grid takes them at once.
    tab->SetDefColor()->click();
    const QStringList defaults = {QStringLiteral("65535"), QStringLiteral("16776960"), QStringLiteral("33023"),
                                  QStringLiteral("65280"), QStringLiteral("255"),     QStringLiteral("16777215")};
    const QStringList keys = {QStringLiteral("ColorBid"),   QStringLiteral("ColorIntel"), QStringLiteral("ColorVal"),
                              QStringLiteral("ColorHiBid"), QStringLiteral("ColorOutBid"), QStringLiteral("ColorGrid")};
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(value("Options", keys[i]), defaults[i]);
    QCOMPARE(m_p->core->grid().colors.ColorGrid, 16777215u);

    // The sound panel: eight steps over the shipped wave files.
    tab->SndSetup()->click();
    SoundPanel *panel = tab->frameSndDemo();
    QVERIFY(!panel->isHidden());
    QVERIFY(tab->frameOptions()->isHidden());
    QCOMPARE(panel->labelSndDemo()->text(), QStringLiteral("Add Auction Item"));
    QCOMPARE(panel->cboSoundFiles()->currentText(), QStringLiteral("AddItem.wav"));
    // Arrow keys move through the list without storing.
    panel->cboSoundFiles()->setFocus();
    // The Down key changes the current entry without storing it; only a pick by activation stores
    // it.
    QTest::keyClick(panel->cboSoundFiles(), Qt::Key_Down);
    QCOMPARE(value("Sounds", QStringLiteral("AddItem")), QStringLiteral("<missing>"));
    const int win = panel->cboSoundFiles()->findText(QStringLiteral("Win.wav"));
    choose(panel->cboSoundFiles(), win);
    // The sound is stored without its ".wav" ending.
    QCOMPARE(value("Sounds", QStringLiteral("AddItem")), QStringLiteral("Win"));
    QStringList labels;
    // The panel opens on step 1; seven clicks show steps 2 to 8. The third click shows step 4,
    // "Alarm Clock", and the seventh shows the last step, "You Lost".
    for (int i = 0; i < 7; ++i) {
        panel->SndDemo()->click();
        labels.append(panel->labelSndDemo()->text());
    }
    QCOMPARE(labels.last(), QStringLiteral("You Lost"));
    QCOMPARE(labels.at(2), QStringLiteral("Alarm Clock"));
    // A click after the last step closes the panel and brings back the options frame.
    panel->SndDemo()->click();
    QVERIFY(panel->isHidden());
    QVERIFY(!tab->frameOptions()->isHidden());
}

void TestSetupDialog::remoteTabRoundTrip()
{
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    m_p->state().UserID = QStringLiteral("bob");
    {
        auto dialog = open();
        RemoteTab *tab = dialog->remoteTab();
        // Opening on a fresh profile stores the tab's defaults; remote control stays off and hidden.
        QCOMPARE(value("Remote", QStringLiteral("ActPOP3Port")), QStringLiteral("110"));
        QCOMPARE(value("Remote", QStringLiteral("ActSMTPPort")), QStringLiteral("25"));
        QCOMPARE(value("Remote", QStringLiteral("EmailChkInterval")), QStringLiteral("20"));
        QCOMPARE(value("Remote", QStringLiteral("AuthReq")), QStringLiteral("1"));
        QCOMPARE(value("Remote", QStringLiteral("EnableRem")), QStringLiteral("0"));
        // The switch for remote control stays hidden until the account's fields are all filled.
        QVERIFY(tab->chkEnableRem()->isHidden());
        // Without an account name the test is still offered: it says that the name is missing.
        QVERIFY(tab->cmdTestEmail()->isEnabled());
        // Option 2 shows the frame with the mail account and hides frame 0.
        tab->optRemote(2)->click();
        QVERIFY(tab->RemoteFrame(0)->isHidden());
        QVERIFY(!tab->RemoteFrame(2)->isHidden());

        // The main window's icon follows remote control itself, whoever switches it.
        RemoteControl &remote = m_p->core->remoteControl();
        // The spy is on remote control itself, not on the dialog, so it sees any change, whoever
        // makes it.
        QSignalSpy icon(&remote, &RemoteControl::iconChanged);
        QTest::keyClicks(tab->ActName(), QStringLiteral("me@example.org"));
        QVERIFY(!tab->chkAllowPlain()->isChecked());
        tab->chkAllowPlain()->click();
        QCOMPARE(value("Remote", QStringLiteral("AllowPlainAuth")), QStringLiteral("1"));
        QTest::keyClicks(tab->ActPOP3Server(), QStringLiteral("pop.example.org"));
        QTest::keyClicks(tab->ActSMTPServer(), QStringLiteral("smtp.example.org"));
        QVERIFY(tab->chkEnableRem()->isHidden());
        QVERIFY(!remote.RemoteAcctOK());
        // The password is the last field of the account; once it is typed the account is complete
        // and the switch shows.
        QTest::keyClicks(tab->ActPass(), QStringLiteral("mail pw"));
        QVERIFY(!tab->chkEnableRem()->isHidden());
        QVERIFY(remote.RemoteAcctOK());
        // Complete, but not switched on: the icon shows remote control off, and nothing polls yet.
        QVERIFY(!icon.isEmpty());
        QCOMPARE(icon.last(), (QVariantList{true, false}));
        QVERIFY(!remote.timerActive());
        const QString storedPass = value("Remote", QStringLiteral("ActPass"));
        // The stored password is protected and does not hold the typed text.
        QVERIFY(PasswordStore::isProtected(storedPass));
        QVERIFY(!storedPass.contains(QStringLiteral("mail pw")));
        typeAndLeave(tab->ActSMTPPort(), QStringLiteral("587"));
        QCOMPARE(value("Remote", QStringLiteral("ActSMTPPort")), QStringLiteral("587"));

        // Ticking stores the switch, shows remote control as on and starts the polling timer.
        tab->chkEnableRem()->click();
        QCOMPARE(value("Remote", QStringLiteral("EnableRem")), QStringLiteral("1"));
        QCOMPARE(icon.last(), (QVariantList{true, true}));
        QVERIFY(remote.timerActive());
        tab->chkValidEMOnly()->click();
        tab->chkAuthReq()->click();
        QTest::keyClicks(tab->RemSubject(), QStringLiteral("Snipe"));
        QTest::keyClicks(tab->RemPass(), QStringLiteral("rp"));
        // An interval of 0 is refused, and the box goes back to 20.
        tab->chkEmailInterval()->selectAll();
        QTest::keyClicks(tab->chkEmailInterval(), QStringLiteral("0"));
        QCOMPARE(tab->chkEmailInterval()->text(), QStringLiteral("20"));
        // The running countdown takes the new interval as it is stored: the next check comes 15 minutes
        // from now, not when the old countdown runs out.
        m_p->core->remoteControl().EmailChkCountdown = 3;
        tab->chkEmailInterval()->selectAll();
        QTest::keyClicks(tab->chkEmailInterval(), QStringLiteral("15"));
        QCOMPARE(value("Remote", QStringLiteral("EmailChkInterval")), QStringLiteral("15"));
        QCOMPARE(m_p->core->remoteControl().EmailChkCountdown, 15);
        // The addresses and their ticks are stored in the current member's section, bob's.
        QTest::keyClicks(tab->Email(0), QStringLiteral("bob@example.org"));
        tab->chkEMEnabled(0)->click();
        tab->chkEMVer(2)->click();
        tab->chkEMAutoOutbid()->click();
        QCOMPARE(value("bob", QStringLiteral("Email0")), QStringLiteral("bob@example.org"));
        QCOMPARE(value("bob", QStringLiteral("EmailEn0")), QStringLiteral("1"));
        QCOMPARE(value("bob", QStringLiteral("EmailVer2")), QStringLiteral("1"));
        QCOMPARE(value("bob", QStringLiteral("EmailAutoOutBid")), QStringLiteral("1"));
        QVERIFY(PasswordStore::isProtected(value("bob", QStringLiteral("RemPass"))));
        QCOMPARE(value("Remote", QStringLiteral("ValidEM")), QStringLiteral("1"));
        QCOMPARE(value("Remote", QStringLiteral("AuthReq")), QStringLiteral("0"));
        QCOMPARE(value("Remote", QStringLiteral("RemSubject")), QStringLiteral("Snipe"));

        // Emptying a field of the account switches remote control off.
        tab->ActName()->selectAll();
        QTest::keyClick(tab->ActName(), Qt::Key_Backspace);
        QCOMPARE(value("Remote", QStringLiteral("EnableRem")), QStringLiteral("0"));
        QVERIFY(tab->chkEnableRem()->isHidden());
        QCOMPARE(icon.last(), (QVariantList{false, false}));
        QVERIFY(!remote.timerActive());
        QVERIFY(!remote.RemoteAcctOK());
        // Filled again, the switch shows again, clear: remote control stays off until it is ticked.
        QTest::keyClicks(tab->ActName(), QStringLiteral("me@example.org"));
        QVERIFY(!tab->chkEnableRem()->isHidden());
        QVERIFY(!tab->chkEnableRem()->isChecked());
        QCOMPARE(icon.last(), (QVariantList{true, false}));
        QVERIFY(remote.RemoteAcctOK());
        QVERIFY(!remote.timerActive());
    }
    // The reopened tab reads back both protected passwords as the text that was typed.
    auto again = open();
    RemoteTab *tab = again->remoteTab();
    QCOMPARE(tab->ActPass()->text(), QStringLiteral("mail pw"));
    QCOMPARE(tab->RemPass()->text(), QStringLiteral("rp"));
    QCOMPARE(tab->ActSMTPPort()->text(), QStringLiteral("587"));
    QCOMPARE(tab->chkEmailInterval()->text(), QStringLiteral("15"));
    QCOMPARE(tab->Email(0)->text(), QStringLiteral("bob@example.org"));
    QVERIFY(tab->chkEMEnabled(0)->isChecked());
    QVERIFY(tab->chkEMVer(2)->isChecked());
    QVERIFY(!tab->chkAuthReq()->isChecked());
    QVERIFY(!tab->chkEnableRem()->isHidden());
    QVERIFY(!tab->chkEnableRem()->isChecked());
}

// The mails already handled stay handled whatever the dialog does: opening it, switching remote control
// off and on again. Only then is polling running.
void TestSetupDialog::remoteSwitchKeepsTheSeenList()
{
    namespace R = Keys::Remote;
    R::ActName.set(settings(), QStringLiteral("me@example.org"));
    // The password is stored protected before the dialog opens, so the account is complete and
    // switched on from the start.
    PasswordStore(m_p->core->paths(), &settings()).store(R::ActPass, QStringLiteral("mail pw"));
    R::ActPOP3Server.set(settings(), QStringLiteral("pop.example.org"));
    R::ActSMTPServer.set(settings(), QStringLiteral("smtp.example.org"));
    R::EnableRem.set(settings(), true);
    const QString popList = m_p->core->paths().data(QStringLiteral("POPList.txt"));
    {
        QFile f(popList);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file of mails already handled starts with one entry, "uid-one".
        f.write("1 uid-one\r\n\r\n");
    }
    RemoteControl &remote = m_p->core->remoteControl();
    remote.startPolling();
    // Blocks until the list of handled mails has been read from the file.
    QCoro::waitFor(remote.seen().whenRead());
    QVERIFY(remote.seen().contains(QStringLiteral("uid-one")));
    auto dialog = open();
    RemoteTab *tab = dialog->remoteTab();
    QVERIFY(tab->chkEnableRem()->isChecked());
    // Unticking stops the timer; ticking again starts it once more.
    tab->chkEnableRem()->click();
    QVERIFY(!remote.timerActive());
    tab->chkEnableRem()->click();
    QVERIFY(remote.timerActive());
    QVERIFY(remote.seen().contains(QStringLiteral("uid-one")));
    QFile f(popList);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file's bytes are unchanged: neither switching nor opening the dialog rewrote it.
    QCOMPARE(f.readAll(), QByteArray("1 uid-one\r\n\r\n"));
}

void TestSetupDialog::badValuesAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // Each row names the field the test spoils and the only message it must give.
    QTest::newRow("port 99999") << "port" << "Error: Email Port Range is 1-65535";
    QTest::newRow("empty member") << "member" << "No User ID Entered....";
    QTest::newRow("mail address with a line break")
        << "address" << "An email address can't contain line breaks or other control characters.";
    QTest::newRow("account name with a line break")
        << "account" << "The account name can't contain line breaks or other control characters.";
    QTest::newRow("colour out of range") << "colour" << "Not a valid colour: nothing was changed.";
    QTest::newRow("dial time 61") << "timing" << "Error: Auto Dial Time Range is 5-60 Minutes";
}

void TestSetupDialog::badValuesAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    m_p->state().UserID = QStringLiteral("bob");
    auto dialog = open();
    dialog->show();
    // Taken after opening, so only the bad input could change the file. It is not empty because
    // opening already stored values.
    const QByteArray before = fileBytes(m_p->paths.settingsFile);
    QVERIFY(!before.isEmpty());

    if (field == QLatin1String("port")) {
        dialog->TabStrip1()->setCurrentIndex(SetupDialog::Remote);
        dialog->remoteTab()->optRemote(2)->click();
        QLineEdit *port = dialog->remoteTab()->ActPOP3Port();
        typeAndLeave(port, QStringLiteral("99999"));
        // A port out of range gives way to the stored port, 110.
        QCOMPARE(port->text(), QStringLiteral("110"));
    } else if (field == QLatin1String("member")) {
        UsersTab *tab = dialog->usersTab();
        tab->UserListbox()->setEditText(QString());
        tab->UsersPassBox()->setText(QStringLiteral("pw"));
        tab->UsersConfirmBox()->setText(QStringLiteral("pw"));
        tab->SaveUser()->click();
        // An empty ID saves nothing, and bob stays current.
        QCOMPARE(m_p->state().UserID, QStringLiteral("bob"));
    } else if (field == QLatin1String("address")) {
        QLineEdit *address = dialog->remoteTab()->Email(1);
        // A mail address followed by a line break and a mail command; the box is emptied.
        paste(address, QStringLiteral("bob@example.org\r\nRCPT TO:<someone@example.org>"));
        QCOMPARE(address->text(), QString());
        // Said from the main loop, not from inside the edit's own handler.
        QVERIFY(m_prompts.messages.isEmpty());
    } else if (field == QLatin1String("account")) {
        dialog->remoteTab()->optRemote(2)->click();
        paste(dialog->remoteTab()->ActName(), QStringLiteral("me@example.org\nQUIT"));
        QVERIFY(m_prompts.messages.isEmpty());
    } else if (field == QLatin1String("colour")) {
        m_prompts.colour = QColor(); // a colour the dialog could not give: outside the colour space
        dialog->optionsTab()->ColorSample(0)->click();
        // The swatch keeps its colour, 65535.
        QCOMPARE(dialog->optionsTab()->swatchColour(0), 65535u);
    } else if (field == QLatin1String("timing")) {
        dialog->TabStrip1()->setCurrentIndex(SetupDialog::Connections);
        QLineEdit *box = dialog->connectionsTab()->ConnectTimeBox();
        // 61 is over the 5 to 60 minute range, and the box is emptied.
        typeAndLeave(box, QStringLiteral("61"));
        QVERIFY(box->text().isEmpty());
    }
    // Runs the queued messages, which every row gives from the main loop.
    QCoreApplication::processEvents();
    // Exactly one message, the one for this row, and the settings file is byte for byte unchanged.
    QCOMPARE(m_prompts.texts(), QStringList{message});
    QCOMPARE(fileBytes(m_p->paths.settingsFile), before);
}

void TestSetupDialog::unprotectedPasswordIsToldOnce_data()
{
    QTest::addColumn<bool>("account"); // the mail account's password, else the member's remote password
    QTest::newRow("mail account's password") << true;
    QTest::newRow("member's remote password") << false;
}

// A password that can't be stored protected (the key file can't be made) is said once, after the user
// leaves its box, never from inside the typing: a box opened there would take the keys typed after it.
// Nothing typed is lost: the box keeps it, and once the key file can be made the next key stores it all.
void TestSetupDialog::unprotectedPasswordIsToldOnce()
{
    QFETCH(bool, account);
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    m_p->state().UserID = QStringLiteral("bob");
    auto dialog = open();
    dialog->show();
    dialog->TabStrip1()->setCurrentIndex(SetupDialog::Remote);
    RemoteTab *tab = dialog->remoteTab();
    // Option 2 shows the mail account's frame; option 1 shows the frame with the member's remote
    // password.
    tab->optRemote(account ? 2 : 1)->click();
    QLineEdit *box = account ? tab->ActPass() : tab->RemPass();
    // The setting the typed password goes to, read back at the end.
    const Setting<Secret> key = account ? Keys::Remote::ActPass : Keys::Member::RemPass.of(QStringLiteral("bob"));
    // A folder where the key file would be: the key can be neither read nor made.
    const QString keyFile = m_p->paths.system(QStringLiteral("PasswordKey.dat"));
    // With a folder at the key file's path, the key can neither be read nor written.
    QFile::remove(keyFile);
    QVERIFY(QDir().mkdir(keyFile));

    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("secret"));
    // keyClicks runs no event loop: a box by now was opened from inside the edits' own handlers.
    QVERIFY2(m_prompts.messages.isEmpty(), qPrintable(m_prompts.messages.join(QLatin1Char('\n'))));
    // Even with the event loop run, no message comes while the focus stays in the box.
    QCoreApplication::processEvents();
    QVERIFY(m_prompts.messages.isEmpty());
    // The password is not kept in the settings file unprotected.
    QVERIFY(!fileBytes(m_p->paths.settingsFile).contains("secret"));

    // Leaving the box (Return; the dialog closing takes the focus away again) says it, once.
    QTest::keyClick(box, Qt::Key_Return);
    // Return only queues the message; it shows once the event loop runs.
    QVERIFY(m_prompts.messages.isEmpty());
    QCoreApplication::processEvents();
    // Hiding takes the focus away a second time, yet only one message is given for both leavings.
    dialog->hide();
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("The password could not be stored protected.")});
    QCOMPARE(box->text(), QStringLiteral("secret"));

    // The key file can now be made, so the next change stores the whole box, "secret1", without a
    // new message.
    QVERIFY(QDir().rmdir(keyFile));
    QTest::keyClicks(box, QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts.messages.size(), 1);
    QCOMPARE(PasswordStore(m_p->state()).read(key), QStringLiteral("secret1"));
}

QTEST_MAIN(TestSetupDialog)
#include "tst_setupdialog.moc"

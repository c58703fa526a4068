// The settings windows beside the main window, as main() puts them together:
//  - the prompts that a command of the Setup dialog raises through the program's parts belong to the
//    Setup dialog, which stays on top of the main window; a box under it could never be answered;
//  - remote control by mail switched in the Setup dialog while the program runs, against a real mailbox
//    (dovecot): the running countdown, the main window's icon and Bid Setup's e-mail box follow the one
//    state the mail account and the switch make, and nothing looks into the mailbox while it is off.
#include "shell/ui/MainWindowFixture.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "core/ItemList.h"
#include "itemlist/ItemGridData.h"
#include "mail/RemoteControl.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "settings/ui/RemoteTab.h"
#include "settings/ui/SetupDialog.h"
#include "shell/ui/StatusLine.h"
#include "support/MailPeers.h"
#include "support/WebEngineTestMain.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWindow>

#include <functional>

using namespace fixture;

namespace {
const QString kAccountName = QStringLiteral("quillon");
const QString kAddress = QStringLiteral("quillon@home.test");
const QString kPassword = QStringLiteral("mail-pw");

// One prompt as it came up: what it was, and whose window it belongs to.
struct Seen
{
    QString what;
    QWidget *parentWindow = nullptr;
    QWindow *transientParent = nullptr;
};
} // namespace

class TestSettingsPrompts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useUtcAndEnglish();
        QVERIFY(m_peers.start(kAccountName, kPassword));
    }
    void init() { QVERIFY(f.init()); }
    void cleanup()
    {
        delete m_setup.data();
        f.cleanup();
        m_peers.clear();
    }

    void mailTestPromptsBelongToSetup();
    void emptiedAccountStopsTheChecks();

private:
    // The window loaded with the toolbar's Setup opening the dialog as main() does; the tick and the
    // scheduler stopped.
    bool loadWindow();
    // The toolbar's Setup pressed: the dialog it opened.
    SetupDialog *openSetup();

    WindowFixture f;
    MailPeers m_peers;
    QPointer<QWidget> m_setup;
};

bool TestSettingsPrompts::loadWindow()
{
    f.window = std::make_unique<MainWindow>(*f.core);
    f.window->hooks().setupDialog = [this]() -> QWidget * {
        auto *dialog = new SetupDialog(*f.core);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        m_setup = dialog;
        return dialog;
    };
    f.window->Form_Load();
    f.window->displayTime().stop();
    f.core->scheduler().stop();
    return QTest::qWaitForWindowExposed(f.window.get());
}

SetupDialog *TestSettingsPrompts::openSetup()
{
    f.window->Toolbar1_ButtonClick(QStringLiteral("Setup"));
    auto *setup = qobject_cast<SetupDialog *>(m_setup.data());
    if (setup && !QTest::qWaitForWindowExposed(setup))
        return nullptr;
    return setup;
}

// Setup > Remote > Test with an account name that is no address: the address is asked for, then the
// explanation, then "Test Email Sent...." is said; each box has the Setup dialog as its window's owner.
void TestSettingsPrompts::mailTestPromptsBelongToSetup()
{
    namespace R = Keys::Remote;
    R::ActName.set(f.settings(), kAccountName);
    PasswordStore(f.core->paths(), &f.settings()).store(R::ActPass, kPassword);
    R::ActSMTPServer.set(f.settings(), QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(f.settings(), QString::number(m_peers.smtp.port));
    R::AllowPlainAuth.set(f.settings(), true);
    f.core->smtp().timings.afterMailMs = 0;
    f.core->smtp().timings.replyMs = 10000;

    QVERIFY(loadWindow());
    SetupDialog *setup = openSetup();
    QVERIFY(setup);
    setup->TabStrip1()->setCurrentIndex(SetupDialog::Remote);

    QList<Seen> seen;
    bool sentSaid = false;
    int tries = 3000;
    std::function<void()> answer = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != setup) {
            Seen s;
            s.parentWindow = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
            s.transientParent = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
            if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                s.what = QStringLiteral("address");
                input->setTextValue(kAddress);
                input->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                s.what = box->text();
                sentSaid = box->text() == QLatin1String("Test Email Sent....");
                // The explanation goes on with its affirmative answer, whichever pair of buttons it has.
                QAbstractButton *go = box->button(QMessageBox::Yes);
                if (!go)
                    go = box->button(QMessageBox::Ok);
                go->click();
            }
            seen.append(s);
        }
        if (!sentSaid && --tries > 0)
            QTimer::singleShot(10, answer);
    };
    QTimer::singleShot(10, answer);
    QTest::mouseClick(setup->remoteTab()->cmdTestEmail(), Qt::LeftButton);
    QVERIFY(QCoro::waitFor(waitUntil(60000, [&] { return sentSaid; })));

    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].what, QStringLiteral("address"));
    QVERIFY(seen[1].what.startsWith(QLatin1String("This test will check your outgoing email server settings.")));
    QCOMPARE(seen[2].what, QStringLiteral("Test Email Sent...."));
    for (const Seen &s : std::as_const(seen)) {
        QCOMPARE(s.parentWindow, static_cast<QWidget *>(setup));
        QCOMPARE(s.transientParent, setup->windowHandle());
    }
    QVERIFY(m_peers.smtp.waitForMails(1));
}

// Polling runs from the start. Emptying the account name in Setup's mail tab stores remote control off,
// stops the countdown, hides the icon and the switch, and greys Bid Setup's e-mail box; a minute that
// comes then, or a check started then, logs nothing in. Typed in again, the switch shows again, clear,
// and nothing polls until it is ticked; ticked, the next check logs in.
void TestSettingsPrompts::emptiedAccountStopsTheChecks()
{
    namespace R = Keys::Remote;
    IniFile &s = f.settings();
    R::ActName.set(s, kAccountName);
    QVERIFY(PasswordStore(f.core->paths(), &s).store(R::ActPass, kPassword));
    R::ActPOP3Server.set(s, QStringLiteral("127.0.0.1"));
    R::ActPOP3Port.set(s, QString::number(m_peers.pop3.port));
    R::ActSMTPServer.set(s, QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(s, QString::number(m_peers.smtp.port));
    R::AllowPlainAuth.set(s, true);
    R::EmailChkInterval.set(s, QStringLiteral("1"));
    R::EnableRem.set(s, true);
    f.core->items().append(item("777777777", QString()));
    QVERIFY(f.core->items().Save_Auction_Items(false));

    QVERIFY(loadWindow());
    RemoteControl &remote = f.core->remoteControl();
    QWidget *icon = f.window->statusLine()->EmailIcon();
    QVERIFY(remote.timerActive());
    QVERIFY(!icon->isHidden());
    f.core->state().UserID = QStringLiteral("bob");
    f.core->grid().setCurrentCell(1, ItemGridData::TitleColumn);
    f.core->grid().Get_GridSelection();
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(true));
    // No check has come yet: a minute is a minute long so far.
    const int logins = m_peers.pop3.logins();

    SetupDialog *setup = openSetup();
    QVERIFY(setup);
    setup->TabStrip1()->setCurrentIndex(SetupDialog::Remote);
    RemoteTab *tab = setup->remoteTab();
    tab->optRemote(2)->click();
    QVERIFY(!tab->chkEnableRem()->isHidden());
    tab->ActName()->setFocus();
    tab->ActName()->selectAll();
    QTest::keyClick(tab->ActName(), Qt::Key_Backspace);

    QCOMPARE(R::EnableRem.text(s), QStringLiteral("0"));
    QVERIFY(!remote.timerActive());
    QVERIFY(icon->isHidden());
    QVERIFY(tab->chkEnableRem()->isHidden());
    MailTimings quick;
    quick.minuteMs = 20;
    remote.setTimings(quick);
    remote.EmailCheckTimer_Timer();
    QCoro::waitFor(remote.runCheck());
    QVERIFY(!remote.timerActive());
    QVERIFY(f.window->statusLine()->MsgLab()->text() != QLatin1String("Checking for Remote Access Email..."));
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(false));

    QTest::keyClicks(tab->ActName(), kAccountName);
    QVERIFY(!tab->chkEnableRem()->isHidden());
    QVERIFY(!tab->chkEnableRem()->isChecked());
    QVERIFY(!icon->isHidden());
    QVERIFY(!remote.timerActive());
    QCOMPARE(m_peers.pop3.logins(), logins);
    QCOMPARE(bidSetupMailBoxEnabled(*f.window), std::optional<bool>(true));

    tab->optRemote(1)->click();
    tab->chkEnableRem()->click();
    QCOMPARE(R::EnableRem.text(s), QStringLiteral("1"));
    QVERIFY(remote.timerActive());
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return m_peers.pop3.logins() > logins; })));
    // The check that logged in ends before the window does, or its frame would be left waiting.
    tab->chkEnableRem()->click();
    QVERIFY(!remote.timerActive());
    QVERIFY(QCoro::waitFor(waitUntil(30000, [&] { return !remote.checking(); })));
}

QUILLON_WEBENGINE_TEST_MAIN(TestSettingsPrompts)
#include "tst_settingsprompts.moc"

// The settings windows beside the main window, as main() puts them together: the prompts that a command
// of the Setup dialog raises through the program's parts belong to the Setup dialog, which stays on top
// of the main window; a box under it could never be answered.
#include "shell/ui/MainWindowFixture.h"

#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"
#include "settings/ui/RemoteTab.h"
#include "settings/ui/SetupDialog.h"
#include "support/MailPeers.h"
#include "support/WebEngineTestMain.h"

#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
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
        QVERIFY(m_peer.start(kAccountName, kPassword));
    }
    void init() { QVERIFY(f.init()); }
    void cleanup()
    {
        delete m_setup.data();
        f.cleanup();
        m_peer.clear();
    }

    void mailTestPromptsBelongToSetup();

private:
    WindowFixture f;
    SmtpPeer m_peer;
    QPointer<QWidget> m_setup;
};

// Setup > Remote > Test with an account name that is no address: the address is asked for, then the
// explanation, then "Test Email Sent...." is said; each box has the Setup dialog as its window's owner.
void TestSettingsPrompts::mailTestPromptsBelongToSetup()
{
    namespace R = Keys::Remote;
    R::ActName.set(f.settings(), kAccountName);
    PasswordStore(f.core->paths(), &f.settings()).store(R::ActPass, kPassword);
    R::ActSMTPServer.set(f.settings(), QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(f.settings(), QString::number(m_peer.port));
    R::AllowPlainAuth.set(f.settings(), true);
    f.core->smtp().timings.afterMailMs = 0;
    f.core->smtp().timings.replyMs = 10000;

    // The toolbar's Setup opens the dialog as main() does.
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
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->Toolbar1_ButtonClick(QStringLiteral("Setup"));
    auto *setup = qobject_cast<SetupDialog *>(m_setup.data());
    QVERIFY(setup);
    QVERIFY(QTest::qWaitForWindowExposed(setup));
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
    QVERIFY(m_peer.waitForMails(1));
}

QUILLON_WEBENGINE_TEST_MAIN(TestSettingsPrompts)
#include "tst_settingsprompts.moc"

// The login dialog: the member of the last run asks for its password; any member can be picked, one
// without a password is taken at once, one with a password only with the right one; Exit ends the run.
#include "support/CoreProfile.h"

#include "ScriptedPrompts.h"

#include "common/SettingKeys.h"
#include "settings/MemberAccounts.h"
#include "settings/ui/LoginDialog.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class TestLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_p.reset(); }
    void wrongPasswordIsRefused();
    void passwordCheckedAfterTheKeyringAnswered();
    void unreadablePasswordMatchesNothing_data();
    void unreadablePasswordMatchesNothing();
    void memberWithoutPasswordIsTakenAtOnce();
    void otherMemberWithPasswordIsNotKeptForNextStart();
    void exitOrCloseEndsTheRun_data();
    void exitOrCloseEndsTheRun();

private:
    void addMember(const QString &member, const QString &password, bool askPassword)
    {
        QVERIFY(MemberAccounts::storePassword(m_p->state(), member, password));
        Keys::LogIn[member].set(m_p->settings(), askPassword);
    }
    void choose(LoginDialog &dialog, const QString &member)
    {
        dialog.UserListbox()->setCurrentItem(dialog.UserListbox()->findItems(member, Qt::MatchExactly).first());
        dialog.UserListbox_Click();
    }

    std::unique_ptr<CoreProfile> m_p;
    ScriptedPrompts m_prompts;
};

void TestLoginDialog::init()
{
    m_p = std::make_unique<CoreProfile>();
    m_prompts = ScriptedPrompts();
    addMember(QStringLiteral("amy"), QStringLiteral("a1"), true);
    addMember(QStringLiteral("bob"), QStringLiteral("b1"), false);
    addMember(QStringLiteral("carol"), QStringLiteral("c1"), true);
    Keys::Options::LastUser.set(m_p->settings(), QStringLiteral("amy"));
    m_p->state().UserID = QStringLiteral("amy");
}

void TestLoginDialog::wrongPasswordIsRefused()
{
    LoginDialog dialog(*m_p->core, &m_prompts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quillon II Login"));
    QCOMPARE(dialog.UserListbox()->count(), 3);
    QCOMPARE(dialog.UserListbox()->currentItem()->text(), QStringLiteral("amy"));
    dialog.open();
    // The comparison is exact: another letter case is refused, as often as it is tried.
    for (const char *typed : {"A1", "", "a"}) {
        dialog.UsersPassBox()->setText(QLatin1String(typed));
        dialog.LoginCmd()->click();
        QVERIFY(dialog.isVisible());
    }
    QCOMPARE(m_prompts.messages.size(), 3);
    QCOMPARE(m_prompts.messages.first(), QStringLiteral("Invalid Password|Invalid Password!"));
    dialog.UsersPassBox()->setText(QStringLiteral("a1"));
    dialog.LoginCmd()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_p->state().UserID, QStringLiteral("amy"));
}

// A Login pressed while the keyring's answers are still coming is checked once they are in, and its box
// opens from the main loop, not inside the keyring's answer that ended the load.
void TestLoginDialog::passwordCheckedAfterTheKeyringAnswered()
{
    LoginDialog dialog(*m_p->core, &m_prompts);
    dialog.open();
    SecretCache &secrets = m_p->state().secrets;
    secrets.setLoading(true);
    dialog.UsersPassBox()->setText(QStringLiteral("A1"));
    QTest::mouseClick(dialog.LoginCmd(), Qt::LeftButton);
    QVERIFY(!dialog.LoginCmd()->isEnabled());
    secrets.setLoading(false);
    QVERIFY(m_prompts.messages.isEmpty());
    QTRY_COMPARE(m_prompts.messages, QStringList{QStringLiteral("Invalid Password|Invalid Password!")});
    QVERIFY(dialog.LoginCmd()->isEnabled());
    QVERIFY(dialog.isVisible());
    // The focus is back on Login, where the click put it.
    QCOMPARE(dialog.focusWidget(), dialog.LoginCmd());
}

void TestLoginDialog::unreadablePasswordMatchesNothing_data()
{
    QTest::addColumn<QByteArray>("keyFile"); // the key file's bytes; empty: the file is gone
    QTest::addColumn<QString>("told");
    QTest::newRow("key file missing") << QByteArray() << QStringLiteral("is missing");
    QTest::newRow("key file cut short") << QByteArray("short") << QStringLiteral("can't be read");
}

void TestLoginDialog::unreadablePasswordMatchesNothing()
{
    QFETCH(QByteArray, keyFile);
    QFETCH(QString, told);
    const QString key = m_p->paths.system(QStringLiteral("PasswordKey.dat"));
    QVERIFY(QFile::remove(key));
    if (!keyFile.isEmpty()) {
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(keyFile);
    }
    LoginDialog dialog(*m_p->core, &m_prompts);
    dialog.open();
    // The stored password reads as nothing: neither an empty box nor the old password opens it.
    for (const char *typed : {"", "a1"}) {
        dialog.UsersPassBox()->setText(QLatin1String(typed));
        dialog.LoginCmd()->click();
        QVERIFY(dialog.isVisible());
    }
    QCOMPARE(m_prompts.messages.size(), 2);
    QVERIFY2(m_prompts.messages.first().contains(QStringLiteral("password key file")), qPrintable(m_prompts.messages.first()));
    QVERIFY(m_prompts.messages.first().contains(told));
    QVERIFY(m_prompts.messages.first().startsWith(QStringLiteral("Invalid Password|The stored password of amy")));
}

void TestLoginDialog::memberWithoutPasswordIsTakenAtOnce()
{
    LoginDialog dialog(*m_p->core, &m_prompts);
    dialog.open();
    choose(dialog, QStringLiteral("bob"));
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_p->state().UserID, QStringLiteral("bob"));
    QCOMPARE(Keys::Options::LastUser.get(m_p->settings()), QStringLiteral("bob"));
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestLoginDialog::otherMemberWithPasswordIsNotKeptForNextStart()
{
    LoginDialog dialog(*m_p->core, &m_prompts);
    dialog.open();
    choose(dialog, QStringLiteral("carol"));
    QTest::qWait(3 * LoginDialog::CloseDelayMs);
    QVERIFY(dialog.isVisible());
    dialog.UsersPassBox()->setText(QStringLiteral("c1"));
    dialog.LoginCmd()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_p->state().UserID, QStringLiteral("carol"));
    QCOMPARE(Keys::Options::LastUser.get(m_p->settings()), QStringLiteral("amy"));
}

void TestLoginDialog::exitOrCloseEndsTheRun_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::newRow("Exit") << true;
    QTest::newRow("close box") << false;
}

void TestLoginDialog::exitOrCloseEndsTheRun()
{
    QFETCH(bool, exitButton);
    LoginDialog dialog(*m_p->core, &m_prompts);
    QTimer::singleShot(0, &dialog, [&] {
        if (exitButton)
            dialog.ExitCmd()->click();
        else
            dialog.close();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"

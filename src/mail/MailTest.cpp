/*
 * Sends one test mail through the SMTP client. It first checks the stored account name, asks for
 * an address when the name has no '@', and asks the user to confirm. It then awaits the send and
 * shows either SentText or the client's last SMTP reply. m_running keeps a second test from
 * starting while one is awaited, and a QPointer keeps the code from touching this object if it is
 * destroyed during the send.
 */
#include "mail/MailTest.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/WindowPort.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"

#include <QPointer>

const QString MailTest::NoAccountText = QStringLiteral("No User Email Account Name Found!");
const QString MailTest::SentText = QStringLiteral("Test Email Sent....");
const QString MailTest::ExplanationTitle = QStringLiteral("Outgoing Email Test");
const QString MailTest::ExplanationText = QStringLiteral(
    "This test will check your outgoing email server settings. A example of the bid results notification will be "
    "used in this test. If the test proceeds without errors, check your email for this account to review the bid "
    "results examples.");

MailTest::MailTest(AppState &state, SmtpClient &smtp, Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_smtp(smtp)
    , m_questions(questions)
{
}

QString MailTest::sampleBody()
{
    const QStringList lines = {
        QStringLiteral("*** Standard Bid Results Email Example ***"), QString(), QStringLiteral("User ID: Your USERID"),
        QStringLiteral("Item #: 1234567890"), QStringLiteral("Item Name: Item Name"),
        QStringLiteral("Item Ended: Jun-1-2005 18:30:00"), QStringLiteral("Number of Bids: 8"),
        QStringLiteral("Closing Bid: 0.00"), QStringLiteral("Your Bid: 0.00 - LOST or WON"),
        QStringLiteral("Winning Bidder: Highbidder"), QStringLiteral("Seller: Seller"), QString(),
        QStringLiteral("*** Short Version ***"), QString(), QStringLiteral("Item: 1234567890"),
        QStringLiteral("Closing Bid: 0.00"), QStringLiteral("Your Bid: 0.00 - LOST or WON")};
    // Lines are joined with CR LF and one more is appended, so the body ends with a line end; each
    // empty QString becomes a blank line.
    return lines.join(CrLf) + CrLf;
}

QCoro::Task<> MailTest::TestEmail()
{
    // A call made while a send is still awaited returns with no message.
    if (m_running)
        co_return;
    const QString name = Keys::Remote::ActName.get(m_state.settings);
    if (name.isEmpty()) {
        m_state.notices.message(NoAccountText);
        co_return;
    }
    QString to = name;
    // A name without '@' is treated as no address. The user types one, and an answer that is blank
    // or only spaces ends the test silently.
    if (!name.contains(QLatin1Char('@'))) {
        to = m_questions.inputBox(
            QStringLiteral("The following email account name is not a valid email address, please enter the email "
                           "address that is associated with this account name.\r\n\r\n")
                + name + CrLf,
            {}, {});
        if (to.trimmed().isEmpty())
            co_return;
        to = to.trimmed();
    }
    if (!m_questions.askOkCancel(ExplanationText, ExplanationTitle, Questions::OkCancelIcon::Information))
        co_return;
    // If the object is gone when the send resumes, nothing of it is touched.
    QPointer<MailTest> self(this);
    m_running = true;
    const bool sent = co_await m_smtp.SendSMTPMail(to, ResultMails::ResultSubject, sampleBody());
    if (!self)
        co_return;
    m_running = false;
    // On failure the box shows what SMTPReply() holds after the dialogue.
    m_state.notices.message(sent ? SentText : m_smtp.SMTPReply());
}

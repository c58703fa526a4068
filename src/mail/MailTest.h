#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class Questions;
class SmtpClient;
struct AppState;

// The Setup dialog's mail "Test": one real mail, a sample of the result mail in both forms, to the
// account's own address (asked for when the account name is no address), and a box with the outcome:
// "Test Email Sent...." or the server's answer that ended the dialogue (a refused login, a refused
// address, "451 Server Timeout", a connection error).
class MailTest : public QObject
{
    Q_OBJECT
public:
    MailTest(AppState &state, SmtpClient &smtp, Questions &questions, QObject *parent = nullptr);

    QCoro::Task<> TestEmail();
    bool running() const { return m_running; }

    static QString sampleBody();
    static const QString NoAccountText;
    static const QString SentText;
    static const QString ExplanationTitle;
    static const QString ExplanationText;

private:
    AppState &m_state;
    SmtpClient &m_smtp;
    Questions &m_questions;
    bool m_running = false;
};

#pragma once
#include "mail/MailTimings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class MailSocket;
struct AppState;

// The program's one way of sending a mail: one SMTP dialogue per mail with the outgoing server of the
// mail account (settings section Remote), each mail after the one before it has ended (callers queue,
// never overlap). The dialogue:
//   greeting 220; EHLO (HELO when EHLO is refused) 250; STARTTLS when the server offers it (220, then
//   EHLO again); with Remote\AuthReq: AUTH LOGIN 334, name 334, password 235 (refused before anything
//   is sent when the connection is not encrypted, unless Remote\AllowPlainAuth); MAIL FROM 250;
//   RCPT TO 250; DATA 354; headers, body, "." 250; QUIT (its answer not looked at).
// Port 465 speaks TLS from the start. Replies are taken whole however they arrive; a server silent for
// the reply time, or one whose reply is not complete within its whole time, fails the mail with
// "451 Server Timeout"; a reply larger than MaxReplyBytes fails it with TooLargeText.
//
// The status line shows the progress; the log gets "Email Sent To <to> - <subject>" or the reply that
// ended the dialogue. Every dialogue ends with a pause (afterMailMs), and the senders pace their own
// steps through pace(): from the run's end on (endPacing) no pause holds up the last mails. The password
// never reaches the log or the status line.
//
// Once the end names the mails still owed (stopUnsent), a mail named as not sent must never reach the
// server: the dialogue that has not yet written its data's end mark is abandoned, its connection closed
// (the server has no whole mail, so it can never take it), and no dialogue begins after it. One whose
// data has gone whole waits for the server's answer (answerPending): the server may be taking it, so it
// is not named before that answer.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    explicit SmtpClient(AppState &state, QObject *parent = nullptr);

    MailTimings timings;

    // Sends one mail to To; true when the server took it. SMTPReply then holds what ended a failed one.
    // accepted, when given, is called the moment the server has taken the mail, before the dialogue's
    // end and its pause: from then on nothing of the mail is owed.
    QCoro::Task<bool> SendSMTPMail(QString To, QString Subject, QString Body, std::function<void()> accepted = {});
    const QString &SMTPReply() const { return m_reply; }

    // A dialogue runs, or waits for its turn.
    bool busy() const { return m_serving != m_next; }

    // A pause between the steps of mail senders (ms), cut short by endPacing().
    QCoro::Task<> pace(int ms);
    // The run's end has begun: pauses under way end now, and no pause holds up a mail any more.
    void endPacing();
    // The end names what is owed: the dialogue under way ends now unless its data has gone whole, and
    // none begins after it (each fails with StoppedText, logged by nobody: the end names the mail).
    void stopUnsent();
    // A dialogue has written its mail whole and waits for the server's answer: until it comes, the mail
    // may be the server's or not.
    bool answerPending() const { return m_answerPendingIn && *m_answerPendingIn; }
    // That dialogue's recipient.
    const QString &pendingTo() const { return m_to; }

    // The header block of a mail (each line ended by CR LF, then the empty line).
    static QByteArray headers(const QString &from, const QString &to, const QString &subject, const QDateTime &now);

    // The largest reply taken: a reply line is at most 512 bytes, and the longest reply, the list of
    // extensions after EHLO, has a few dozen lines.
    static constexpr qint64 MaxReplyBytes = 64 * 1024;

    static const QString MissingSettingsText; // "Error! Missing Email Server Information"
    static const QString TimeoutText;         // "451 Server Timeout"
    static const QString PlainRefusedText;    // the password would have gone unencrypted
    static const QString SentText;            // "Email Message Sent..."
    static const QString TooLargeText;        // a reply over MaxReplyBytes
    static const QString StoppedText;         // "Email Not Sent - Program Ended"

signals:
    // A dialogue has ended and the next mail's turn has come.
    void turnPassed();
    void pacingEnded();

private:
    QCoro::Task<bool> dialogue(QString To, QString Subject, QString Body, std::function<void()> accepted);
    void fail(const QString &text);

    // The dialogue under way: its connection, whether its answer is pending, its recipient.
    MailSocket *m_socket = nullptr;
    const bool *m_answerPendingIn = nullptr;
    QString m_to;
    bool m_stopped = false;
    bool m_abandoned = false; // the dialogue under way was ended by stopUnsent

    AppState &m_state;
    QString m_reply;
    quint64 m_next = 0;
    quint64 m_serving = 0;
    bool m_paced = true;
};

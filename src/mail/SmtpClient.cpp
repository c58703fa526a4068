#include "mail/SmtpClient.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SignalWait.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "mail/MailAddress.h"
#include "mail/MailReplies.h"
#include "mail/MailSocket.h"
#include "net/PasswordStore.h"

#include <QHostInfo>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimeZone>

const QString SmtpClient::MissingSettingsText = QStringLiteral("Error! Missing Email Server Information");
const QString SmtpClient::TimeoutText = QStringLiteral("451 Server Timeout");
const QString SmtpClient::PlainRefusedText =
    QStringLiteral("Error! The Outgoing Server Offers No Encryption - Password Not Sent");
const QString SmtpClient::SentText = QStringLiteral("Email Message Sent...");
const QString SmtpClient::StoppedText = QStringLiteral("Email Not Sent - Program Ended");
const QString SmtpClient::TooLargeText = QStringLiteral("Error! Server Reply Over ")
                                         + QString::number(MaxReplyBytes / 1024) + QStringLiteral(" KB");

using MailReplies::Framing;

SmtpClient::SmtpClient(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

QCoro::Task<bool> SmtpClient::SendSMTPMail(QString To, QString Subject, QString Body, std::function<void()> accepted)
{
    // One dialogue at a time, in the order the mails were asked for.
    const quint64 ticket = m_next++;
    QPointer<SmtpClient> self(this);
    while (self && m_serving != ticket) {
        SignalWait turn;
        turn.on(this, &SmtpClient::turnPassed);
        co_await turn.until(std::chrono::milliseconds(-1));
    }
    if (!self)
        co_return false;
    if (m_stopped) {
        fail(StoppedText);
        ++m_serving;
        emit turnPassed();
        co_return false;
    }
    const bool sent = co_await dialogue(To, Subject, Body, std::move(accepted));
    if (self) {
        ++m_serving;
        emit turnPassed();
    }
    co_return sent;
}

void SmtpClient::fail(const QString &text)
{
    m_reply = text;
}

QCoro::Task<> SmtpClient::pace(int ms)
{
    if (ms <= 0 || !m_paced)
        co_return;
    SignalWait ended;
    ended.on(this, &SmtpClient::pacingEnded);
    co_await ended.until(std::chrono::milliseconds(ms));
}

void SmtpClient::endPacing()
{
    m_paced = false;
    emit pacingEnded();
}

void SmtpClient::stopUnsent()
{
    m_stopped = true;
    endPacing();
    if (m_socket && !answerPending()) {
        m_abandoned = true;
        m_socket->abandon();
    }
}

QByteArray SmtpClient::headers(const QString &from, const QString &to, const QString &subject, const QDateTime &now)
{
    // The Date header in the standard form (English names, numeric offset), so every reader dates it.
    const QDateTime local = now.toTimeZone(QTimeZone::systemTimeZone());
    const int offsetMin = local.offsetFromUtc() / 60;
    const int absMin = qAbs(offsetMin);
    const QString date = QLocale::c().toString(local, QStringLiteral("ddd, d MMM yyyy HH:mm:ss "))
                         + (offsetMin < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                         + QStringLiteral("%1%2").arg(absMin / 60, 2, 10, QLatin1Char('0')).arg(absMin % 60, 2, 10, QLatin1Char('0'));
    QByteArray subjectField;
    const QString cleanSubject = MailAddress::oneLine(subject);
    bool ascii = true;
    for (const QChar c : cleanSubject)
        ascii = ascii && c.unicode() < 0x80;
    subjectField = ascii ? cleanSubject.toLatin1()
                         : "=?UTF-8?B?" + cleanSubject.toUtf8().toBase64() + "?=";
    const QByteArray id = QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '.'
                          + QByteArray::number(now.toMSecsSinceEpoch()) + "@quillon";
    QByteArray h;
    h += "From: <" + MailAddress::oneLine(from).toUtf8() + ">\r\n";
    h += "To: <" + MailAddress::oneLine(to).toUtf8() + ">\r\n";
    h += "Subject: " + subjectField + "\r\n";
    h += "Date: " + date.toLatin1() + "\r\n";
    h += "Message-ID: <" + id + ">\r\n";
    h += "MIME-Version: 1.0\r\n";
    h += "Content-Type: text/plain; charset=UTF-8\r\n";
    h += "Content-Transfer-Encoding: 8bit\r\n";
    h += "\r\n";
    return h;
}

namespace {
// One mail's dialogue with the outgoing server: the account, the connection, the last reply, and the
// steps in the order they run. Each step returns "" to go on, else the text that ends the mail. A step
// never awaits inside a condition: GCC 12 destroys a task awaited in an if's condition a second time
// when the step's frame goes, as soon as the step has ended.
class SmtpDialogue
{
    QCoro::Task<QString> greet();
    QCoro::Task<QString> hello();
    QCoro::Task<QString> startTls();
    QCoro::Task<QString> authenticate();
    QCoro::Task<QString> envelope();
    QCoro::Task<QString> content();
    QCoro::Task<QString> quit();

public:
    using StepFn = QCoro::Task<QString> (SmtpDialogue::*)();
    static constexpr StepFn Steps[] = {&SmtpDialogue::greet,    &SmtpDialogue::hello,    &SmtpDialogue::startTls,
                                       &SmtpDialogue::authenticate, &SmtpDialogue::envelope, &SmtpDialogue::content,
                                       &SmtpDialogue::quit};

    SmtpDialogue(AppState &state, const MailTimings &t, const QString &to, const QString &subject, const QString &body,
                 std::function<void()> accepted);
    // The account's settings; false when one is missing or would not fit on a command line.
    bool readAccount();
    // Runs the steps until one ends the mail: "" when the server took it, else what ended it.
    QCoro::Task<QString> run();

    MailSocket socket{SmtpClient::MaxReplyBytes};
    // The mail has gone whole, its answer not yet in.
    bool answerPending = false;

private:
    QCoro::Task<QString> expect(const QString &code);
    QCoro::Task<QString> command(const QByteArray &line, const QString &code);
    bool offers(const QByteArray &extension) const;
    QString socketError() const;

    AppState &m_state;
    const MailSocket::Limits m_limits;
    const QString m_to;
    const QString m_subject;
    const QString m_body;
    // Told as soon as the server has taken the mail.
    std::function<void()> m_accepted;
    QString m_name;
    QString m_password;
    QString m_server;
    int m_port = 0;
    bool m_auth = false;
    bool m_allowPlain = false;
    QByteArray m_hostName;
    QByteArray m_last; // the last complete reply
};

SmtpDialogue::SmtpDialogue(AppState &state, const MailTimings &t, const QString &to, const QString &subject,
                           const QString &body, std::function<void()> accepted)
    : m_state(state)
    , m_limits{t.replyMs, t.replyTotalMs}
    , m_to(to)
    , m_subject(subject)
    , m_body(body)
    , m_accepted(std::move(accepted))
{
}

bool SmtpDialogue::readAccount()
{
    IniFile &s = m_state.settings;
    namespace R = Keys::Remote;
    m_name = R::ActName.get(s);
    m_password = PasswordStore(m_state).read(R::ActPass);
    m_server = R::ActSMTPServer.get(s);
    const QString portText = R::ActSMTPPort.get(s);
    bool portOk = false;
    m_port = portText.trimmed().toInt(&portOk);
    if (m_name.isEmpty() || m_password.isEmpty() || m_server.isEmpty() || portText.isEmpty() || !portOk || m_port < 1
        || m_port > 65535 || m_name != MailAddress::oneLine(m_name) || m_server != MailAddress::oneLine(m_server))
        return false;
    m_auth = R::AuthReq.get(s);
    m_allowPlain = R::AllowPlainAuth.get(s);
    return true;
}

QString SmtpDialogue::socketError() const
{
    return QStringLiteral("Error! ") + QString::number(socket.errorNumber()) + QStringLiteral(" - ")
           + socket.errorDescription();
}

// Waits for the next reply; "" when its code is the expected one, else the text that ends the mail.
QCoro::Task<QString> SmtpDialogue::expect(const QString &code)
{
    const MailSocket::Reply r = co_await socket.reply(Framing::Smtp, m_limits);
    switch (r.status) {
    case MailSocket::Reply::Status::Complete:
        break;
    case MailSocket::Reply::Status::Silent:
    case MailSocket::Reply::Status::Overdue:
        co_return SmtpClient::TimeoutText;
    case MailSocket::Reply::Status::TooLarge:
        co_return SmtpClient::TooLargeText;
    case MailSocket::Reply::Status::Failed:
        co_return socketError();
    }
    m_last = r.text;
    co_return MailReplies::smtpCode(r.text) == code ? QString() : MailReplies::replyText(r.text);
}

QCoro::Task<QString> SmtpDialogue::command(const QByteArray &line, const QString &code)
{
    socket.sendLine(line);
    const QString failure = co_await expect(code);
    co_return failure;
}

// The last reply (EHLO's) lists the extension.
bool SmtpDialogue::offers(const QByteArray &extension) const
{
    for (const QByteArray &line : m_last.split('\n'))
        if (line.size() > 4 && line.mid(4).trimmed().toUpper().split(' ').value(0) == extension)
            return true;
    return false;
}

QCoro::Task<QString> SmtpDialogue::greet()
{
    const QString failure = co_await expect(QStringLiteral("220"));
    co_return failure;
}

QCoro::Task<QString> SmtpDialogue::hello()
{
    QString failure = co_await command("EHLO " + m_hostName, QStringLiteral("250"));
    if (!failure.isEmpty() && failure.startsWith(QLatin1Char('5'))) {
        // A server of the old kind: greeted with HELO, it offers no extensions.
        m_last.clear();
        failure = co_await command("HELO " + m_hostName, QStringLiteral("250"));
    }
    co_return failure;
}

QCoro::Task<QString> SmtpDialogue::startTls()
{
    if (socket.encrypted() || !offers("STARTTLS"))
        co_return QString();
    const QString refused = co_await command("STARTTLS", QStringLiteral("220"));
    if (!refused.isEmpty())
        co_return refused;
    const bool encrypted = co_await socket.startTls(m_limits);
    if (!encrypted)
        co_return socket.failed() ? socketError() : SmtpClient::TimeoutText;
    const QString failure = co_await command("EHLO " + m_hostName, QStringLiteral("250"));
    co_return failure;
}

QCoro::Task<QString> SmtpDialogue::authenticate()
{
    if (!m_auth)
        co_return QString();
    if (!socket.encrypted() && !m_allowPlain)
        co_return SmtpClient::PlainRefusedText;
    const QPair<QByteArray, QString> lines[] = {{"AUTH LOGIN", QStringLiteral("334")},
                                               {m_name.toUtf8().toBase64(), QStringLiteral("334")},
                                               {m_password.toUtf8().toBase64(), QStringLiteral("235")}};
    for (const auto &[line, code] : lines) {
        const QString failure = co_await command(line, code);
        if (!failure.isEmpty())
            co_return failure;
    }
    co_return QString();
}

QCoro::Task<QString> SmtpDialogue::envelope()
{
    const QString from = co_await command("MAIL FROM: <" + m_name.toUtf8() + ">", QStringLiteral("250"));
    if (!from.isEmpty())
        co_return from;
    const QString to = co_await command("RCPT TO: <" + m_to.toUtf8() + ">", QStringLiteral("250"));
    co_return to;
}

QCoro::Task<QString> SmtpDialogue::content()
{
    const QString refused = co_await command("DATA", QStringLiteral("354"));
    if (!refused.isEmpty())
        co_return refused;
    // From the end mark on the server may take the mail at any moment: nothing may abandon it as unsent
    // any more.
    answerPending = true;
    socket.send(SmtpClient::headers(m_name, m_to, m_subject, m_state.now()));
    // The body ends with an empty line before the end mark.
    socket.send(MailReplies::dotStuffed(m_body.toUtf8()) + "\r\n");
    socket.send("\r\n.\r\n");
    const QString failure = co_await expect(QStringLiteral("250"));
    answerPending = false;
    // The mail is the server's from here, whatever becomes of the rest of the dialogue.
    if (failure.isEmpty() && m_accepted)
        m_accepted();
    co_return failure;
}

// Its answer is not looked at: the mail was taken.
QCoro::Task<QString> SmtpDialogue::quit()
{
    socket.sendLine("QUIT");
    co_await socket.reply(Framing::Smtp, m_limits);
    co_return QString();
}

QCoro::Task<QString> SmtpDialogue::run()
{
    // A recipient that is not one plain address would put a command or header line of its own.
    if (!MailAddress::isPlainAddress(m_to))
        co_return QStringLiteral("Error! Invalid Email Address - ") + MailAddress::oneLine(m_to);
    socket.open(m_server, quint16(m_port), m_port == 465);
    m_hostName = QHostInfo::localHostName().toUtf8();
    for (const StepFn step : Steps) {
        const QString failure = co_await (this->*step)();
        if (!failure.isEmpty())
            co_return failure;
    }
    co_return QString();
}
} // namespace

QCoro::Task<bool> SmtpClient::dialogue(QString To, QString Subject, QString Body, std::function<void()> accepted)
{
    SmtpDialogue d(m_state, timings, To, Subject, Body, std::move(accepted));
    if (!d.readAccount()) {
        fail(MissingSettingsText);
        m_state.status(MissingSettingsText);
        co_return false;
    }
    QPointer<SmtpClient> self(this);
    const MailTimings pauses = timings;
    m_state.status(QStringLiteral("Sending Email Message..."));
    // The end may abandon the dialogue only while it runs, and its frame may go before it ends.
    const auto notUnderWay = [this, self] {
        if (self) {
            m_socket = nullptr;
            m_answerPendingIn = nullptr;
            m_to.clear();
        }
    };
    const auto ended = qScopeGuard(notUnderWay);
    m_socket = &d.socket;
    m_answerPendingIn = &d.answerPending;
    m_to = To;
    m_abandoned = false;
    const QString failure = co_await d.run();
    if (!self)
        co_return false;
    notUnderWay();
    d.socket.close();
    if (m_abandoned && !failure.isEmpty()) {
        // The end has named it; nothing more is said of it.
        fail(StoppedText);
        m_state.status(StoppedText);
        co_return false;
    }

    if (!failure.isEmpty()) {
        fail(failure);
        m_state.status(failure);
        m_state.log(failure);
        co_await pace(pauses.afterMailMs);
        co_return false;
    }
    m_state.status(SentText);
    m_state.log(QStringLiteral("Email Sent To ") + To + QStringLiteral(" - ") + MailAddress::oneLine(Subject));
    co_await pace(pauses.afterMailMs);
    co_return true;
}

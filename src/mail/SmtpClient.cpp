#include "mail/SmtpClient.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/Wait.h"
#include "mail/MailAddress.h"
#include "mail/MailReplies.h"
#include "mail/MailSocket.h"
#include "net/PasswordStore.h"

#include <QCoro/QCoroSignal>
#include <QHostInfo>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimeZone>

const QString SmtpClient::MissingSettingsText = QStringLiteral("Error! Missing Email Server Information");
const QString SmtpClient::TimeoutText = QStringLiteral("451 Server Timeout");
const QString SmtpClient::PlainRefusedText =
    QStringLiteral("Error! The Outgoing Server Offers No Encryption - Password Not Sent");
const QString SmtpClient::SentText = QStringLiteral("Email Message Sent...");
const QString SmtpClient::TooLargeText = QStringLiteral("Error! Server Reply Over ")
                                         + QString::number(MaxReplyBytes / 1024) + QStringLiteral(" KB");

using MailReplies::Framing;

SmtpClient::SmtpClient(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

QCoro::Task<bool> SmtpClient::SendSMTPMail(QString To, QString Subject, QString Body)
{
    // One dialogue at a time, in the order the mails were asked for.
    const quint64 ticket = m_next++;
    QPointer<SmtpClient> self(this);
    while (self && m_serving != ticket)
        co_await qCoro(this, &SmtpClient::turnPassed, std::chrono::milliseconds(-1));
    if (!self)
        co_return false;
    const bool sent = co_await dialogue(To, Subject, Body);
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

QCoro::Task<bool> SmtpClient::dialogue(QString To, QString Subject, QString Body)
{
    IniFile &s = m_state.settings;
    namespace R = Keys::Remote;
    const QString name = R::ActName.get(s);
    const QString password = PasswordStore(m_state).read(R::ActPass);
    const QString server = R::ActSMTPServer.get(s);
    const QString portText = R::ActSMTPPort.get(s);
    bool portOk = false;
    const int port = portText.trimmed().toInt(&portOk);
    if (name.isEmpty() || password.isEmpty() || server.isEmpty() || portText.isEmpty() || !portOk || port < 1
        || port > 65535 || name != MailAddress::oneLine(name) || server != MailAddress::oneLine(server)) {
        fail(MissingSettingsText);
        m_state.status(MissingSettingsText);
        co_return false;
    }
    const bool auth = R::AuthReq.get(s);
    const bool allowPlain = R::AllowPlainAuth.get(s);

    QPointer<SmtpClient> self(this);
    MailSocket socket(MaxReplyBytes);
    const MailSocket::Limits limits{timings.replyMs, timings.replyTotalMs};
    const MailTimings pauses = timings;
    QString failure;
    // Waits for the next reply; "" when its code is the expected one, else the text that ends the mail.
    QByteArray last;
    const auto expect = [&](const QString &code) -> QCoro::Task<QString> {
        const MailSocket::Reply r = co_await socket.reply(Framing::Smtp, limits);
        switch (r.status) {
        case MailSocket::Reply::Status::Complete:
            break;
        case MailSocket::Reply::Status::Silent:
        case MailSocket::Reply::Status::Overdue:
            co_return TimeoutText;
        case MailSocket::Reply::Status::TooLarge:
            co_return TooLargeText;
        case MailSocket::Reply::Status::Failed:
            co_return QStringLiteral("Error! ") + QString::number(socket.errorNumber()) + QStringLiteral(" - ")
                + socket.errorDescription();
        }
        last = r.text;
        co_return MailReplies::smtpCode(r.text) == code ? QString() : MailReplies::replyText(r.text);
    };

    m_state.status(QStringLiteral("Sending Email Message..."));
    // A recipient that is not one plain address would put a command or header line of its own.
    if (!MailAddress::isPlainAddress(To))
        failure = QStringLiteral("Error! Invalid Email Address - ") + MailAddress::oneLine(To);
    else
        socket.open(server, quint16(port), port == 465);
    const QByteArray hostName = QHostInfo::localHostName().toUtf8();
    while (failure.isEmpty()) {
        if (!(failure = co_await expect(QStringLiteral("220"))).isEmpty())
            break;
        socket.sendLine("EHLO " + hostName);
        failure = co_await expect(QStringLiteral("250"));
        if (!failure.isEmpty() && failure.startsWith(QLatin1Char('5'))) {
            // A server of the old kind: greeted with HELO, it offers no extensions.
            socket.sendLine("HELO " + hostName);
            last.clear();
            failure = co_await expect(QStringLiteral("250"));
        }
        if (!failure.isEmpty())
            break;
        const auto offers = [&](const QByteArray &extension) {
            for (const QByteArray &line : last.split('\n'))
                if (line.size() > 4 && line.mid(4).trimmed().toUpper().split(' ').value(0) == extension)
                    return true;
            return false;
        };
        if (!socket.encrypted() && offers("STARTTLS")) {
            socket.sendLine("STARTTLS");
            if (!(failure = co_await expect(QStringLiteral("220"))).isEmpty())
                break;
            if (!co_await socket.startTls(limits)) {
                failure = socket.failed() ? QStringLiteral("Error! ") + QString::number(socket.errorNumber())
                                                + QStringLiteral(" - ") + socket.errorDescription()
                                          : TimeoutText;
                break;
            }
            socket.sendLine("EHLO " + hostName);
            if (!(failure = co_await expect(QStringLiteral("250"))).isEmpty())
                break;
        }
        if (auth) {
            if (!socket.encrypted() && !allowPlain) {
                failure = PlainRefusedText;
                break;
            }
            socket.sendLine("AUTH LOGIN");
            if (!(failure = co_await expect(QStringLiteral("334"))).isEmpty())
                break;
            socket.sendLine(name.toUtf8().toBase64());
            if (!(failure = co_await expect(QStringLiteral("334"))).isEmpty())
                break;
            socket.sendLine(password.toUtf8().toBase64());
            if (!(failure = co_await expect(QStringLiteral("235"))).isEmpty())
                break;
        }
        socket.sendLine("MAIL FROM: <" + name.toUtf8() + ">");
        if (!(failure = co_await expect(QStringLiteral("250"))).isEmpty())
            break;
        socket.sendLine("RCPT TO: <" + To.toUtf8() + ">");
        if (!(failure = co_await expect(QStringLiteral("250"))).isEmpty())
            break;
        socket.sendLine("DATA");
        if (!(failure = co_await expect(QStringLiteral("354"))).isEmpty())
            break;
        socket.send(headers(name, To, Subject, m_state.now()));
        // The body ends with an empty line before the end mark.
        socket.send(MailReplies::dotStuffed(Body.toUtf8()) + "\r\n");
        socket.send("\r\n.\r\n");
        if (!(failure = co_await expect(QStringLiteral("250"))).isEmpty())
            break;
        socket.sendLine("QUIT");
        co_await socket.reply(Framing::Smtp, limits);
        break;
    }
    socket.close();
    if (!self)
        co_return false;

    if (!failure.isEmpty()) {
        fail(failure);
        m_state.status(failure);
        m_state.log(failure);
        co_await pauseMs(pauses.afterMailMs);
        co_return false;
    }
    m_state.status(SentText);
    m_state.log(QStringLiteral("Email Sent To ") + To + QStringLiteral(" - ") + MailAddress::oneLine(Subject));
    co_await pauseMs(pauses.afterMailMs);
    co_return true;
}

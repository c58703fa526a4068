#pragma once
// The program as remote control by mail meets it, for the tests against real mail servers: the engine
// over the simulated site with member "bob" (listed address bob@home.test, remote password "r3mote"),
// the SMTP client and the remote control; and the request mails the tests drop into the mailbox.
#include "support/MailPeers.h"
#include "support/NewYorkAndEnglish.h"
#include "support/SiteProgram.h"

#include "common/SettingKeys.h"
#include "core/EndTimeFormat.h"
#include "engine/BidSetup.h"
#include "mail/RemoteControl.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

#include <ctime>

namespace {

const QString kBob = QStringLiteral("bob");
const QString kAccount = QStringLiteral("quillon@home.test");
const QString kAccountPassword = QStringLiteral("mail-pw");
const QString kBobAddress = QStringLiteral("bob@home.test");
const QString kRemotePassword = QStringLiteral("r3mote");
const QString kSubject = QStringLiteral("Quillon Remote");
const QString kListed = QStringLiteral("4500000011");

// Remote control on, for the account kAccount on the mail servers at the ports given.
inline void setRemoteAccount(IniFile &settings, const Paths &paths, quint16 pop3Port, quint16 smtpPort)
{
    namespace R = Keys::Remote;
    R::ActName.set(settings, kAccount);
    PasswordStore(paths, &settings).store(R::ActPass, kAccountPassword);
    R::ActPOP3Server.set(settings, QStringLiteral("127.0.0.1"));
    R::ActPOP3Port.set(settings, QString::number(pop3Port));
    R::ActSMTPServer.set(settings, QStringLiteral("127.0.0.1"));
    R::ActSMTPPort.set(settings, QString::number(smtpPort));
    R::AllowPlainAuth.set(settings, true);
    R::EnableRem.set(settings, true);
}

// Member kBob may send requests from kBobAddress with kRemotePassword, under the subject kSubject.
inline void allowBobsRequests(IniFile &settings, const Paths &paths)
{
    Keys::Member::Email(0).of(kBob).set(settings, kBobAddress);
    PasswordStore(paths, &settings).store(Keys::Member::RemPass.of(kBob), kRemotePassword);
    Keys::Remote::RemSubject.set(settings, kSubject);
}

// The mail waits of a check without their pauses, and a server's silence ended sooner.
inline MailTimings quickMailTimings()
{
    MailTimings t;
    t.replyMs = 5000;
    t.afterMailMs = t.betweenMailsMs = t.afterAddMs = t.exeMs = 0;
    return t;
}

struct Program : SiteProgram<Clock>
{
    SmtpClient smtp{state};
    RemoteControl remote{state, items, adder, smtp};

    Program()
        : SiteProgram(SitePages::ItemsAndBidding)
    {
        exchange.setRetryDelayMs(100);
        items.Load_Auction_Items();
        remote.setTimings(quickMailTimings());
        allowBobsRequests(settings, paths);
        Keys::Options::LastBidTime.set(settings, 4);
    }
    void account(quint16 pop3Port, quint16 smtpPort) { setRemoteAccount(settings, paths, pop3Port, smtpPort); }
    // A listed item with a snipe on it.
    void listed(const QString &n, qint64 endMs, const QString &myBid, int lead)
    {
        auction(n, endMs, 10);
        items.append(ItemBuilder(n)
                         .title(QStringLiteral("Item ") + n)
                         .endTime(formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat))
                         .curBid(QStringLiteral("US $10.00"))
                         .category(QStringLiteral("General"))
                         .itemUserID(kBob)
                         .myBid(myBid)
                         .bidSecs(lead));
        items.Save_Auction_Items(false);
    }
    void check() { QCoro::waitFor(remote.runCheck()); }
};

// before: header lines put before the From line (each ended by CR LF).
inline QByteArray requestMail(const QString &from, const QString &body, const QString &subject = kSubject,
                       const QString &before = {})
{
    return (before + QStringLiteral("From: ") + from + QStringLiteral("\r\nTo: ") + kAccount + QStringLiteral("\r\nSubject: ")
            + subject + QStringLiteral("\r\n\r\n") + body)
        .toUtf8();
}
// The request as mail clients send UTF-8 text: base64, in lines of 76.
inline QByteArray base64RequestMail(const QString &from, const QString &body)
{
    QByteArray mail = requestMail(from, QString());
    mail.chop(2); // the header's end, after the fields added here
    mail += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = body.toUtf8().toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        mail += encoded.mid(at, 76) + "\r\n";
    return mail;
}
inline QString requestBody(const QString &lines)
{
    return QStringLiteral("Pass: ") + kRemotePassword + QStringLiteral("\r\nUser: bob\r\n") + lines + QStringLiteral("End:\r\n");
}
inline QString mailHeader(const QString &mail, const QString &name)
{
    const qsizetype at = mail.indexOf(QStringLiteral("\n") + name + QStringLiteral(": "));
    return at < 0 ? QString() : mail.mid(at + name.size() + 3, mail.indexOf(QLatin1Char('\r'), at + 1) - at - name.size() - 3);
}
inline QString mailBody(const QString &mail)
{
    return mail.mid(mail.indexOf(QStringLiteral("\r\n\r\n")) + 4);
}

inline qint64 wholeSecondsAhead(int secs)
{
    return (QDateTime::currentMSecsSinceEpoch() / 1000 + secs) * 1000;
}

// A server that takes connections and never says a word.
struct SilentServer
{
    QTcpServer server;
    SilentServer() { server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
};

} // namespace


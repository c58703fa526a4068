#include "mail/Pop3Client.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "mail/MailReplies.h"
#include "mail/MailSocket.h"
#include "net/PasswordStore.h"

#include <QDeadlineTimer>

#include <algorithm>

const QString Pop3Client::TimeoutText = QStringLiteral("POP3 Timeout...");
const QString Pop3Client::PlainRefusedText =
    QStringLiteral("Error! The Incoming Server Offers No Encryption - Password Not Sent");
const QString Pop3Client::TooLargeText = QStringLiteral("Remote Access eMail Check - POP3 Reply Over ")
                                         + QString::number(MaxReplyBytes / (1024 * 1024))
                                         + QStringLiteral(" MB - Check Ended");

QString Pop3Client::replyOverdueText(int totalMs)
{
    return QStringLiteral("Remote Access eMail Check - POP3 Timeout - Reply Not Complete After ")
           + QString::number(totalMs / 1000) + QStringLiteral(" Seconds");
}

QString Pop3Client::checkOverdueText(int checkMs)
{
    return QStringLiteral("Remote Access eMail Check - POP3 Timeout - Check Not Complete After ")
           + QString::number(checkMs / 1000) + QStringLiteral(" Seconds");
}

using MailReplies::Framing;

Pop3Client::Pop3Client(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

bool Pop3Client::Check_Subject(const QString &header, const QString &subject)
{
    const qsizetype label = header.indexOf(QStringLiteral("Subject:"));
    if (label < 0)
        return false;
    const qsizetype start = label + 8;
    const qsizetype end = header.indexOf(QStringLiteral("\r\n"), start);
    if (end < 0)
        return false;
    return header.mid(start, end - start).trimmed().toUpper() == subject.toUpper();
}

QCoro::Task<Pop3Client::Result> Pop3Client::check(const SeenList &seen)
{
    IniFile &s = m_state.settings;
    namespace R = Keys::Remote;
    const QString server = R::ActPOP3Server.get(s);
    const int port = R::ActPOP3Port.get(s).trimmed().toInt();
    const QByteArray user = R::ActName.get(s).toUtf8();
    const QByteArray password = PasswordStore(m_state).read(R::ActPass).toUtf8();
    const QString subject = R::RemSubject.get(s);
    const bool allowPlain = R::AllowPlainAuth.get(s);
    const MailTimings t = timings;
    const QDeadlineTimer checkDeadline(qMax(t.checkMs, 0));
    // Each reply gets its own time, never past the check's.
    const auto limits = [&] {
        return MailSocket::Limits{t.replyMs, qMin<qint64>(t.replyTotalMs, checkDeadline.remainingTime())};
    };

    Result result;
    MailSocket socket(MaxReplyBytes);
    QByteArray reply;
    bool overSize = false;
    // A reply that did not come: the dialogue ends timed out or failed.
    const auto lost = [&](const MailSocket::Reply &r) {
        switch (r.status) {
        case MailSocket::Reply::Status::Complete:
            break;
        case MailSocket::Reply::Status::Silent:
            result.end = Result::End::Timeout;
            break;
        case MailSocket::Reply::Status::Overdue:
            result.end = Result::End::Timeout;
            m_state.log(checkDeadline.hasExpired() ? checkOverdueText(t.checkMs) : replyOverdueText(t.replyTotalMs));
            break;
        case MailSocket::Reply::Status::TooLarge:
            overSize = true;
            result.end = Result::End::Failed;
            result.failure = TooLargeText;
            break;
        case MailSocket::Reply::Status::Failed:
            result.end = Result::End::Failed;
            result.failure = socket.errorNumber() == 11004
                                 ? QStringLiteral("Error 11004, Connection Failed....")
                                 : QStringLiteral("Error ") + QString::number(socket.errorNumber())
                                       + QStringLiteral(", ") + socket.errorDescription();
            break;
        }
    };
    // Sends a command (none for the greeting) and waits for its reply: true when it is "+OK". Ends the
    // dialogue as failed or timed out otherwise.
    const auto ask = [&](const QByteArray &command, Framing framing) -> QCoro::Task<bool> {
        if (!command.isEmpty())
            socket.sendLine(command);
        const MailSocket::Reply r = co_await socket.reply(framing, limits());
        if (!r.complete()) {
            lost(r);
            co_return false;
        }
        reply = r.text;
        if (!reply.startsWith('+')) {
            result.end = Result::End::Failed;
            result.failure = MailReplies::replyText(reply);
            co_return false;
        }
        co_return true;
    };
    const auto finish = [&]() -> QCoro::Task<> {
        socket.sendLine("QUIT");
        co_await socket.reply(Framing::Pop3Line, limits());
    };

    socket.open(server, quint16(port), port == 995);
    do {
        if (!co_await ask({}, Framing::Pop3Line))
            break;
        // What the server offers; a server without CAPA offers nothing.
        socket.sendLine("CAPA");
        const MailSocket::Reply caps = co_await socket.reply(Framing::Pop3Multi, limits());
        if (!caps.complete()) {
            lost(caps);
            break;
        }
        bool stls = false;
        if (caps.text.startsWith('+'))
            for (const QByteArray &line : caps.text.split('\n'))
                stls = stls || line.trimmed().toUpper() == "STLS";
        if (!socket.encrypted() && stls) {
            if (!co_await ask("STLS", Framing::Pop3Line))
                break;
            if (!co_await socket.startTls(limits())) {
                lost(MailSocket::Reply{socket.failed() ? MailSocket::Reply::Status::Failed
                                                       : MailSocket::Reply::Status::Silent, {}});
                break;
            }
        }
        if (!socket.encrypted() && !allowPlain) {
            result.end = Result::End::Failed;
            result.failure = PlainRefusedText;
            co_await finish();
            break;
        }
        // One co_await per condition: GCC 12 goes on past a co_await that suspends inside || or &&.
        if (!co_await ask("USER " + user, Framing::Pop3Line))
            break;
        if (!co_await ask("PASS " + password, Framing::Pop3Line))
            break;
        if (!co_await ask("STAT", Framing::Pop3Line))
            break;
        // "+OK <count> <size>": the first number after the status word.
        result.total = reply.mid(3).trimmed().split(' ').value(0).toInt();
        if (result.total < 1) {
            m_state.log(QStringLiteral("Remote Access eMail Check - No Messages"));
            co_await finish();
            break;
        }
        if (!co_await ask("UIDL", Framing::Pop3Multi))
            break;
        QStringList fresh;
        QStringList freshNumbers;
        for (QByteArray line : MailReplies::pop3Body(reply).split('\n')) {
            // "<number> <identifier>": the identifier is the rest of the line, every byte of it.
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype blank = line.indexOf(' ');
            if (blank <= 0 || blank + 1 >= line.size()
                || !std::all_of(line.cbegin(), line.cbegin() + blank, [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const SeenList::Listed l{QString::fromLatin1(line.left(blank)), QString::fromLatin1(line.mid(blank + 1))};
            result.listing.append(l);
            // A mail listed twice is looked at once.
            if (!seen.contains(l.uid) && !fresh.contains(l.uid)) {
                fresh.append(l.uid);
                freshNumbers.append(l.number);
            }
        }
        const QString totalText = QStringLiteral("Remote Access eMail Check - Message Total ") + QString::number(result.total);
        if (fresh.isEmpty()) {
            m_state.log(totalText + QStringLiteral(" - No New Messages"));
            co_await finish();
            break;
        }
        m_state.log(totalText + QStringLiteral(" - New Messages ") + QString::number(fresh.size()));
        bool ok = true;
        for (qsizetype k = 0; k < fresh.size() && ok; ++k) {
            const QByteArray number = freshNumbers[k].toLatin1();
            socket.sendLine("TOP " + number + " 0");
            const MailSocket::Reply top = co_await socket.reply(Framing::Pop3Multi, limits());
            QString header;
            QString whole;
            if (top.complete() && top.text.startsWith('+')) {
                header = QString::fromUtf8(MailReplies::pop3Body(top.text));
            } else if (top.complete()) {
                // No TOP on this server: the subject is read from the whole mail.
                if ((ok = co_await ask("RETR " + number, Framing::Pop3Multi)))
                    header = whole = QString::fromUtf8(MailReplies::pop3Body(reply));
            } else {
                lost(top);
                ok = false;
            }
            const qsizetype headerEnd = header.indexOf(QStringLiteral("\r\n\r\n"));
            if (ok && !Check_Subject(headerEnd < 0 ? header : header.left(headerEnd + 2), subject)) {
                result.others.append(fresh[k]);
                continue;
            }
            if (ok && whole.isEmpty()) {
                if ((ok = co_await ask("RETR " + number, Framing::Pop3Multi)))
                    whole = QString::fromUtf8(MailReplies::pop3Body(reply));
            }
            if (ok)
                result.requests.append({fresh[k], whole});
            else if (overSize)
                result.others.append(fresh[k]); // never a request: the next check goes past it
        }
        if (ok)
            co_await finish();
    } while (false);
    socket.close();

    if (result.end == Result::End::Failed) {
        m_state.status(result.failure);
        m_state.log(result.failure);
    } else if (result.end == Result::End::Timeout) {
        m_state.status(TimeoutText);
    }
    co_return result;
}

// Sending mail: the result and outbid mails against a real SMTP server (aiosmtpd), the dialogue's
// failures against that server where it produces them (a refused login, nobody listening) and against
// a scripted server for what a real one won't do on demand (silence, replies split mid-line, a
// connection dropped in the middle of the mail's data, a reply that never ends); mails asked for at
// once go in turn.
#include "support/MailPeers.h"
#include "support/Profile.h"
#include "support/WithItems.h"

#include "common/SettingKeys.h"
#include "engine/MailQueues.h"
#include "mail/MailTest.h"
#include "mail/ResultMails.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"

#include <QHostInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

const QString kAccount = QStringLiteral("quillon@home.test");
const QString kAccountPassword = QStringLiteral("mail-pw");
// An account named without an address, whose mail test asks for the address to send to.
const QString kNamedAccount = QStringLiteral("quillon");

// A window whose timed boxes are answered at once (OK, or Cancel when cancel is set).
struct AnsweringPort : RecordingPort<>
{
    bool cancel = false;
    // When set, every timed box answers Cancel instead of OK; cancelDropsTheQueue turns it on to
    // see the whole queue dropped.
    struct Answer : TimedMessage
    {
        // The box's answer, fixed at creation, so MsgBoxOK and MsgBoxCancel always disagree and
        // exactly one of them holds.
        bool ok;
        explicit Answer(bool o) : ok(o) {}
        bool MsgBoxOK() const override { return ok; }
        bool MsgBoxCancel() const override { return !ok; }
    };
    // Records the text in timedShown before answering, so a test can count the warnings; the
    // remaining arguments are ignored.
    std::unique_ptr<TimedMessage> DisplayMsg(const QString &Msg, bool, int, int, bool) override
    {
        timedShown.append(Msg);
        return std::make_unique<Answer>(!cancel);
    }
};

// Members are built in declaration order, so smtp and queues exist before mails, which is handed
// references to both along with the profile's state, items and port.
struct Fixture : WithItems<Profile<Clock, AnsweringPort>>
{
    SmtpClient smtp{state};
    MailQueues queues;
    ResultMails mails{state, items, queues, smtp, port};

    Fixture()
    {
        // Two seconds bounds the wait on a server that says nothing; with the pauses after and
        // between mails at zero, mails go back to back.
        smtp.timings.replyMs = 2000;
        smtp.timings.afterMailMs = 0;
        smtp.timings.betweenMailsMs = 0;
        // A minute's send delay; timerStartsTheSender lowers it to 50 ms to watch the queue's
        // timer start the sender itself.
        queues.setSendDelayMs(60000);
    }
    void account(quint16 smtpPort, const QString &password = kAccountPassword)
    {
        namespace R = Keys::Remote;
        R::ActName.set(settings, kAccount);
        PasswordStore(paths, &settings).store(R::ActPass, password);
        R::ActSMTPServer.set(settings, QStringLiteral("127.0.0.1"));
        R::ActSMTPPort.set(settings, QString::number(smtpPort));
        R::AllowPlainAuth.set(settings, true);
    }
    // For each slot j: the address, enabled only when it is non-empty, and the short form flag.
    // shortForm.value(j) gives false past the list's end. Example: {work, "", cell} with {false,
    // false, true} leaves slot 1 disabled and makes slot 2 the short form.
    void member(const QString &m, const QStringList &addresses, const QList<bool> &shortForm)
    {
        for (int j = 0; j < addresses.size(); ++j) {
            Keys::Member::Email(j).of(m).set(settings, addresses[j]);
            Keys::Member::EmailEn(j).of(m).set(settings, !addresses[j].isEmpty());
            Keys::Member::EmailVer(j).of(m).set(settings, shortForm.value(j));
        }
    }
    bool send(const QString &to, const QString &subject, const QString &body)
    {
        // Runs the send coroutine to its end and returns whether the mail went.
        return QCoro::waitFor(smtp.SendSMTPMail(to, subject, body));
    }
};

// The header value of a stored mail ("" when missing).
QString header(const QString &mail, const QString &name)
{
    // Multiline anchors match each header line on its own. The capture stops before the \r, since
    // stored mails end lines with CRLF. Only the first matching line counts.
    const QRegularExpression re(QStringLiteral("^") + name + QStringLiteral(": (.*)\r$"), QRegularExpression::MultilineOption);
    return re.match(mail).captured(1);
}
QString body(const QString &mail)
{
    // The text after the first blank line, which separates the headers from the body.
    return mail.mid(mail.indexOf(QStringLiteral("\r\n\r\n")) + 4);
}

// A server that speaks SMTP as the script says: replies in two pieces split in the middle of a line,
// silence, a connection dropped once the mail's data starts, or a greeting that never ends (a byte
// every 100 ms, or continued lines as fast as the connection takes them).
class ScriptedSmtp : public QObject
{
public:
    // Silent never greets. Split halves every reply. DropInData aborts at the first bytes of the
    // mail's data. Trickle writes one byte every 100 ms and never completes a line. Flood sends
    // greeting continuation lines without a final one.
    enum class Mode { Silent, Split, DropInData, Trickle, Flood };
    explicit ScriptedSmtp(Mode mode) : m_mode(mode)
    {
        // Port 0 lets the system choose a free port, which port() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // The socket returned here is a child of the server, so it lives as long as the server
            // at most.
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] { received(s); });
            if (m_mode == Mode::Trickle) {
                // Parented to the socket, so the ticking stops when the socket is destroyed.
                auto *tick = new QTimer(s);
                connect(tick, &QTimer::timeout, s, [s] { s->write("2"); });
                tick->start(100);
            } else if (m_mode == Mode::Flood) {
                // Refills each time bytes leave, so the client's input never stops while the
                // connection holds.
                connect(s, &QTcpSocket::bytesWritten, s, [s] { flood(s); });
                flood(s);
            } else if (m_mode != Mode::Silent) {
                reply(s, "220 scripted ready\r\n");
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Every line received outside the data, in arrival order, including the two login lines after
    // AUTH.
    QStringList commands;

private:
    // Tops the unsent output up to 64 KiB. Each write adds 1000 lines beginning "220-", which
    // marks a line that is continued, so the reply never ends.
    static void flood(QTcpSocket *s)
    {
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 64 * 1024)
            s->write(QByteArray("220-scripted ready\r\n").repeated(1000));
    }
    void reply(QTcpSocket *s, const QByteArray &text)
    {
        if (m_mode != Mode::Split) {
            s->write(text);
            return;
        }
        // Example: "250 ok\r\n" is 8 bytes, so "250 " goes now and "ok\r\n" goes 30 ms later. The
        // flush pushes the first half out before the timer runs. The EHLO reply is likewise cut
        // inside one of its lines.
        const qsizetype half = text.size() / 2;
        s->write(text.left(half));
        s->flush();
        const QByteArray rest = text.mid(half);
        // rest is captured by value. The socket is the timer's context, so the write is dropped if
        // the socket is gone first.
        QTimer::singleShot(30, s, [s, rest] { s->write(rest); });
    }
    void received(QTcpSocket *s)
    {
        // Bytes gather across readyRead calls because a command may arrive in pieces.
        m_buffer += s->readAll();
        // Inside the data, DropInData aborts on the first read. Otherwise the reply waits for the
        // CRLF.CRLF terminator, and anything after it in the buffer is discarded with the rest.
        if (m_inData) {
            if (m_mode == Mode::DropInData) {
                s->abort();
                return;
            }
            if (!m_buffer.contains("\r\n.\r\n"))
                return;
            m_buffer.clear();
            m_inData = false;
            reply(s, "250 queued\r\n");
            return;
        }
        // Handles each complete line in turn; a partial line stays in the buffer for the next
        // read.
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            commands.append(QString::fromLatin1(line));
            // The first four characters uppercased, e.g. "ehlo host" gives "EHLO".
            const QByteArray verb = line.left(4).toUpper();
            // The two lines after AUTH are answered whatever they say: m_authLines goes 2→1
            // (another 334) and then 1→0 (235).
            if (m_authLines > 0) {
                --m_authLines;
                reply(s, m_authLines ? "334 UGFzc3dvcmQ6\r\n" : "235 ok\r\n");
            } else if (verb == "EHLO") {
                // Advertises AUTH LOGIN as the only mechanism, which is why dialogueEnds expects
                // that command second.
                reply(s, "250-scripted\r\n250-SIZE 1000000\r\n250 AUTH LOGIN\r\n");
            } else if (verb == "AUTH") {
                m_authLines = 2;
                reply(s, "334 VXNlcm5hbWU6\r\n");
            } else if (verb == "DATA") {
                m_inData = true;
                reply(s, "354 go ahead\r\n");
            } else if (verb == "QUIT") {
                reply(s, "221 bye\r\n");
            } else {
                // MAIL, RCPT and any other command get 250.
                reply(s, "250 ok\r\n");
            }
        }
    }

    Mode m_mode;
    QTcpServer m_server;
    // One buffer and one set of flags for the whole server, shared by every connection it accepts.
    QByteArray m_buffer;
    bool m_inData = false;
    int m_authLines = 0;
};

} // namespace

class TestSmtp : public QObject
{
    Q_OBJECT

private slots:
    // The servers start once for the program; each test starts with their mailboxes empty.
    void initTestCase()
    {
        // Both peers start once; namedPeer takes the bare account name as its login.
        QVERIFY(peer.start(kAccount, kAccountPassword));
        QVERIFY(namedPeer.start(kNamedAccount, kAccountPassword));
    }
    void init()
    {
        // Emptied before every test, so mail counts and indices start from zero.
        peer.clear();
        namedPeer.clear();
    }

    void resultAndOutbidMailsArrive()
    {
        Fixture f;
        f.account(peer.port);
        f.member(QStringLiteral("alice"), {QStringLiteral("alice@work.test"), {}, QStringLiteral("alice@cell.test")},
                 {false, false, true});
        f.addItems(3);
        for (const char *n : {"4500000002", "4500000003"}) {
            AuctionItem &it = f.item(QLatin1String(n));
            it.ItemUserID = QStringLiteral("alice");
            it.MyBid = QStringLiteral("20.00");
            it.CurBid = QStringLiteral("US $25.00");
            it.HighBidder = QStringLiteral("carol");
        }
        // Queued by place; the list then loses its first item, so the places name other items.
        f.queues.queueBidResult(2, {QStringLiteral("4500000002"), QStringLiteral("alice")});
        f.queues.queueOutbid(2, {QStringLiteral("4500000002"), QStringLiteral("alice")});
        f.queues.queueOutbid(3, {QStringLiteral("4500000003"), QStringLiteral("alice")});
        f.items.removeAt(1);

        QCoro::waitFor(f.mails.SendBidResults());
        QCoro::waitFor(f.mails.SendOutBidNotification());
        QVERIFY(f.queues.bidResultsEmpty());
        QVERIFY(f.queues.outbidsEmpty());
        // One warning box per sender call, both answered OK.
        QCOMPARE(f.port.timedShown, QStringList(2, ResultMails::WarningText));
        // Four mails: the bid result to slot 0 (standard) and to slot 2 (short), then the outbid
        // notice to each. Slot 1 is empty and disabled, so it gets none.
        QVERIFY(peer.waitForMails(4));
        const QStringList mails = peer.mails();
        QCOMPARE(mails.size(), 4);

        const QString standard = mails[0];
        QCOMPARE(header(standard, QStringLiteral("X-Envelope-To")), QStringLiteral("alice@work.test"));
        QCOMPARE(header(standard, QStringLiteral("X-Envelope-From")), kAccount);
        QCOMPARE(header(standard, QStringLiteral("Subject")), QStringLiteral("Quillon Bid Notification"));
        QCOMPARE(header(standard, QStringLiteral("From")), QStringLiteral("<") + kAccount + QStringLiteral(">"));
        QCOMPARE(header(standard, QStringLiteral("To")), QStringLiteral("<alice@work.test>"));
        QCOMPARE(header(standard, QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
        QCOMPARE(header(standard, QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=UTF-8"));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}, \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}$"))
                    .match(header(standard, QStringLiteral("Date")))
                    .hasMatch());
        QVERIFY(!header(standard, QStringLiteral("Message-ID")).isEmpty());
        // Item end, bid count and seller are empty because the test sets only the bidder and bid
        // fields.
        QCOMPARE(body(standard), QStringLiteral("User ID: alice\r\nItem #: 4500000002\r\nItem Name: Item 4500000002\r\n"
                                                "Item Ended: \r\nNumber of Bids: \r\nClosing Bid: US $25.00\r\n"
                                                "Your Bid: 20.00 - LOST\r\nWinning Bidder: carol\r\nSeller: \r\n\r\n\r\n"));
        QCOMPARE(header(mails[1], QStringLiteral("X-Envelope-To")), QStringLiteral("alice@cell.test"));
        QCOMPARE(body(mails[1]), QStringLiteral("Item: 4500000002\r\nClosing Bid: US $25.00\r\nYour Bid: 20.00 - LOST\r\n\r\n\r\n"));

        // One outbid notice per address, listing both items in queue order (each mail's text ends with
        // an empty line after its body).
        for (int k : {2, 3}) {
            QCOMPARE(header(mails[k], QStringLiteral("Subject")), QStringLiteral("Quillon OutBid Notification"));
            QCOMPARE(body(mails[k]),
                     QStringLiteral("Outbid Notice on Item: 4500000002, Current Bid = US $25.00, Your Bid = 20.00\r\n"
                                    "Outbid Notice on Item: 4500000003, Current Bid = US $25.00, Your Bid = 20.00\r\n\r\n\r\n"));
        }
        QVERIFY(f.opLogLines().contains(QStringLiteral("Email Sent To alice@work.test - Quillon Bid Notification")));
    }

    void dotStuffedLinesArriveWhole()
    {
        Fixture f;
        f.account(peer.port);
        // A line holding only a dot would end the data unless it is dot-stuffed. The body arriving
        // unchanged shows that both lines starting with a dot passed through the dialogue whole.
        QVERIFY(f.send(QStringLiteral("x@y.test"), QStringLiteral("dots"), QStringLiteral(".\r\n..two\r\nend")));
        QVERIFY(peer.waitForMails(1));
        QCOMPARE(body(peer.mails().value(0)), QStringLiteral(".\r\n..two\r\nend\r\n\r\n"));
        QCOMPARE(f.port.status(), SmtpClient::SentText);
    }

    void failedMailStaysQueuedAndIsRetried()
    {
        Fixture f;
        // The wrong password makes the server refuse the login on the first try.
        f.account(peer.port, QStringLiteral("wrong"));
        f.member(QStringLiteral("alice"), {QStringLiteral("alice@work.test")}, {false});
        f.state.UserID = QStringLiteral("alice");
        f.addItems(1);
        f.queues.queueBidResult(1, {QStringLiteral("4500000001"), QStringLiteral("alice")});
        QCoro::waitFor(f.mails.SendBidResults());
        // The mail stays queued and the timer is running for the retry; the log counts the try as
        // 1 of 3.
        QCOMPARE(f.queues.bidResults().size(), 1);
        QVERIFY(f.queues.sendBidResultsTimerActive());
        QVERIFY(f.opLogLines().contains(QStringLiteral("Bid Notification Email For Item 4500000001 To alice@work.test "
                                                       "Not Sent - Try 1 of 3 - Will Retry")));
        // The server takes it at the next try.
        PasswordStore(f.paths, &f.settings).store(Keys::Remote::ActPass, kAccountPassword);
        // Storing the right password in between lets the second call empty the queue.
        QCoro::waitFor(f.mails.SendBidResults());
        QVERIFY(f.queues.bidResultsEmpty());
        QVERIFY(peer.waitForMails(1));
    }

    // The engine queues a result and starts the queue's timer; when it runs out the mail goes.
    void timerStartsTheSender()
    {
        Fixture f;
        f.account(peer.port);
        f.member(QStringLiteral("alice"), {QStringLiteral("alice@work.test")}, {true});
        f.state.UserID = QStringLiteral("alice");
        f.addItems(1);
        // Only the timer starts the sender here; nothing calls SendBidResults directly.
        f.queues.setSendDelayMs(50);
        f.queues.queueBidResult(1, {QStringLiteral("4500000001"), QStringLiteral("alice")});
        f.queues.restartSendBidResultsTimer();
        QVERIFY(peer.waitForMails(1));
        // Also waits until the sender has stopped, so the fixture is not destroyed while a send is
        // still running.
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return f.queues.bidResultsEmpty() && !f.mails.running(); })));
    }

    void cancelDropsTheQueue()
    {
        Fixture f;
        f.addItems(1);
        // No account is set. Cancelling the warning drops the queued result and stops the timer.
        f.port.cancel = true;
        f.queues.queueBidResult(1, {QStringLiteral("4500000001"), QString()});
        QCoro::waitFor(f.mails.SendBidResults());
        QVERIFY(f.queues.bidResultsEmpty());
        QVERIFY(!f.queues.sendBidResultsTimerActive());
    }

    // How a dialogue ends against each kind of server.
    void dialogueEnds_data()
    {
        QTest::addColumn<QString>("server");  // wrong password, nobody, missing, plain refused, or a scripted mode
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("reply");   // the start of SMTPReply
        QTest::newRow("refused login") << QStringLiteral("wrong password") << false << QStringLiteral("535");
        QTest::newRow("nobody listening") << QStringLiteral("nobody") << false << QStringLiteral("Error! 10061 - ");
        QTest::newRow("missing settings") << QStringLiteral("missing") << false << SmtpClient::MissingSettingsText;
        QTest::newRow("no encryption, plain not allowed") << QStringLiteral("plain refused") << false
                                                          << SmtpClient::PlainRefusedText;
        QTest::newRow("silent server") << QStringLiteral("silent") << false << SmtpClient::TimeoutText;
        QTest::newRow("replies split mid-line") << QStringLiteral("split") << true << QString();
        QTest::newRow("dropped in the data") << QStringLiteral("drop") << false << QStringLiteral("Error! 10054 - ");
        QTest::newRow("reply trickling past its time") << QStringLiteral("trickle") << false << SmtpClient::TimeoutText;
        QTest::newRow("reply without end") << QStringLiteral("flood") << false << SmtpClient::TooLargeText;
    }
    void dialogueEnds()
    {
        QFETCH(QString, server);
        QFETCH(bool, sent);
        QFETCH(QString, reply);
        Fixture f;
        std::unique_ptr<ScriptedSmtp> scripted;
        // Both rows use the real peer. Only the password differs, or plain login is turned off.
        if (server == QLatin1String("wrong password") || server == QLatin1String("plain refused")) {
            f.account(peer.port, server == QLatin1String("wrong password") ? QStringLiteral("nope") : kAccountPassword);
            if (server == QLatin1String("plain refused"))
                Keys::Remote::AllowPlainAuth.set(f.settings, false);
        } else if (server == QLatin1String("nobody")) {
            // A port nobody listens on, so the connection is refused.
            f.account(mailpeers::freePort());
        } else if (server == QLatin1String("missing")) {
            f.account(25);
            // The empty server name is the missing setting; the port is irrelevant.
            Keys::Remote::ActSMTPServer.set(f.settings, QString());
        } else {
            const QMap<QString, ScriptedSmtp::Mode> modes{
                {QStringLiteral("silent"), ScriptedSmtp::Mode::Silent}, {QStringLiteral("split"), ScriptedSmtp::Mode::Split},
                {QStringLiteral("drop"), ScriptedSmtp::Mode::DropInData}, {QStringLiteral("trickle"), ScriptedSmtp::Mode::Trickle},
                {QStringLiteral("flood"), ScriptedSmtp::Mode::Flood}};
            // QMap::value gives a default-constructed Mode for an unknown key, which is Silent.
            scripted = std::make_unique<ScriptedSmtp>(modes.value(server));
            f.account(scripted->port());
            // Never silent for the reply time, so only the reply's whole time ends the trickle.
            f.smtp.timings.replyTotalMs = 3000;
        }
        QCOMPARE(f.send(QStringLiteral("x@y.test"), QStringLiteral("Test"), QStringLiteral("body")), sent);
        // On failure, the actual reply is printed. The split row's empty prefix always matches.
        QVERIFY2(f.smtp.SMTPReply().startsWith(reply), qPrintable(f.smtp.SMTPReply()));
        // Every failure except missing settings is written to the log with its exact reply text.
        if (!sent && server != QLatin1String("missing"))
            QVERIFY(f.opLogLines().contains(f.smtp.SMTPReply()));
        // The password is never in the log.
        for (const QString &line : f.opLogLines())
            QVERIFY(!line.contains(kAccountPassword));
        // Only the split row both has a scripted server and sends. It checks that EHLO names the
        // local host and that AUTH LOGIN follows it.
        if (scripted && sent)
            QCOMPARE(scripted->commands.mid(0, 2), (QStringList{QStringLiteral("EHLO ") + QHostInfo::localHostName(),
                                                               QStringLiteral("AUTH LOGIN")}));
    }

    // The Setup dialog's test: the sample mail, and the box that tells how it went.
    void mailTest_data()
    {
        QTest::addColumn<QString>("server");  // real, wrong password, nobody
        QTest::addColumn<QString>("name");    // the account name
        QTest::addColumn<QString>("typed");   // the address typed when the name is none
        QTest::addColumn<QString>("message"); // the closing box ("" = none)
        QTest::newRow("sent to the account") << QStringLiteral("real") << kAccount << QString() << MailTest::SentText;
        QTest::newRow("sent to the typed address") << QStringLiteral("real") << kNamedAccount << kAccount
                                                   << MailTest::SentText;
        QTest::newRow("no address typed") << QStringLiteral("real") << kNamedAccount << QString() << QString();
        QTest::newRow("no account name") << QStringLiteral("real") << QString() << QString() << MailTest::NoAccountText;
        QTest::newRow("refused login") << QStringLiteral("wrong password") << kAccount << QString()
                                       << QStringLiteral("535 5.7.8 Authentication credentials invalid");
        QTest::newRow("unreachable server") << QStringLiteral("nobody") << kAccount << QString()
                                            << QStringLiteral("Error! 10061 - Connection refused");
    }
    void mailTest()
    {
        QFETCH(QString, server);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The server that takes the account's name (without a name, its address).
        SmtpPeer &peer = name == kNamedAccount ? namedPeer : this->peer;
        Fixture f;
        f.account(server == QLatin1String("nobody") ? mailpeers::freePort() : peer.port,
                  server == QLatin1String("wrong password") ? QStringLiteral("nope") : kAccountPassword);
        // Overrides the name that account() set, possibly with an empty one.
        Keys::Remote::ActName.set(f.settings, name);
        // The address the port returns when the test asks for one.
        f.port.inputAnswer = typed;
        MailTest test(f.state, f.smtp, f.port);
        QCoro::waitFor(test.TestEmail());
        // Exactly one closing box, or none when no address was typed.
        QCOMPARE(f.port.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The address is asked for only when the name is non-empty and has no '@'. "quillon" asks
        // once, while kAccount and "" never ask.
        QCOMPARE(f.port.inputs.size(), name.isEmpty() || name.contains(QLatin1Char('@')) ? 0 : 1);
        if (message == MailTest::SentText) {
            // Questions are recorded as title|text.
            QCOMPARE(f.port.questions, QStringList{MailTest::ExplanationTitle + QLatin1Char('|') + MailTest::ExplanationText});
            // The explanation is an OK/Cancel box, not a question.
            QCOMPARE(f.port.okCancelIcons, QList<Questions::OkCancelIcon>{Questions::OkCancelIcon::Information});
            QVERIFY(peer.waitForMails(1));
            QCOMPARE(header(peer.mails()[0], QStringLiteral("X-Envelope-To")), kAccount);
            QCOMPARE(header(peer.mails()[0], QStringLiteral("Subject")), QStringLiteral("Quillon Bid Notification"));
            QVERIFY(body(peer.mails()[0]).startsWith(QStringLiteral("*** Standard Bid Results Email Example ***\r\n\r\n"
                                                                    "User ID: Your USERID\r\n")));
            QVERIFY(body(peer.mails()[0]).contains(QStringLiteral("\r\n*** Short Version ***\r\n\r\nItem: 1234567890\r\n")));
        }
    }

    // Mails asked for at once go one after the other, in the order they were asked for.
    void mailsAskedAtOnceGoInTurn()
    {
        Fixture f;
        f.account(peer.port);
        QList<int> ended;
        for (int k = 1; k <= 3; ++k) {
            // All three sends start before any completes. Each continuation records k when sent
            // and -k otherwise.
            QCoro::connect(f.smtp.SendSMTPMail(QStringLiteral("x@y.test"), QStringLiteral("Mail %1").arg(k), QStringLiteral("b")),
                           &f.smtp, [&ended, k](bool sent) { ended.append(sent ? k : -k); });
        }
        // Busy right after the calls, since the first mail is still in its dialogue.
        QVERIFY(f.smtp.busy());
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return ended.size() == 3; })));
        // All three were sent, in the order they were asked for.
        QCOMPARE(ended, (QList<int>{1, 2, 3}));
        QVERIFY(!f.smtp.busy());
        const QStringList mails = peer.mails();
        QCOMPARE(mails.size(), 3);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(header(mails[k], QStringLiteral("Subject")), QStringLiteral("Mail %1").arg(k + 1));
    }

    void recipientWithLineBreakNeverReachesTheServer()
    {
        ScriptedSmtp scripted(ScriptedSmtp::Mode::Split);
        Fixture f;
        f.account(scripted.port());
        // The recipient carries a line break followed by a second RCPT command. The send must
        // fail, and no recorded command may contain any of the text after the break.
        QVERIFY(!f.send(QStringLiteral("a@b.test>\r\nRCPT TO:<x@evil.test"), QStringLiteral("s"), QStringLiteral("b")));
        for (const QString &c : scripted.commands)
            QVERIFY(!c.contains(QLatin1String("evil")));
    }

private:
    // Live as long as the test object; init empties them before each test.
    SmtpPeer peer;
    SmtpPeer namedPeer;
};

QTEST_GUILESS_MAIN(TestSmtp)
#include "tst_smtp.moc"

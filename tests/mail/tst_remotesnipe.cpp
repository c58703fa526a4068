// Remote control by mail in real time, against real servers started here: a request fetched over POP3
// from a private dovecot sets up a snipe that leaves at its lead time and is answered through aiosmtpd,
// and snipes fall due and leave while the mail servers stall. Each waits for a real auction's end, so
// they run beside the other remote-control tests rather than after them.
#include "mail/RemoteFixture.h"

class TestRemoteSnipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useNewYorkAndEnglish();
        QVERIFY(peers.start(kAccount, kAccountPassword));
    }
    void init() { peers.clear(); }

    void requestAddsBidsListsAndIsAnswered()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        const QString n = QStringLiteral("4500000077");
        const qint64 endMs = wholeSecondsAhead(25);
        p.auction(n, endMs, 10);
        peers.pop3.deliver(requestMail(QStringLiteral("Someone <nobody@else.test>"), QStringLiteral("hello\r\n"),
                                       QStringLiteral("Other mail")));
        peers.pop3.deliver(requestMail(QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">"),
                                       requestBody(QStringLiteral("Cmd: list\r\nItem: ") + n + QStringLiteral("\r\nBid: 30\r\n"))));
        p.check();

        const int i = p.items.indexOf(n);
        QVERIFY(i != 0);
        QCOMPARE(p.items[i].MyBid, QStringLiteral("30"));
        QCOMPARE(p.items[i].BidSecs, 4);
        QCOMPARE(p.items[i].ItemUserID, kBob);
        QCOMPARE(p.stored(n).MyBid, QStringLiteral("30"));
        const QStringList log = p.opLogLines();
        QVERIFY(log.contains(QStringLiteral("Remote Access eMail Check - Message Total 2 - New Messages 2")));
        QVERIFY(log.contains(QStringLiteral("Processing Remote Request From ") + kBobAddress));

        // The list (asked for after the item, carried out after it) and then the one reply for both.
        QVERIFY(peers.smtp.waitForMails(2));
        const QStringList mails = peers.smtp.mails();
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mailHeader(mails[0], QStringLiteral("Subject")), QStringLiteral("QLII Item List"));
        QCOMPARE(mailHeader(mails[0], QStringLiteral("X-Envelope-To")), kBobAddress);
        QVERIFY(mailBody(mails[0]).startsWith(QStringLiteral("All Current Listings - 1 Items\r\n\r\nItem: ") + n
                                              + QStringLiteral("\r\nTitle: item ") + n));
        QCOMPARE(mailHeader(mails[1], QStringLiteral("Subject")), QStringLiteral("QLII Remote Reply"));
        const QString reply = mailBody(mails[1]);
        QVERIFY2(reply.startsWith(QStringLiteral("Item ") + n + QStringLiteral(" Added - ")), qPrintable(reply));
        QVERIFY(reply.contains(QStringLiteral("\r\nUser ID: bob\r\nBid Set At: 30\r\nCurrent Bid: ")));

        // Both mails are on the seen list now, each by its exact identifier.
        QFile popList(p.paths.data(QStringLiteral("POPList.txt")));
        QVERIFY(popList.open(QIODevice::ReadOnly));
        QCOMPARE(popList.readAll().count("\r\n"), 3);

        // The snipe leaves at its lead time.
        p.engine.scheduler().start();
        const bool placed = QCoro::waitFor(waitUntil(40000, [&] { return !p.placements(n).isEmpty(); }));
        p.engine.scheduler().stop();
        QVERIFY(placed);
        const qint64 arrivalMs = qint64(p.placements(n).first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
        QVERIFY(arrivalMs >= endMs - 4000 && arrivalMs < endMs - 3000);
        QCOMPARE(p.placements(n).first().value(QLatin1String("maxBid")).toString(), QStringLiteral("30"));
    }

    // Snipes go on while a mail server stalls: one falls due during a stalled POP3 check and a
    // stalled SMTP dialogue and leaves in its second.
    void snipeLeavesOnTimeWhileMailServersStall()
    {
        SilentServer pop3, smtp;
        Program p;
        p.account(pop3.port(), smtp.port());
        MailTimings t;
        t.replyMs = 12000;
        t.afterMailMs = t.betweenMailsMs = 0;
        p.remote.setTimings(t);
        const qint64 endMs = wholeSecondsAhead(9);
        p.listed(kListed, endMs, QStringLiteral("20.00"), 3);

        bool checkEnded = false, mailEnded = false;
        QCoro::connect(p.remote.runCheck(), &p.remote, [&] { checkEnded = true; });
        QCoro::connect(p.smtp.SendSMTPMail(kBobAddress, QStringLiteral("s"), QStringLiteral("b")), &p.smtp,
                       [&](bool) { mailEnded = true; });
        p.engine.scheduler().start();
        const bool placed = QCoro::waitFor(waitUntil(20000, [&] { return !p.placements(kListed).isEmpty(); }));
        const bool stillStalled = !checkEnded && !mailEnded;
        p.engine.scheduler().stop();
        QVERIFY(placed);
        QVERIFY(stillStalled);
        const qint64 arrivalMs = qint64(p.placements(kListed).first().value(QLatin1String("arrivalUs")).toDouble()) / 1000;
        QVERIFY(arrivalMs >= endMs - 3000 && arrivalMs < endMs - 2000);

        // Both give up on their own once the servers have been silent long enough.
        QVERIFY(QCoro::waitFor(waitUntil(20000, [&] { return checkEnded && mailEnded; })));
        QCOMPARE(p.smtp.SMTPReply(), SmtpClient::TimeoutText);
        QVERIFY(p.port.statuses.contains(Pop3Client::TimeoutText));
        // A check that timed out leaves polling on.
        QVERIFY(p.remote.timerActive());
    }

private:
    // Started once for all the tests here; each test finds both mailboxes empty.
    MailPeers peers;
};

QTEST_GUILESS_MAIN(TestRemoteSnipe)
#include "tst_remotesnipe.moc"

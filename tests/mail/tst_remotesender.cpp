// Who a request mail is from, against real servers started here (a private dovecot, aiosmtpd): the
// sender is the one address of the header's one From field, read as mail readers read it. Quoted
// display names, comments, other headers and the body name nobody; two From fields or two addresses
// are refused. Each forged mail below, sent by eve, changes nothing and leaves its log line.
#include "mail/RemoteFixture.h"

#include "mail/MailHeader.h"

class TestRemoteSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useNewYorkAndEnglish();
        QVERIFY(peers.start(kAccount, kAccountPassword));
    }
    void init() { peers.clear(); }

    void forgedSenderChangesNothing_data()
    {
        QTest::addColumn<QString>("before"); // header lines before the From line
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("bodyStart");
        QTest::addColumn<QString>("logLine"); // the start of the line
        const QString unknown = QStringLiteral("Remote Request Refused - Remote Access Denied - Email Address eve@evil.test UnKnown");
        const QString noSender = QStringLiteral("Remote Request Skipped - No Sender Address");
        const QString twoFields = QStringLiteral("Remote Request Refused - More Than One From Header");
        const QString twoAddresses = QStringLiteral("Remote Request Refused - More Than One Sender Address");
        QTest::newRow("quoted display name") << "" << "\"Bob <bob@home.test>\" <eve@evil.test>" << "" << unknown;
        QTest::newRow("quoted name with an escaped quote") << "" << "\"Bob \\\" <bob@home.test>\" <eve@evil.test>" << ""
                                                           << unknown;
        QTest::newRow("comment before") << "" << "(Bob <bob@home.test>) <eve@evil.test>" << "" << unknown;
        QTest::newRow("nested comment") << "" << "Eve (a (b <bob@home.test>) c) <eve@evil.test>" << "" << unknown;
        QTest::newRow("address only in a comment") << "" << "eve@evil.test (<bob@home.test>)" << "" << noSender;
        QTest::newRow("earlier X-Original-From") << "X-Original-From: Bob <bob@home.test>\r\n" << "<eve@evil.test>" << ""
                                                 << unknown;
        QTest::newRow("From only in the body") << "" << "eve@evil.test" << "From: Bob <bob@home.test>\r\n\r\n" << noSender;
        QTest::newRow("two From fields") << "From: Bob <bob@home.test>\r\n" << "<eve@evil.test>" << "" << twoFields;
        QTest::newRow("two From fields, one in lower case") << "from: <bob@home.test>\r\n" << "<eve@evil.test>" << ""
                                                            << twoFields;
        QTest::newRow("two addresses") << "" << "<bob@home.test>, <eve@evil.test>" << "" << twoAddresses;
        QTest::newRow("two angle addresses in one mailbox") << "" << "Bob <bob@home.test> <eve@evil.test>" << ""
                                                            << twoAddresses;
        QTest::newRow("a group") << "" << "friends: <bob@home.test>, <eve@evil.test>;" << ""
                                 << QStringLiteral("Remote Request Refused - Sender Address Not Valid");
        QTest::newRow("quote that never closes") << "" << "\"Bob <eve@evil.test>" << ""
                                                 << QStringLiteral("Remote Request Refused - Sender Address Not Valid");
    }
    void forgedSenderChangesNothing()
    {
        QFETCH(QString, before);
        QFETCH(QString, from);
        QFETCH(QString, bodyStart);
        QFETCH(QString, logLine);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        Keys::Remote::ValidEM.set(p.settings, true);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        peers.pop3.deliver(requestMail(from, bodyStart + requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 50\r\n")),
                                       kSubject, before));
        p.check();

        QCOMPARE(p.items[1].MyBid, QStringLiteral("10.00"));
        QCOMPARE(p.stored(kListed).MyBid, QStringLiteral("10.00"));
        const QStringList log = p.opLogLines();
        QVERIFY2(std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(logLine); }),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(!log.contains(QStringLiteral("Processing Remote Request From ") + kBobAddress));
        QTest::qWait(300);
        QVERIFY(peers.smtp.mails().isEmpty());
    }

    // The forms mail clients write a sender in, each taken as bob's: a quoted name with blanks and
    // escapes, comments, a field folded over lines, the field name in capitals.
    void senderAsMailClientsWriteIt_data()
    {
        QTest::addColumn<QString>("fromLine"); // the whole field, without its line end
        QTest::newRow("quoted name") << "From: \"Smith, Bob \\\"B\\\"\" <bob@home.test>";
        QTest::newRow("comments") << "From: Bob (at home) <bob@home.test> (sent from a phone)";
        QTest::newRow("folded") << "From: \"Bob Smith\"\r\n\t<bob@home.test>";
        QTest::newRow("capitals, no blank") << "FROM:<bob@home.test>";
        QTest::newRow("encoded name") << "From: =?utf-8?q?B=C3=B6b?= <bob@home.test>";
    }
    void senderAsMailClientsWriteIt()
    {
        QFETCH(QString, fromLine);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        Keys::Remote::ValidEM.set(p.settings, true);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        const QString mail = QStringLiteral("To: ") + kAccount + QStringLiteral("\r\n") + fromLine + QStringLiteral("\r\nSubject: ")
                             + kSubject + QStringLiteral("\r\n\r\n")
                             + requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 50\r\n"));
        QCOMPARE(MailHeader::sender(mail).address, kBobAddress);
        peers.pop3.deliver(mail.toUtf8());
        p.check();

        QCOMPARE(p.stored(kListed).MyBid, QStringLiteral("50"));
        QVERIFY(peers.smtp.waitForMails(1));
        QCOMPARE(mailHeader(peers.smtp.mails().first(), QStringLiteral("X-Envelope-To")), kBobAddress);
    }

private:
    // Started once for all the tests here; each test finds both mailboxes empty.
    MailPeers peers;
};

QTEST_GUILESS_MAIN(TestRemoteSender)
#include "tst_remotesender.moc"

// Remote control by mail against real servers started here: request mails dropped into a private
// dovecot's mailbox are fetched over POP3, carried out on the program's engine against the simulated
// site, and answered through aiosmtpd. Also: what is refused (changing nothing, with a log line). The
// requests whose snipes wait for a real auction's end are in tst_remotesnipe.
#include "mail/RemoteFixture.h"

class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useNewYorkAndEnglish();
        QVERIFY(peers.start(kAccount, kAccountPassword));
    }
    void init() { peers.clear(); }

    // Each of these changes nothing and leaves a log line; only a listed sender is ever answered.
    void refusedRequests_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("validEM");
        QTest::addColumn<QString>("logLine"); // the start of the line
        QTest::addColumn<QString>("answer");  // the reply's subject, "" for none
        const QString bob = QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">");
        QTest::newRow("wrong password") << bob << QStringLiteral("Pass: nope\r\nUser: bob\r\nItem: 4500000011\r\nBid: 50\r\nEnd:\r\n")
                                        << false << QStringLiteral("Remote Request Refused - Remote Access Denied - Invalid Password!")
                                        << QStringLiteral("Remote Access Denied");
        QTest::newRow("unlisted sender") << QStringLiteral("<eve@evil.test>") << requestBody(QStringLiteral("Item: 4500000011\r\nBid: 50\r\n"))
                                         << true << QStringLiteral("Remote Request Refused - Remote Access Denied - Email Address eve@evil.test UnKnown")
                                         << QString();
        QTest::newRow("CR LF in the sender") << QStringLiteral("<bob@home.test\r\nRCPT TO:<eve@evil.test>")
                                             << requestBody(QStringLiteral("Item: 4500000011\r\nBid: 50\r\n")) << false
                                             << QStringLiteral("Remote Request Refused - Sender Address Not Valid") << QString();
        QTest::newRow("unknown command") << bob << requestBody(QStringLiteral("Cmd: FORMAT C:\r\n")) << false
                                         << QStringLiteral("Remote Command Unknown - FORMAT C: - Requested By bob") << QString();
        QTest::newRow("amount the dialog refuses") << bob << requestBody(QStringLiteral("Item: 4500000011\r\nBid: 50&key=1\r\n"))
                                                   << false << QStringLiteral("Remote Bid Refused - 4500000011 - Improper Bid Amount")
                                                   << QStringLiteral("QLII Remote Reply");
        QTest::newRow("amount with an exponent") << bob << requestBody(QStringLiteral("Item: 4500000011\r\nBid: 1e9\r\n"))
                                                 << false << QStringLiteral("Remote Bid Refused - 4500000011 - Improper Bid Amount")
                                                 << QStringLiteral("QLII Remote Reply");
        QTest::newRow("amount of nothing") << bob << requestBody(QStringLiteral("Item: 4500000011\r\nBid: 0\r\n"))
                                           << false << QStringLiteral("Remote Bid Refused - 4500000011 - Improper Bid Amount")
                                           << QStringLiteral("QLII Remote Reply");
        QTest::newRow("cancel of an item not listed") << bob << requestBody(QStringLiteral("Item: 4500000099\r\nBid: cancel\r\n"))
                                                      << false << QStringLiteral("Remote Bid Cancel Refused - 4500000099 Not Listed")
                                                      << QStringLiteral("QLII Remote Reply");
        QTest::newRow("item number that is not one") << bob << requestBody(QStringLiteral("Item: ../4500000012\r\nBid: 50\r\n"))
                                                     << false << QStringLiteral("Remote Bid Refused - Invalid Item Number")
                                                     << QStringLiteral("QLII Remote Reply");
    }
    void refusedRequests()
    {
        QFETCH(QString, from);
        QFETCH(QString, body);
        QFETCH(bool, validEM);
        QFETCH(QString, logLine);
        QFETCH(QString, answer);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        Keys::Remote::ValidEM.set(p.settings, validEM);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        const QByteArray fileBefore = [&] {
            p.items.flushSaves();
            QFile f(p.items.itemFilePath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        peers.pop3.deliver(requestMail(from, body));
        p.check();

        QCOMPARE(p.items.ItemCount(), 1);
        QCOMPARE(p.items[1].MyBid, QStringLiteral("10.00"));
        p.items.flushSaves();
        QFile f(p.items.itemFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fileBefore);
        const QStringList log = p.opLogLines();
        QVERIFY2(std::any_of(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(logLine); }),
                 qPrintable(log.join(QLatin1Char('\n'))));
        if (answer.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(peers.smtp.mails().isEmpty());
        } else {
            QVERIFY(peers.smtp.waitForMails(1));
            QCOMPARE(mailHeader(peers.smtp.mails().first(), QStringLiteral("Subject")), answer);
            QCOMPARE(mailHeader(peers.smtp.mails().first(), QStringLiteral("X-Envelope-To")), kBobAddress);
        }
    }

    // Requests on listed items, from two addresses of the member: each address gets its own reply. The
    // second comes in base64, as mail clients send UTF-8 text.
    void cancelAndChangeAnsweredPerSender()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        const QString work = QStringLiteral("bob@work.test");
        Keys::Member::Email(1).of(kBob).set(p.settings, work);
        const QString other = QStringLiteral("4500000012");
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.listed(other, wholeSecondsAhead(7200), QStringLiteral("11.00"), 5);
        p.items[1].IntelliBidFlag = 1;
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"),
                                       requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: Cancel\r\n"))));
        peers.pop3.deliver(base64RequestMail(QStringLiteral("<") + work + QStringLiteral(">"),
                                             requestBody(QStringLiteral("Item: ") + other + QStringLiteral("\r\nBid: 1250\r\n"))));
        p.check();

        const AuctionItem &cancelled = p.item(kListed);
        QVERIFY(cancelled.MyBid.isEmpty());
        QCOMPARE(cancelled.BidSecs, 0);
        QCOMPARE(cancelled.IntelliBidFlag, qint16(0));
        QCOMPARE(cancelled.NotifyFlags, QStringLiteral("0"));
        const AuctionItem &changed = p.item(other);
        // Stored and answered as the mail wrote it.
        QCOMPARE(changed.MyBid, QStringLiteral("1250"));
        QCOMPARE(changed.BidSecs, 4);
        QCOMPARE(changed.NotifyFlags, QStringLiteral("1"));
        QCOMPARE(p.stored(other).MyBid, QStringLiteral("1250"));

        QVERIFY(peers.smtp.waitForMails(2));
        const QStringList mails = peers.smtp.mails();
        QCOMPARE(mailHeader(mails[0], QStringLiteral("X-Envelope-To")), kBobAddress);
        QVERIFY(mailBody(mails[0]).startsWith(QStringLiteral("Item ") + kListed + QStringLiteral(" Bid Cancelled - ")));
        QVERIFY(!mailBody(mails[0]).contains(QStringLiteral("User ID:")));
        QCOMPARE(mailHeader(mails[1], QStringLiteral("X-Envelope-To")), work);
        QVERIFY(mailBody(mails[1]).startsWith(QStringLiteral("Item ") + other + QStringLiteral(" Bid Changed - ")));
        QVERIFY(mailBody(mails[1]).contains(QStringLiteral("\r\nUser ID: bob\r\nBid Set At: 1250\r\n")));
    }

    // Every kind of reply entry is dated with the user's date picture, read the program's way
    // ("dd-mmm-yy" is "15-Dec-26", not Qt's "15-mmm-26").
    void replyEntriesDated_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("heading");
        const QString other = QStringLiteral("4500000012");
        QTest::newRow("bid changed") << QStringLiteral("Item: 4500000011\r\nBid: 25\r\n") << QStringLiteral("Item 4500000011 Bid Changed - ");
        QTest::newRow("bid cancelled") << QStringLiteral("Item: 4500000011\r\nBid: cancel\r\n") << QStringLiteral("Item 4500000011 Bid Cancelled - ");
        QTest::newRow("cancel not listed") << QStringLiteral("Item: 4500000099\r\nBid: cancel\r\n") << QStringLiteral("Item 4500000099 Bid Not Cancelled - ");
        QTest::newRow("amount refused") << QStringLiteral("Item: 4500000011\r\nBid: 5x\r\n") << QStringLiteral("Item 4500000011 Bid Not Set - ");
        QTest::newRow("no item number") << QStringLiteral("Item: 45x\r\nBid: 25\r\n") << QStringLiteral("Error Adding Item 45x - ");
        QTest::newRow("added") << QStringLiteral("Item: ") + other + QStringLiteral("\r\nBid: 25\r\n") << QStringLiteral("Item ") + other + QStringLiteral(" Added - ");
        QTest::newRow("not added") << QStringLiteral("Item: 4500000098\r\nBid: 25\r\n") << QStringLiteral("Error Adding Item 4500000098 - ");
    }
    void replyEntriesDated()
    {
        QFETCH(QString, request);
        QFETCH(QString, heading);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.state.ShortDateFmt = QStringLiteral("dd-mmm-yy");
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.auction(QStringLiteral("4500000012"), wholeSecondsAhead(7200), 10);
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"), requestBody(request)));
        p.check();

        QVERIFY(peers.smtp.waitForMails(1));
        const QString reply = mailBody(peers.smtp.mails().first());
        const QString date = formatDatePicture(QDate::currentDate(), p.state.ShortDateFmt);
        QVERIFY(!date.contains(QLatin1String("mmm")));
        QVERIFY2(reply.startsWith(heading + date + QStringLiteral("\r\n")), qPrintable(reply));
    }

    // A maximum below the item's minimum bid is set as asked (a mail can't be asked back), and the
    // answer says so with both amounts; one above it is answered as before.
    void belowMinimumAnswered()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        const QString other = QStringLiteral("4500000012");
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.listed(other, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.item(kListed).MinBid = QStringLiteral("500.00");
        p.item(other).MinBid = QStringLiteral("5.00");
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"),
                                       requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 6\r\nItem: ")
                                                   + other + QStringLiteral("\r\nBid: 6\r\n"))));
        p.check();

        QCOMPARE(p.stored(kListed).MyBid, QStringLiteral("6"));
        QCOMPARE(p.stored(other).MyBid, QStringLiteral("6"));
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Bid Below Minimum - ") + kListed
                                        + QStringLiteral(" - Amt 6 - Minimum Bid 500.00")));
        QVERIFY(peers.smtp.waitForMails(1));
        const QString reply = mailBody(peers.smtp.mails().first());
        const QString changed = QStringLiteral("\r\nUser ID: bob\r\nBid Set At: 6\r\n");
        QVERIFY2(reply.contains(QStringLiteral("Item ") + kListed + QStringLiteral(" Bid Changed - ")), qPrintable(reply));
        QVERIFY2(reply.contains(changed + QStringLiteral("Warning: Your Maximum Bid 6 Is Below The Minimum Bid 500.00\r\n\r\nItem ")
                                + other),
                 qPrintable(reply));
        QCOMPARE(reply.count(QStringLiteral("Warning:")), 1);
    }

    // A snipe set up or cancelled by mail ends as the same record as by the bid set-up dialog (its boxes
    // left as it shows the record, the result mail ticked as a mail request asks): a set-up starts the
    // validation afresh and keeps the uiid, the IntelliBid membership and the auto-dial flag; a cancel
    // leaves nothing of the snipe, neither an old validation nor the auto-dial flag.
    void dialogAndMailLeaveTheSameRecord_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("uiid");
        QTest::addColumn<int>("intelliBid");
        QTest::addColumn<int>("autoDial");
        QTest::addColumn<QString>("notify");
        QTest::addColumn<int>("lead");
        QTest::addColumn<QString>("qty");
        // Columns: cancel | status | key | uiid | intelliBid | autoDial | notify | lead | qty
        QTest::newRow("cancel, validated") << true << SnipeStatus::BidValidated << "k1" << "u1" << 1 << 1 << "3" << 20 << "4";
        QTest::newRow("cancel, pending") << true << SnipeStatus::BidPending << "" << "" << 0 << 0 << "1" << 20 << "1";
        QTest::newRow("cancel, validation failed") << true << SnipeStatus::ValidationFailed << "" << "u1" << 1 << 1 << ""
                                                   << 0 << "2";
        QTest::newRow("set up, validated") << false << SnipeStatus::BidValidated << "k1" << "u1" << 1 << 1 << "3" << 20 << "4";
        QTest::newRow("set up, validation failed") << false << SnipeStatus::ValidationFailed << "" << "u1" << 0 << 1 << ""
                                                   << 0 << "2";
        QTest::newRow("set up, pending") << false << SnipeStatus::BidPending << "" << "" << 1 << 0 << "0" << 20 << "1";
    }
    void dialogAndMailLeaveTheSameRecord()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, status);
        QFETCH(QString, key);
        QFETCH(QString, uiid);
        QFETCH(int, intelliBid);
        QFETCH(int, autoDial);
        QFETCH(QString, notify);
        QFETCH(int, lead);
        QFETCH(QString, qty);
        Program p;
        p.remote.actions().mayMail = [](const QString &) { return false; };
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("12.00"), lead);
        const auto snipe = [&] {
            AuctionItem &it = p.item(kListed);
            it.ItemUserID = QStringLiteral("alice");
            it.BidStatus = status;
            it.BidKey = key;
            it.BidUiid = uiid;
            it.IntelliBidFlag = qint16(intelliBid);
            it.AutoDialFlag = qint16(autoDial);
            it.NotifyFlags = notify;
            it.BidQty = qty;
            return it;
        };
        const AuctionItem before = snipe();

        BidSetup setup(p.state, p.items, {{kListed}, kListed, false});
        const BidSetup::Opening shown = setup.Form_Load(true);
        if (cancel) {
            QCOMPARE(setup.CancelBid().outcome, BidSetup::Outcome::Done);
        } else {
            BidSetup::Entry e;
            e.MaxBidAmt = QStringLiteral("30");
            e.ItemQtyBox = QStringLiteral("1");
            e.leadSecs = 4;
            e.IBOpt = shown.IBOpt;
            e.AutoDial = shown.AutoDial;
            e.autoDialEnabled = shown.autoDialEnabled;
            e.chkEmailOpt = true;
            QCOMPARE(setup.OKBid(e, [](const BidNotice &) { return false; }).outcome, BidSetup::Outcome::Done);
        }
        const AuctionItem byDialog = p.item(kListed);

        snipe();
        // The amount as the dialog stores it: a mail's amount is stored as written.
        const RemoteRequests::Request request{kBobAddress, kBob, kListed, cancel ? QStringLiteral("cancel") : QStringLiteral("30.00"), 4};
        QCoro::waitFor(p.remote.actions().ProcessRem({request}));
        const AuctionItem byMail = p.item(kListed);
        QCOMPARE(byMail, byDialog);
        QCOMPARE(p.stored(kListed), byMail);

        AuctionItem want = before;
        want.BidStatus = QString();
        want.BidKey = QString();
        if (cancel) {
            want.MyBid = QString();
            want.BidUiid = QString();
            want.IntelliBidFlag = 0;
            want.AutoDialFlag = 0;
            want.NotifyFlags = QStringLiteral("0");
            want.BidSecs = 0;
            want.BidQty = QStringLiteral("1");
        } else {
            want.MyBid = QStringLiteral("30.00");
            want.ItemUserID = kBob;
            want.NotifyFlags = QStringLiteral("1");
            want.BidSecs = 4;
            want.BidQty = QStringLiteral("1");
        }
        QCOMPARE(byMail, want);
    }

    // A mail with the request subject larger than a request can be is none, whoever sends it and whatever
    // it asks: its size is asked for, it is never retrieved (dovecot counts one RETR in the session, the
    // mail at the bound), it is logged and marked as seen, and nothing it asks is done. A mail at the
    // bound is a request as ever.
    void largeRequestMailsNeverRetrieved()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        const QString other = QStringLiteral("4500000012");
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.listed(other, wholeSecondsAhead(3600), QStringLiteral("11.00"), 5);
        const auto sized = [](const QString &lines, qint64 size) {
            QByteArray mail = requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"), requestBody(lines));
            const QByteArray line = QByteArray(998, 'x') + "\r\n";
            while (mail.size() + line.size() < size)
                mail += line;
            return mail + QByteArray(size - mail.size() - 2, 'x') + "\r\n";
        };
        const qint64 bound = Pop3Client::MaxRequestBytes;
        const QString changeListed = QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 30\r\n");
        const QList<QByteArray> tooLarge{sized(changeListed, bound + 1), sized(changeListed, 4 * 1024 * 1024)};
        for (const QByteArray &mail : tooLarge)
            peers.pop3.deliver(mail);
        peers.pop3.deliver(sized(QStringLiteral("Item: ") + other + QStringLiteral("\r\nBid: 20\r\n"), bound));
        const qsizetype logBefore = peers.pop3.log().size();
        p.check();

        QCOMPARE(p.stored(kListed).MyBid, QStringLiteral("10.00"));
        QCOMPARE(p.stored(other).MyBid, QStringLiteral("20"));
        const QStringList log = p.opLogLines();
        for (const QByteArray &mail : tooLarge)
            QVERIFY2(log.contains(Pop3Client::requestTooLargeText(mail.size())), qPrintable(log.join(QLatin1Char('\n'))));
        // The session's line as dovecot ends it: "Logged out top=<count>/<bytes>, retr=<count>/<bytes>, ...".
        const auto session = [&] { return peers.pop3.log().mid(logBefore); };
        QTRY_VERIFY_WITH_TIMEOUT(session().contains(QStringLiteral("Logged out")), 10000);
        QVERIFY2(session().contains(QStringLiteral(", retr=1/")), qPrintable(session()));

        p.check();
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 3 - No New Messages")));
        QCOMPARE(p.stored(kListed).MyBid, QStringLiteral("10.00"));
    }

    // A mail already handled is not carried out again, also after the program restarts with the
    // seen list from its file.
    void replayedMailChangesNothing()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"),
                                       requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 30\r\n"))));
        p.check();
        QCOMPARE(p.items[1].MyBid, QStringLiteral("30"));
        p.items[1].MyBid = QStringLiteral("40.00");

        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.startPolling();
        QVERIFY(restarted.timerActive());
        QCoro::waitFor(restarted.runCheck());
        QCOMPARE(p.items[1].MyBid, QStringLiteral("40.00"));
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - No New Messages")));
    }

    // Servers that offer encryption get the passwords only encrypted: STLS for POP3, STARTTLS for
    // SMTP, each server's certificate checked (a certificate nobody vouches for ends the dialogue).
    void encryptedWhenOffered()
    {
        MailPeers tls;
        QVERIFY(tls.start(kAccount, kAccountPassword, true));
        Program p;
        p.account(tls.pop3.port, tls.smtp.port);
        Keys::Remote::AllowPlainAuth.set(p.settings, false);
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        QVERIFY(trusting.addCaCertificates(mailpeers::certFile()));
        QSslConfiguration::setDefaultConfiguration(trusting);
        tls.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"), requestBody(QStringLiteral("Cmd: LIST\r\n"))));
        p.check();
        QVERIFY(tls.smtp.waitForMails(1));
        QCOMPARE(mailHeader(tls.smtp.mails()[0], QStringLiteral("Subject")), QStringLiteral("QLII Item List"));

        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY(!QCoro::waitFor(p.smtp.SendSMTPMail(kBobAddress, QStringLiteral("s"), QStringLiteral("b"))));
        QVERIFY2(p.smtp.SMTPReply().startsWith(QStringLiteral("Error! ")), qPrintable(p.smtp.SMTPReply()));
        QCOMPARE(tls.smtp.mails().size(), 1);
    }

    // How a look into the mailbox ends when it can't: the status line and the log say why, and polling
    // goes on.
    void mailboxRefusals_data()
    {
        QTest::addColumn<QString>("server"); // the account meets: a wrong password, nobody, plain refused
        QTest::addColumn<QString>("text");   // the start of the status line and log line
        QTest::newRow("refused login") << QStringLiteral("wrong password") << QStringLiteral("-ERR [AUTH] Authentication failed.");
        QTest::newRow("nobody listening") << QStringLiteral("nobody") << QStringLiteral("Error 10061, ");
        QTest::newRow("no encryption, plain not allowed") << QStringLiteral("plain refused") << Pop3Client::PlainRefusedText;
    }
    void mailboxRefusals()
    {
        QFETCH(QString, server);
        QFETCH(QString, text);
        Program p;
        p.account(server == QLatin1String("nobody") ? mailpeers::freePort() : peers.pop3.port, mailpeers::freePort());
        if (server == QLatin1String("wrong password"))
            PasswordStore(p.paths, &p.settings).store(Keys::Remote::ActPass, QStringLiteral("other"));
        Keys::Remote::AllowPlainAuth.set(p.settings, server != QLatin1String("plain refused"));
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"), requestBody(QStringLiteral("Cmd: LIST\r\n"))));
        p.check();
        QVERIFY2(p.port.status().startsWith(text), qPrintable(p.port.status()));
        QVERIFY(p.opLogLines().contains(p.port.status()));
        QVERIFY(p.remote.timerActive());
        QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("POPList.txt"))));
    }

    // The countdown: busy minutes don't count, the switch keeps the count, an incomplete account
    // switches remote control off.
    void pollingCountdown()
    {
        Program p;
        p.account(mailpeers::freePort(), mailpeers::freePort());
        Keys::Remote::EmailChkInterval.set(p.settings, QStringLiteral("3"));
        p.remote.startPolling();
        QVERIFY(p.remote.timerActive());
        QCOMPARE(p.remote.EmailChkCountdown, 3);
        p.state.BidImminent = true;
        p.remote.EmailCheckTimer_Timer();
        p.state.BidImminent = false;
        p.state.Downloading = true;
        p.remote.EmailCheckTimer_Timer();
        p.state.Downloading = false;
        QCOMPARE(p.remote.EmailChkCountdown, 3);
        p.remote.EmailCheckTimer_Timer();
        QCOMPARE(p.remote.EmailChkCountdown, 2);

        p.remote.EmailIcon_Click();
        QVERIFY(!p.remote.timerActive());
        QCOMPARE(p.port.status(), QStringLiteral("Remote Access is Off..."));
        p.remote.EmailIcon_Click();
        QVERIFY(p.remote.timerActive());
        QCOMPARE(p.remote.EmailChkCountdown, 2);

        QSignalSpy icon(&p.remote, &RemoteControl::iconChanged);
        Keys::Remote::ActSMTPServer.set(p.settings, QString());
        QVERIFY(!p.remote.Check_Remote_Account());
        QVERIFY(!p.remote.timerActive());
        QCOMPARE(Keys::Remote::EnableRem.text(p.settings), QStringLiteral("0"));
        QCOMPARE(icon.takeLast(), (QVariantList{false, false}));
    }

    // Remote control switched off, or the account left incomplete, behind the running countdown's back
    // (the Setup dialog stores first): the next minute stops the countdown where it stands, and a check
    // started then does nothing at all; no login, so no password goes out, and no request is carried out.
    // Switched on again, the next check logs in and carries the request out: the only login since.
    void checkWhileOffDoesNothing_data()
    {
        QTest::addColumn<QString>("key"); // the Remote setting stored as off ("0") or emptied
        QTest::newRow("switched off") << QStringLiteral("EnableRem");
        QTest::newRow("no outgoing server") << QStringLiteral("ActSMTPServer");
        QTest::newRow("no account name") << QStringLiteral("ActName");
    }
    void checkWhileOffDoesNothing()
    {
        QFETCH(QString, key);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"), requestBody(QStringLiteral("Cmd: LIST\r\n"))));
        p.remote.startPolling();
        QVERIFY(p.remote.timerActive());
        const int logins = peers.pop3.logins();
        const QString section = QStringLiteral("Remote");
        const QString kept = p.settings.value(section, key);
        p.settings.setValue(section, key, key == QLatin1String("EnableRem") ? QStringLiteral("0") : QString());
        QVERIFY(!p.remote.remoteOn());

        p.remote.EmailChkCountdown = 1;
        p.remote.EmailCheckTimer_Timer();
        QVERIFY(!p.remote.timerActive());
        QVERIFY(!p.remote.checking());
        QCOMPARE(p.remote.EmailChkCountdown, 1);
        p.check();
        QVERIFY(p.port.status() != QLatin1String("Checking for Remote Access Email..."));
        QVERIFY(!QFile::exists(p.paths.data(QStringLiteral("POPList.txt"))));

        p.settings.setValue(section, key, kept);
        p.check();
        QVERIFY(peers.smtp.waitForMails(1));
        QVERIFY(QCoro::waitFor(waitUntil(10000, [&] { return peers.pop3.logins() > logins; })));
        QCOMPARE(peers.pop3.logins(), logins + 1);
        QCOMPARE(peers.smtp.mails().size(), 1);
    }

    // ExeFiles.ini decides what a mail may start: only the user's own file, writable by nobody else.
    void exeOnlyFromTheUsersOwnList()
    {
        Program p;
        p.account(mailpeers::freePort(), peers.smtp.port);
        const QString marker = p.paths.data(QStringLiteral("started"));
        const QString script = p.paths.data(QStringLiteral("notes.sh"));
        QFile s(script);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(p.paths.data(QStringLiteral("ExeFiles.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[ALLOW EXE]\r\nNotes=%1\r\n").arg(script).toUtf8());
        ini.close();

        // Writable by others: refused, answered "Failed".
        ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther | QFile::ReadOther);
        QCoro::waitFor(p.remote.actions().Process_Remote_Cmd(kBobAddress, kBob, QStringLiteral("exe notes")));
        QVERIFY(peers.smtp.waitForMails(1));
        QCOMPARE(mailHeader(peers.smtp.mails()[0], QStringLiteral("Subject")), QStringLiteral("QLII EXE Command Failed"));
        QVERIFY(!QFile::exists(marker));

        // The user's own: started (the key in another letter case).
        ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QCoro::waitFor(p.remote.actions().Process_Remote_Cmd(kBobAddress, kBob, QStringLiteral("EXE NOTES")));
        QVERIFY(peers.smtp.waitForMails(2));
        QCOMPARE(mailHeader(peers.smtp.mails()[1], QStringLiteral("Subject")), QStringLiteral("QLII EXE Command Succeeded"));
        QVERIFY(QCoro::waitFor(waitUntil(5000, [&] { return QFile::exists(marker); })));

        // A name not listed: nothing started, nothing answered.
        QCoro::waitFor(p.remote.actions().Process_Remote_Cmd(kBobAddress, kBob, QStringLiteral("EXE rm -rf")));
        QTest::qWait(200);
        QCOMPARE(peers.smtp.mails().size(), 2);
    }

private:
    // Started once for all the tests here; each test finds both mailboxes empty.
    MailPeers peers;
};

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"

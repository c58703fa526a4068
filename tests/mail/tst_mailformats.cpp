// The mail texts without a server: where replies end, dot-stuffing both ways, which addresses may go
// into a command, how a request mail is read and refused, the seen list, and the result-mail bodies.
#include "support/ItemBuilder.h"

#include "mail/MailAddress.h"
#include "mail/MailReplies.h"
#include "mail/RemoteRequests.h"
#include "mail/ResultMails.h"
#include "mail/SeenList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using MailReplies::Framing;

namespace {

RemoteRequests::Accounts accounts(bool validEM = false)
{
    RemoteRequests::Accounts a;
    a.members = {QStringLiteral("alice"), QStringLiteral("bob")};
    a.addresses = [](const QString &m) {
        return m == QLatin1String("alice") ? QStringList{QStringLiteral("alice@home.test"), {}, {}}
                                           : QStringList{{}, QStringLiteral("bob@work.test"), {}};
    };
    a.remotePassword = [](const QString &m) { return m == QLatin1String("alice") ? QStringLiteral("s3cret") : QString(); };
    a.validEM = validEM;
    a.leadSecs = 15;
    return a;
}

QString mail(const QString &from, const QString &body)
{
    return QStringLiteral("From: Someone ") + from + QStringLiteral("\r\nSubject: remote\r\n\r\n") + body;
}

} // namespace

class TestMailFormats : public QObject
{
    Q_OBJECT

private slots:
    void replyEnds_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("end");
        //                                       buffer                                   framing               end
        QTest::newRow("smtp one line") << QByteArray("250 ok\r\n") << int(Framing::Smtp) << 8;
        QTest::newRow("smtp split mid-line") << QByteArray("25") << int(Framing::Smtp) << -1;
        QTest::newRow("smtp continued, incomplete") << QByteArray("250-a\r\n250-b\r\n") << int(Framing::Smtp) << -1;
        QTest::newRow("smtp continued, complete") << QByteArray("250-a\r\n250 b\r\n354") << int(Framing::Smtp) << 14;
        QTest::newRow("smtp bare code") << QByteArray("220\r\n") << int(Framing::Smtp) << 5;
        QTest::newRow("pop3 line") << QByteArray("+OK 2 30\r\n+OK") << int(Framing::Pop3Line) << 10;
        QTest::newRow("pop3 multi incomplete") << QByteArray("+OK\r\n1 a\r\n") << int(Framing::Pop3Multi) << -1;
        QTest::newRow("pop3 multi complete") << QByteArray("+OK\r\n1 a\r\n.\r\n") << int(Framing::Pop3Multi) << 13;
        QTest::newRow("pop3 multi empty") << QByteArray("+OK\r\n.\r\n") << int(Framing::Pop3Multi) << 8;
        QTest::newRow("pop3 multi refused") << QByteArray("-ERR no\r\n") << int(Framing::Pop3Multi) << 9;
    }
    void replyEnds()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, framing);
        QFETCH(int, end);
        QCOMPARE(MailReplies::replyEnd(buffer, Framing(framing)), qsizetype(end));
    }

    void dotStuffingBothWays()
    {
        const QByteArray body = ".\nline\r\n..two\rlast";
        QCOMPARE(MailReplies::dotStuffed(body), QByteArray("..\r\nline\r\n...two\r\nlast"));
        QCOMPARE(MailReplies::pop3Body("+OK\r\n..\r\n...two\r\nx\r\n.\r\n"), QByteArray(".\r\n..two\r\nx\r\n"));
    }

    void plainAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("plain");
        QTest::newRow("plain") << QStringLiteral("a.b@c.test") << true;
        QTest::newRow("CR LF") << QStringLiteral("a@b.test>\r\nRCPT TO:<x@y.test") << false;
        QTest::newRow("LF") << QStringLiteral("a@b\n.test") << false;
        QTest::newRow("blank") << QStringLiteral("a @b.test") << false;
        QTest::newRow("two at") << QStringLiteral("a@b@c") << false;
        QTest::newRow("no local part") << QStringLiteral("@b.test") << false;
        QTest::newRow("angle") << QStringLiteral("a<b@c.test") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void plainAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, plain);
        QCOMPARE(MailAddress::isPlainAddress(address), plain);
    }

    void requestAccepted()
    {
        // Items first, then commands; "=20" removed; a ";" stays inside its value; labels in any case.
        const QString body = QStringLiteral("cmd: LIST\r\npass: s3c=20ret\r\nUser: alice\r\nItem: 4500000001\r\n"
                                            "Bid: 12;50\r\nITEM: 4500000002\r\nbid: CANCEL\r\nCmd: exe notes\r\nEnd:\r\n");
        const RemoteRequests::Parsed p = RemoteRequests::parse(mail(QStringLiteral("<alice@home.test>"), body), accounts());
        QCOMPARE(p.sender, QStringLiteral("alice@home.test"));
        QVERIFY(p.refusals.isEmpty());
        QCOMPARE(p.requests.size(), 3);
        QCOMPARE(p.requests[0].item, QStringLiteral("4500000001"));
        QCOMPARE(p.requests[0].value, QStringLiteral("12;50"));
        QCOMPARE(p.requests[0].leadSecs, 15);
        QCOMPARE(p.requests[1].value, QStringLiteral("CANCEL"));
        QVERIFY(p.requests[2].isCommand());
        QCOMPARE(p.requests[2].value, QStringLiteral("exe notes"));
    }

    void requestRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("validEM");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal"); // subject|body; "" = skipped without one
        QTest::addColumn<int>("queued");
        const QString ok = QStringLiteral("Pass: s3cret\r\nUser: alice\r\n");
        QTest::newRow("unlisted sender") << QStringLiteral("<eve@evil.test>") << true << ok + QStringLiteral("Cmd: LIST\r\nEnd:\r\n")
                                         << QStringLiteral("Remote Access Denied|Email Address eve@evil.test UnKnown") << 0;
        QTest::newRow("CR LF in sender") << QStringLiteral("<a@b.test\r\nRCPT TO:<x@y.test>") << false << ok + QStringLiteral("End:\r\n")
                                         << QString() << 0;
        QTest::newRow("no angle brackets") << QStringLiteral("alice@home.test") << false << ok + QStringLiteral("End:\r\n")
                                           << QString() << 0;
        QTest::newRow("no password label") << QStringLiteral("<alice@home.test>") << false << QStringLiteral("User: alice\r\nEnd:\r\n")
                                           << QStringLiteral("Remote Access Failed|Invalid Format - Missing Password Label!(Pass:)") << 0;
        QTest::newRow("no end label") << QStringLiteral("<alice@home.test>") << false << ok
                                      << QStringLiteral("Remote Access Failed|Invalid Format - Missing End Label!(End:)") << 0;
        QTest::newRow("no user label") << QStringLiteral("<alice@home.test>") << false << QStringLiteral("Pass: s3cret\r\nEnd:\r\n")
                                       << QStringLiteral("Remote Access Failed|Invalid Format - Missing User ID Label!(User:)") << 0;
        QTest::newRow("member in capitals") << QStringLiteral("<alice@home.test>") << false
                                            << QStringLiteral("Pass: s3cret\r\nUser: Alice\r\nEnd:\r\n")
                                            << QStringLiteral("Remote Access Denied|No Match Found For User ID!") << 0;
        QTest::newRow("wrong password") << QStringLiteral("<alice@home.test>") << false
                                        << QStringLiteral("Pass: S3cret\r\nUser: alice\r\nCmd: LIST\r\nEnd:\r\n")
                                        << QStringLiteral("Remote Access Denied|Invalid Password!") << 0;
        QTest::newRow("member without remote password") << QStringLiteral("<bob@work.test>") << false
                                                        << QStringLiteral("Pass: \r\nUser: bob\r\nEnd:\r\n")
                                                        << QStringLiteral("Remote Access Denied|Invalid Password!") << 0;
        QTest::newRow("second item without bid") << QStringLiteral("<alice@home.test>") << false
                                                 << ok + QStringLiteral("Item: 1\r\nBid: 5\r\nItem: 2\r\nCmd: LIST\r\nEnd:\r\n")
                                                 << QStringLiteral("Remote Access Failed|Invalid Format - Missing Bid Label!(Bid:)") << 1;
    }
    void requestRefused()
    {
        QFETCH(QString, from);
        QFETCH(bool, validEM);
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        QFETCH(int, queued);
        const RemoteRequests::Parsed p = RemoteRequests::parse(mail(from, body), accounts(validEM));
        QVERIFY(!p.logLine.isEmpty());
        QCOMPARE(p.requests.size(), queued);
        if (refusal.isEmpty()) {
            QVERIFY(p.refusals.isEmpty());
        } else {
            QCOMPARE(p.refusals.size(), 1);
            QCOMPARE(p.refusals[0].subject + QLatin1Char('|') + p.refusals[0].body, refusal);
        }
    }

    void labelsInTheHeaderAreNotRead()
    {
        const QString m = QStringLiteral("From: <alice@home.test>\r\nX-Bypass: s3cret\r\nSubject: remote\r\n\r\n"
                                         "User: alice\r\nEnd:\r\n");
        const RemoteRequests::Parsed p = RemoteRequests::parse(m, accounts());
        QCOMPARE(p.refusals.value(0).body, QStringLiteral("Invalid Format - Missing Password Label!(Pass:)"));
    }

    void secretsCompare()
    {
        QVERIFY(RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abc")));
        QVERIFY(!RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abd")));
        QVERIFY(!RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abcd")));
    }

    void seenListMatchesExactly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("POPList.txt"));
        SeenList seen(path);
        QVERIFY(seen.record({QStringLiteral("abc123")}, {{QStringLiteral("1"), QStringLiteral("abc123")},
                                                         {QStringLiteral("2"), QStringLiteral("zzz")}}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1 abc123\r\n\r\n"));
        SeenList again(path);
        again.load();
        QVERIFY(again.contains(QStringLiteral("abc123")));
        QVERIFY(!again.contains(QStringLiteral("abc")));  // a part of a seen identifier is new
        QVERIFY(!again.contains(QStringLiteral("zzz")));  // listed, not handled
    }

    void resultBodies()
    {
        // The site shows the member in capitals: still the member's win.
        AuctionItem item = ItemBuilder(QStringLiteral("4500000009"))
                               .title(QStringLiteral("Lamp"))
                               .itemUserID(QStringLiteral("alice"))
                               .endTime(QStringLiteral("Jun-1-2026 18:30:00"))
                               .numBids(QStringLiteral("3"))
                               .curBid(QStringLiteral("US $12.50"))
                               .myBid(QStringLiteral("15.00"))
                               .highBidder(QStringLiteral("Alice"))
                               .seller(QStringLiteral("sam"));
        QCOMPARE(ResultMails::bidResultBody(item, false),
                 QStringLiteral("User ID: alice\r\nItem #: 4500000009\r\nItem Name: Lamp\r\nItem Ended: Jun-1-2026 18:30:00\r\n"
                                "Number of Bids: 3\r\nClosing Bid: US $12.50\r\nYour Bid: 15.00 - WON\r\n"
                                "Winning Bidder: Alice\r\nSeller: sam\r\n"));
        item.HighBidder = QStringLiteral("(No Bids Yet)");
        QCOMPARE(ResultMails::bidResultBody(item, true),
                 QStringLiteral("Item: 4500000009\r\nClosing Bid: US $12.50\r\nYour Bid: 15.00 - LOST\r\n"));
        QCOMPARE(ResultMails::outbidLine(item),
                 QStringLiteral("Outbid Notice on Item: 4500000009, Current Bid = US $12.50, Your Bid = 15.00\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestMailFormats)
#include "tst_mailformats.moc"

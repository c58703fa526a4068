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

// Two members for the parser. alice's address sits in the first of her three slots, bob's in the
// second. Only alice has a remote password. validEM is passed through unchanged: among the
// requestRefused rows it is true only for the unlisted sender, the one row answered with an
// "UnKnown" address refusal. leadSecs 15 is the value requestAccepted expects on each parsed
// request.
RemoteRequests::Accounts accounts(bool validEM = false)
{
    RemoteRequests::Accounts a;
    a.members = {QStringLiteral("alice"), QStringLiteral("bob")};
    // Each member's addresses come back as a list of three slots, empty where unset, so a lookup
    // has to skip the blanks rather than take the first entry.
    a.addresses = [](const QString &m) {
        return m == QLatin1String("alice") ? QStringList{QStringLiteral("alice@home.test"), {}, {}}
                                           : QStringList{{}, QStringLiteral("bob@work.test"), {}};
    };
    // bob's stored password is empty. The row "member without remote password" sends an empty
    // "Pass:" for him and is still denied, so an empty stored password matches nothing, not even
    // an empty one.
    a.remotePassword = [](const QString &m) { return m == QLatin1String("alice") ? QStringLiteral("s3cret") : QString(); };
    a.validEM = validEM;
    a.leadSecs = 15;
    return a;
}

// A minimal mail with a display name before the sender. Rows pass the address with or without
// angle brackets, and the parser's reading of the From field depends on them.
QString mail(const QString &from, const QString &body)
{
    return QStringLiteral("From: Someone ") + from + QStringLiteral("\r\nSubject: remote\r\n\r\n") + body;
}

// A request mail from alice with MIME header fields (each line with its CR LF) and a body as sent.
QString mimeMail(const QString &fields, const QString &body)
{
    // Each entry in fields must end with its own CR LF; the one added here is the blank line that
    // closes the header. With empty fields the mail carries only MIME-Version.
    return QStringLiteral("From: Alice <alice@home.test>\r\nSubject: remote\r\nMIME-Version: 1.0\r\n") + fields
           + QStringLiteral("\r\n") + body;
}

// Base64 as mail clients write it: lines of 76.
QString base64Lines(const QString &text)
{
    // Encodes the UTF-8 bytes, not the QString's characters. For example, 100 bytes become 136
    // base64 characters, written as a line of 76 and a line of 60, each followed by CR LF.
    const QByteArray b = text.toUtf8().toBase64();
    QString out;
    for (qsizetype at = 0; at < b.size(); at += 76)
        out += QString::fromLatin1(b.mid(at, 76)) + QStringLiteral("\r\n");
    return out;
}

} // namespace

// Each slot calls the mail helpers directly on strings or a temporary file, so no socket or event
// loop beyond QCoro::waitFor is involved.
class TestMailFormats : public QObject
{
    Q_OBJECT

private slots:
    // end is the index just past the reply's last byte, or -1 while the reply is still open.
    // looked is how far an earlier call already scanned without finding an end. The rows with
    // looked > 0 place the end's last bytes past that point, so the search must still catch a CR
    // LF or a ".\r\n" that arrived in two pieces.
    void replyEnds_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("looked"); // what an earlier look found no end in
        QTest::addColumn<int>("end");
        //                                       buffer                                   framing          looked  end
        QTest::newRow("smtp one line") << QByteArray("250 ok\r\n") << int(Framing::Smtp) << 0 << 8;
        QTest::newRow("smtp split mid-line") << QByteArray("25") << int(Framing::Smtp) << 0 << -1;
        QTest::newRow("smtp continued, incomplete") << QByteArray("250-a\r\n250-b\r\n") << int(Framing::Smtp) << 0 << -1;
        // Lines of the form "250-" continue the reply and the "250 " line ends it: 7 + 7 = 14. The
        // "354" after it belongs to the next reply and is not counted.
        QTest::newRow("smtp continued, complete") << QByteArray("250-a\r\n250 b\r\n354") << int(Framing::Smtp) << 0 << 14;
        QTest::newRow("smtp bare code") << QByteArray("220\r\n") << int(Framing::Smtp) << 0 << 5;
        // A single-line POP3 reply ends at its first CR LF (10), even when the next reply's bytes
        // follow in the same buffer.
        QTest::newRow("pop3 line") << QByteArray("+OK 2 30\r\n+OK") << int(Framing::Pop3Line) << 0 << 10;
        QTest::newRow("pop3 multi incomplete") << QByteArray("+OK\r\n1 a\r\n") << int(Framing::Pop3Multi) << 0 << -1;
        QTest::newRow("pop3 multi complete") << QByteArray("+OK\r\n1 a\r\n.\r\n") << int(Framing::Pop3Multi) << 0 << 13;
        QTest::newRow("pop3 multi empty") << QByteArray("+OK\r\n.\r\n") << int(Framing::Pop3Multi) << 0 << 8;
        // An "-ERR" answer to a multi-line command is a single line, so it ends at 9 without any
        // dot terminator.
        QTest::newRow("pop3 multi refused") << QByteArray("-ERR no\r\n") << int(Framing::Pop3Multi) << 0 << 9;
        // The end arrives in a later piece than its start.
        QTest::newRow("smtp final line end split") << QByteArray("250-a\r\n250 b\r\n") << int(Framing::Smtp) << 13 << 14;
        QTest::newRow("pop3 line end split") << QByteArray("+OK 1 9\r\n") << int(Framing::Pop3Line) << 8 << 9;
        QTest::newRow("pop3 end line split") << QByteArray("+OK\r\n1 a\r\n.\r\n") << int(Framing::Pop3Multi) << 12 << 13;
        QTest::newRow("pop3 empty listing split") << QByteArray("+OK\r\n.\r\n") << int(Framing::Pop3Multi) << 4 << 8;
        // ".x" and ".." are dot-stuffed data lines, not the terminator, so the listing stays open
        // (-1) even past the scanned point.
        QTest::newRow("pop3 still open") << QByteArray("+OK\r\n.x\r\n..\r\n") << int(Framing::Pop3Multi) << 9 << -1;
    }
    void replyEnds()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, framing);
        QFETCH(int, looked);
        QFETCH(int, end);
        // The end from the row is cast to qsizetype so QCOMPARE compares values of the same type.
        QCOMPARE(MailReplies::replyEnd(buffer, Framing(framing), looked), qsizetype(end));
    }

    // dotStuffed turns a bare LF or bare CR into CR LF and doubles any dot that starts a line, so
    // ".\n" becomes "..\r\n" and "..two" becomes "...two". It adds no line end after "last".
    // pop3Body drops the "+OK" line and the final ".\r\n" and halves the leading dots again.
    void dotStuffingBothWays()
    {
        const QByteArray body = ".\nline\r\n..two\rlast";
        QCOMPARE(MailReplies::dotStuffed(body), QByteArray("..\r\nline\r\n...two\r\nlast"));
        QCOMPARE(MailReplies::pop3Body("+OK\r\n..\r\n...two\r\nx\r\n.\r\n"), QByteArray(".\r\n..two\r\nx\r\n"));
    }

    // An address goes into an SMTP command line. A CR LF inside it would end that line and begin
    // another command, such as the RCPT TO in the second row, so only a single @ with a non-empty
    // local part and no blanks, brackets or line breaks passes.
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

    // "=20" in the password is dropped, which turns "s3c=20ret" into alice's "s3cret". The sender
    // is taken from inside the angle brackets. Three requests result: the two item bids in order,
    // then the "exe notes" command.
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

    // refusal is the answer mail's subject and body. queued counts the requests kept anyway: in
    // the last row the first Item/Bid pair stays queued while the mail is refused for the second
    // item's missing Bid. The rows "member in capitals" and "wrong password" show that the user ID
    // and the password compare case by case.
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
        // Every row, whether refused, skipped silently or partly queued, leaves a line for the
        // log.
        QVERIFY(!p.logLine.isEmpty());
        QCOMPARE(p.requests.size(), queued);
        if (refusal.isEmpty()) {
            QVERIFY(p.refusals.isEmpty());
        } else {
            QCOMPARE(p.refusals.size(), 1);
            QCOMPARE(p.refusals[0].subject + QLatin1Char('|') + p.refusals[0].body, refusal);
        }
    }

    // Labels match in any case, so "X-Bypass:" ends in "pass:". The expected missing-password
    // refusal shows that only the body after the blank line is searched for labels.
    void labelsInTheHeaderAreNotRead()
    {
        const QString m = QStringLiteral("From: <alice@home.test>\r\nX-Bypass: s3cret\r\nSubject: remote\r\n\r\n"
                                         "User: alice\r\nEnd:\r\n");
        const RemoteRequests::Parsed p = RemoteRequests::parse(m, accounts());
        QCOMPARE(p.refusals.value(0).body, QStringLiteral("Invalid Format - Missing Password Label!(Pass:)"));
    }

    // Bodies as mail clients send them: the request is read in the text they carry. Alice's remote
    // password here is "s3=crét", so a value left encoded or read in the wrong charset is refused.
    void encodedRequests_data()
    {
        // A request appears as "item value", where a command's item is "COMMAND" (as in "COMMAND
        // LIST"), and entries are joined by "|".
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("found"); // "item value" of each request, "refused: ..." of a refusal
        const auto request = [](const QString &lines) {
            return QStringLiteral("Pass: s3=crét\r\nUser: alice\r\n") + lines + QStringLiteral("End:\r\n");
        };
        const QString bid = QStringLiteral("Item: 4500000001\r\nBid: 12.50\r\n");
        QTest::newRow("no MIME") << QString() << request(bid) << QStringLiteral("4500000001 12.50");
        // Covers a lower-case field name, a soft break "=\r\n" that joins "Pa" and "ss:", a soft
        // break after trailing blanks, "=3D" decoding to "=", "=C3=A9" decoding to "é" in UTF-8,
        // and a stray blank after "alice".
        QTest::newRow("quoted-printable, labels split by soft breaks")
            << QStringLiteral("content-transfer-encoding: Quoted-Printable\r\nContent-Type: text/plain; charset=UTF-8\r\n")
            << QStringLiteral("Pa=\r\nss: s3=3Dcr=C3=A9t\r\nUser: alice \r\nIt=  \r\nem: 4500000001\r\nBid: 12.=\r\n50\r\nEnd:\r\n")
            << QStringLiteral("4500000001 12.50");
        // Field values continued on lines starting with a blank or tab, a quoted charset and an
        // upper-case "BASE64" must all still be recognised.
        QTest::newRow("base64, folded fields")
            << QStringLiteral("Content-Type: text/plain;\r\n charset=\"utf-8\"\r\nContent-Transfer-Encoding:\r\n\tBASE64\r\n")
            << base64Lines(request(bid + QStringLiteral("Cmd: exe naïve\r\n")))
            << QStringLiteral("4500000001 12.50|COMMAND exe naïve");
        // The html part comes first: read, it would ask for another item (or, read raw, fail the password).
        QTest::newRow("multipart/alternative")
            << QStringLiteral("Content-Type: multipart/alternative; boundary=\"=_alt 1\"\r\n")
            << QStringLiteral("This is a multi-part message in MIME format.\r\n--=_alt 1\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n\r\n"
                              "<p>Pass: s3=crét<br>User: alice<br>Item: 4500000009<br>Bid: 99<br>End:</p>\r\n"
                              "--=_alt 1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                              "Pass: s3=3Dcr=C3=A9t\r\nUser: alice\r\nItem: 4500000002\r\nBid: 20\r\nEnd:\r\n"
                              "--=_alt 1--\r\n")
            << QStringLiteral("4500000002 20");
        // An attachment holding a request, ahead of the text: not read.
        QTest::newRow("nested multipart/mixed")
            << QStringLiteral("Content-Type: multipart/mixed;\r\n\tboundary=outer\r\n")
            << QStringLiteral("--outer\r\nContent-Type: application/octet-stream; name=\"notes.txt\"\r\n\r\n")
                   + request(QStringLiteral("Cmd: SHUTDOWN\r\n"))
                   + QStringLiteral("--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
                                    "--inner\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n")
                   + base64Lines(request(QStringLiteral("Cmd: LIST\r\n")))
                   + QStringLiteral("--inner\r\nContent-Type: text/html\r\n\r\n<p>Cmd: SHUTDOWN</p>\r\n--inner--\r\n--outer--\r\n")
            << QStringLiteral("COMMAND LIST");
        // With no plain-text part, the html is read as it would display: "&eacute;" gives "é", and
        // each div must end up on its own line for the labels to be found.
        QTest::newRow("html only, read as shown")
            << QStringLiteral("Content-Type: multipart/alternative; boundary=b\r\n")
            << QStringLiteral("--b\r\nContent-Type: text/html; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                              "<div>Pass: s3=3Dcr&eacute;t</div><div>User: alice</div>\r\n<div>Cmd: LIST</div><div>End:</div>\r\n--b--\r\n")
            << QStringLiteral("COMMAND LIST");
        // The charset decides what the byte E9 means; in ISO-8859-1 it is "é", which completes the
        // password.
        QTest::newRow("latin-1")
            << QStringLiteral("Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n")
            << QStringLiteral("Pass: s3=3Dcr=E9t\r\nUser: alice\r\nCmd: exe caf=E9\r\nEnd:\r\n")
            << QStringLiteral("COMMAND exe café");
        // A4 is "€" in ISO-8859-15 but "¤" in Latin-1, so this row shows that the declared charset
        // is used and not a Latin-1 default.
        QTest::newRow("iso-8859-15")
            << QStringLiteral("Content-Type: text/plain; charset=iso-8859-15\r\nContent-Transfer-Encoding: quoted-printable\r\n")
            << QStringLiteral("Pass: s3=3Dcr=E9t\r\nUser: alice\r\nCmd: exe =A4\r\nEnd:\r\n")
            << QStringLiteral("COMMAND exe €");

        // What does not decode is read as it came.
        QTest::newRow("base64 that is not") << QStringLiteral("Content-Transfer-Encoding: base64\r\n") << request(bid)
                                           << QStringLiteral("4500000001 12.50");
        // "--bb--" is not b's closing line, so the text part runs to the end of the body and is
        // still read.
        QTest::newRow("boundary never closed")
            << QStringLiteral("Content-Type: multipart/mixed; boundary=b\r\n")
            << QStringLiteral("--b\r\nContent-Type: text/plain\r\n\r\n") + request(bid) + QStringLiteral("--bb--\r\n")
            << QStringLiteral("4500000001 12.50");
        // Builds 50000 nested multiparts. Each level opens a part whose boundary is the next
        // level's number. The closings are prepended, so the innermost closes first: after two
        // levels they read "\r\n--b1--\r\n--b0--".
        QString nested;
        QString closings;
        for (int level = 0; level < 50000; ++level) {
            nested += QStringLiteral("--b%1\r\nContent-Type: multipart/mixed; boundary=b%2\r\n\r\n").arg(level).arg(level + 1);
            closings.prepend(QStringLiteral("\r\n--b%1--").arg(level));
        }
        // The request sits in the innermost part, under boundary b50000, and the row expects it to
        // be found at that depth.
        QTest::newRow("multiparts nested 50000 deep")
            << QStringLiteral("Content-Type: multipart/mixed; boundary=b0\r\n")
            << nested + QStringLiteral("--b50000\r\n\r\n") + request(QStringLiteral("Cmd: LIST\r\n")) + QStringLiteral("--b50000--")
                   + closings + QStringLiteral("\r\n")
            << QStringLiteral("COMMAND LIST");
    }
    void encodedRequests()
    {
        QFETCH(QString, fields);
        QFETCH(QString, body);
        QFETCH(QString, found);
        RemoteRequests::Accounts a = accounts();
        // Every member gets the password "s3=crét", which carries both an "=" and a non-ASCII
        // letter. Leaving the text undecoded or reading it in the wrong charset breaks one of
        // them.
        a.remotePassword = [](const QString &) { return QStringLiteral("s3=crét"); };
        const RemoteRequests::Parsed p = RemoteRequests::parse(mimeMail(fields, body), a);
        QStringList seen;
        // Refusals are appended after the requests, so a mail that queued bids and was then
        // refused lists both, in that order.
        for (const RemoteRequests::Request &r : p.requests)
            seen.append(r.item + QLatin1Char(' ') + r.value);
        for (const RemoteRequests::Refusal &r : p.refusals)
            seen.append(QStringLiteral("refused: ") + r.body);
        QCOMPARE(seen.join(QLatin1Char('|')), found);
        // mimeMail always sends from alice with angle brackets, so the sender must read the same
        // whatever the body's encoding.
        QCOMPARE(p.sender, QStringLiteral("alice@home.test"));
    }

    // Only strings equal in length and in every character match: "abc" against "abcd" fails even
    // though one is a prefix of the other.
    void secretsCompare()
    {
        QVERIFY(RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abc")));
        QVERIFY(!RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abd")));
        QVERIFY(!RemoteRequests::sameSecret(QStringLiteral("abc"), QStringLiteral("abcd")));
    }

    // record gets the identifiers handled and the listing as number/identifier pairs. It writes
    // one "number identifier" line for each handled identifier only, then a closing empty line,
    // which is why TestMailbox's seenListed subtracts one from its count of CR LFs.
    void seenListMatchesExactly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("POPList.txt"));
        SeenList seen(path);
        QVERIFY(QCoro::waitFor(seen.record({QStringLiteral("abc123")}, {{QStringLiteral("1"), QStringLiteral("abc123")},
                                                                        {QStringLiteral("2"), QStringLiteral("zzz")}})));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1 abc123\r\n\r\n"));
        SeenList again(path);
        QCoro::waitFor(again.load());
        QVERIFY(again.contains(QStringLiteral("abc123")));
        // Lookups match whole identifiers, so "abc" is not taken as seen because "abc123" is.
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
        // false gives the full body; the member's win is found although the site shows the high
        // bidder as "Alice".
        QCOMPARE(ResultMails::bidResultBody(item, false),
                 QStringLiteral("User ID: alice\r\nItem #: 4500000009\r\nItem Name: Lamp\r\nItem Ended: Jun-1-2026 18:30:00\r\n"
                                "Number of Bids: 3\r\nClosing Bid: US $12.50\r\nYour Bid: 15.00 - WON\r\n"
                                "Winning Bidder: Alice\r\nSeller: sam\r\n"));
        // With "(No Bids Yet)" as high bidder the result is LOST. Passing true gives the short
        // three-line form.
        item.HighBidder = QStringLiteral("(No Bids Yet)");
        QCOMPARE(ResultMails::bidResultBody(item, true),
                 QStringLiteral("Item: 4500000009\r\nClosing Bid: US $12.50\r\nYour Bid: 15.00 - LOST\r\n"));
        QCOMPARE(ResultMails::outbidLine(item),
                 QStringLiteral("Outbid Notice on Item: 4500000009, Current Bid = US $12.50, Your Bid = 15.00\r\n"));
    }
};

// Builds main() around a QCoreApplication, so the tests run without a GUI.
QTEST_GUILESS_MAIN(TestMailFormats)
#include "tst_mailformats.moc"

// One look into the remote-control mailbox held to its bounds: a mailbox of hundreds of mails is looked
// through whole (a private dovecot), one of 200,000 never holds the main thread, a mail too large to take
// ends the check once and is gone past the next time, and servers of the test's own that never end a
// reply (a byte now and then, or bytes without end) end the check at the reply's or the check's time, or
// at the size cap.
#include "mail/RemoteFixture.h"
#include "support/MailPeers.h"
#include "support/SiteProfile.h"
#include "support/WithEngine.h"

#include "common/SettingKeys.h"
#include "mail/RemoteControl.h"
#include "mail/SmtpClient.h"
#include "net/PasswordStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

struct Checker : WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>>
{
    SmtpClient smtp{state};
    RemoteControl remote{state, items, adder, smtp};

    Checker(quint16 pop3Port, MailTimings t = {})
    {
        setRemoteAccount(settings, paths, pop3Port, mailpeers::freePort());
        Keys::Remote::RemSubject.set(settings, kSubject);
        t.afterMailMs = t.betweenMailsMs = t.afterAddMs = t.exeMs = 0;
        remote.setTimings(t);
    }
    void check() { QCoro::waitFor(remote.runCheck()); }
    // The lines of "POPList.txt" that name a mail.
    int seenListed() const
    {
        QFile f(paths.data(QStringLiteral("POPList.txt")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) - 1 : 0;
    }
};

QByteArray mail(const QString &subject, const QByteArray &body = "Hello.\r\n")
{
    return (QStringLiteral("From: <someone@else.test>\r\nTo: ") + kAccount + QStringLiteral("\r\nSubject: ") + subject
            + QStringLiteral("\r\n\r\n"))
               .toUtf8()
           + body;
}

// Writes a box of count mails, none a request, as one mbox file. Each mail carries the identifier dovecot
// would give it (X-UID, and X-IMAPbase on the first), so dovecot reads the file as it is instead of
// writing them into it.
bool writeMbox(const QString &path, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray box;
    box.reserve(qsizetype(count) * 128);
    for (int k = 0; k < count; ++k) {
        box += "From someone@else.test Mon Jan  1 00:00:00 2024\nFrom: <someone@else.test>\nSubject: Newsletter "
               + QByteArray::number(k) + '\n';
        if (k == 0)
            box += "X-IMAPbase: 1700000000 " + QByteArray::number(count + 1) + '\n';
        box += "X-UID: " + QByteArray::number(k + 1) + "\nStatus: O\n\nHello.\n\n";
    }
    const bool written = f.write(box) == box.size();
    f.close();
    return written && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

// Dovecot indexes an mbox at the first session that opens it, which for a large box takes seconds, many
// on a busy machine: a session of the test's own (blocking, before anything is watched) has it done.
bool indexBox(quint16 port, const QString &user, const QString &password)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return false;
    const auto answer = [&s](int ms) {
        while (!s.canReadLine())
            if (!s.waitForReadyRead(ms))
                return QByteArray();
        return s.readLine();
    };
    bool ok = answer(10000).startsWith("+OK");
    s.write("USER " + user.toUtf8() + "\r\n");
    ok = ok && answer(10000).startsWith("+OK");
    s.write("PASS " + password.toUtf8() + "\r\n");
    ok = ok && answer(300000).startsWith("+OK");
    s.write("STAT\r\n");
    ok = ok && answer(300000).startsWith("+OK");
    s.write("QUIT\r\n");
    answer(10000);
    return ok;
}

// How long the main loop went without turning at most while it was watched: a timer that ticks every
// 10 ms notes the time between its ticks.
struct TurnWatch
{
    QTimer tick;
    QElapsedTimer since;
    qint64 longestMs = 0;
    qint64 turns = 0;
    TurnWatch()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longestMs = qMax(longestMs, since.restart());
            ++turns;
        });
        since.start();
        tick.start(10);
    }
    // Stops watching: the time since the last tick counts too (work that ends without the loop turning
    // again is never followed by a tick).
    void stop()
    {
        tick.stop();
        longestMs = qMax(longestMs, since.elapsed());
    }
};

// A server of the test's own for what a real one won't do: it sends its greeting without ever ending
// it, a byte every 100 ms (Trickle) or as fast as the connection takes it (Flood).
class EndlessGreeting : public QObject
{
public:
    enum class Mode { Trickle, Flood };
    explicit EndlessGreeting(Mode mode)
        : m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::disconnected, this, [this] { clientLeft = true; });
            if (m_mode == Mode::Flood) {
                connect(s, &QTcpSocket::bytesWritten, s, [this, s] { flood(s); });
                flood(s);
                return;
            }
            auto *tick = new QTimer(s);
            connect(tick, &QTimer::timeout, s, [this, s] { sent += s->write("+"); });
            tick->start(100);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool clientLeft = false;
    qint64 sent = 0;

private:
    void flood(QTcpSocket *s)
    {
        while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024)
            sent += s->write(QByteArray(64 * 1024, '+'));
    }

    Mode m_mode;
    QTcpServer m_server;
};

} // namespace

class TestMailbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(peer.start(kAccount, kAccountPassword)); }
    void init() { peer.clear(); }

    // Every mail of a large mailbox is looked at in one check, the one request among them found; the
    // next check finds nothing new.
    void largeMailboxLookedThroughWhole()
    {
        const int others = 400;
        for (int k = 0; k < others; ++k)
            peer.deliver(mail(QStringLiteral("Newsletter %1").arg(k)));
        peer.deliver(mail(kSubject, "Pass: x\r\nUser: bob\r\nCmd: LIST\r\nEnd:\r\n"));
        Checker c(peer.port);
        c.check();
        const QString total = QStringLiteral("Remote Access eMail Check - Message Total ") + QString::number(others + 1);
        QVERIFY2(c.opLogLines().contains(total + QStringLiteral(" - New Messages ") + QString::number(others + 1)),
                 qPrintable(c.opLogLines().join(QLatin1Char('\n')) + QStringLiteral("\n--- dovecot:\n") + peer.log()));
        QVERIFY(c.port.statuses.contains(QStringLiteral("1 Remote Message(s) Received...")));
        QCOMPARE(c.seenListed(), others + 1);

        c.check();
        QVERIFY(c.opLogLines().contains(total + QStringLiteral(" - No New Messages")));
        QVERIFY(c.remote.timerActive());
    }

    // A first look into a box of 200,000 mails, none seen yet: the main loop turns all through it. A timer
    // ticking every 10 ms never waits 2 s for its next tick, while reading the listing against a list
    // (each identifier compared with all those before it) held the main thread over a minute here. The
    // bound leaves room for a loaded machine: the longest step of a check is one reply or a share of the
    // listing, a few milliseconds, and writing the seen list, well under a second even where others
    // keep the disk busy. The check runs to its own time (the box is looked through over several) and
    // records the mails it has looked at.
    void hugeMailboxNeverHoldsTheMainThread()
    {
        const int mails = 200000;
        Pop3Peer box;
        box.mbox = true;
        QVERIFY(QDir().mkpath(QFileInfo(box.mboxPath()).path()));
        QVERIFY(writeMbox(box.mboxPath(), mails));
        QVERIFY(box.start(kAccount, kAccountPassword));
        QVERIFY(indexBox(box.port, kAccount, kAccountPassword));
        MailTimings t;
        t.replyMs = 60000;
        // Its own time leaves room for the sign-in and the listing of 200,000 mails on a busy machine,
        // where they alone took over 15 s, so that mails are looked at before it runs out.
        t.checkMs = 60000;
        Checker c(box.port, t);

        TurnWatch watch;
        c.check();
        watch.stop();
        const QStringList log = c.opLogLines();
        qInfo("main loop: %lld turns, longest wait %lld ms; %d mails recorded as seen", watch.turns, watch.longestMs,
              c.seenListed());
        QVERIFY2(log.contains(QStringLiteral("Remote Access eMail Check - Message Total %1 - New Messages %1").arg(mails)),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(watch.longestMs < 2000, qPrintable(QStringLiteral("main loop held %1 ms").arg(watch.longestMs)));
        QVERIFY2(c.seenListed() > 0, qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(c.remote.timerActive());
    }

    // A mail whose header alone is larger than the cap ends the check once, with its line; it counts as
    // looked at, so the next check goes past it to the request after it.
    void oversizeMailEndsTheCheckOnce()
    {
        QByteArray huge = "From: <someone@else.test>\r\n";
        const QByteArray line = "X-Padding: " + QByteArray(986, 'x') + "\r\n";
        while (huge.size() <= Pop3Client::MaxReplyBytes)
            huge += line;
        peer.deliver(huge + mail(kSubject).mid(QByteArrayLiteral("From: <someone@else.test>\r\n").size()));
        peer.deliver(mail(kSubject, "Pass: x\r\nUser: bob\r\nCmd: LIST\r\nEnd:\r\n"));
        Checker c(peer.port);
        c.check();
        QVERIFY2(c.port.status() == Pop3Client::TooLargeText, qPrintable(c.port.status() + QStringLiteral("\n--- dovecot:\n") + peer.log()));
        QVERIFY(c.opLogLines().contains(Pop3Client::TooLargeText));
        QVERIFY(!c.port.statuses.contains(QStringLiteral("1 Remote Message(s) Received...")));
        QCOMPARE(c.seenListed(), 1);
        QVERIFY(c.remote.timerActive());

        c.check();
        QVERIFY(c.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 2 - New Messages 1")));
        QCOMPARE(c.port.status(), QStringLiteral("1 Remote Message(s) Received..."));
        QCOMPARE(c.seenListed(), 2);
    }

    // A server that never ends its reply ends the check at the first bound it meets; the client hangs up
    // while the server still sends, and polling goes on.
    void endlessReplyEndsTheCheck_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("replyTotalMs");
        QTest::addColumn<int>("checkMs");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("trickle, past the reply's time")
            << int(EndlessGreeting::Mode::Trickle) << 2000 << 60000 << Pop3Client::TimeoutText
            << Pop3Client::replyOverdueText(2000);
        QTest::newRow("trickle, past the check's time")
            << int(EndlessGreeting::Mode::Trickle) << 60000 << 2000 << Pop3Client::TimeoutText
            << Pop3Client::checkOverdueText(2000);
        QTest::newRow("flood, past the size cap") << int(EndlessGreeting::Mode::Flood) << 60000 << 60000
                                                  << Pop3Client::TooLargeText << Pop3Client::TooLargeText;
    }
    void endlessReplyEndsTheCheck()
    {
        QFETCH(int, mode);
        QFETCH(int, replyTotalMs);
        QFETCH(int, checkMs);
        QFETCH(QString, status);
        QFETCH(QString, logLine);
        EndlessGreeting server{EndlessGreeting::Mode(mode)};
        MailTimings t;
        t.replyMs = 1000; // longer than the trickle's pause: never silent
        t.replyTotalMs = replyTotalMs;
        t.checkMs = checkMs;
        Checker c(server.port(), t);
        c.check();
        QCOMPARE(c.port.status(), status);
        QVERIFY2(c.opLogLines().contains(logLine), qPrintable(c.opLogLines().join(QLatin1Char('\n'))));
        QTRY_VERIFY(server.clientLeft);
        QVERIFY(server.sent > 2);
        QVERIFY(c.remote.timerActive());
    }

private:
    // The private dovecot, started once for the tests here; each finds the mailbox empty.
    Pop3Peer peer;
};

QTEST_GUILESS_MAIN(TestMailbox)
#include "tst_mailbox.moc"

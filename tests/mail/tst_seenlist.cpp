// A request mail is carried out once: a copy delivered again (a new UIDL, the same Message-ID), the
// same mail listed twice in one listing, a program ended halfway through a mail's requests, and a seen
// list that can't be read must not run a request a second time. Against a private dovecot and aiosmtpd; a POP3 server of the test's own only for the
// listings dovecot never sends (one identifier twice, identifiers holding tabs and form feeds).
#include "mail/RemoteFixture.h"
#include "support/HeldAside.h"

#include "mail/SeenList.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

// A POP3 server that serves a fixed mailbox: its UIDL listing as given, message k its k-th text.
class ScriptedPop3 : public QObject
{
public:
    ScriptedPop3(QByteArray listing, QList<QByteArray> mails)
        : m_listing(std::move(listing))
        , m_mails(std::move(mails))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            s->write("+OK ready\r\n");
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                while (s->canReadLine())
                    answer(s, s->readLine().trimmed());
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    static QByteArray multi(const QByteArray &text)
    {
        QByteArray out = "+OK\r\n";
        for (const QByteArray &line : text.split('\n'))
            if (!line.isEmpty())
                out += (line.startsWith('.') ? "." : "") + line + "\n";
        return out + ".\r\n";
    }
    void answer(QTcpSocket *s, const QByteArray &command)
    {
        const QList<QByteArray> words = command.split(' ');
        const QByteArray verb = words.first().toUpper();
        const int k = words.value(1).toInt();
        const QByteArray mail = k >= 1 && k <= m_mails.size() ? m_mails[k - 1] : QByteArray();
        if (verb == "CAPA")
            s->write("-ERR\r\n");
        else if (verb == "STAT")
            s->write("+OK " + QByteArray::number(m_mails.size()) + " 1000\r\n");
        else if (verb == "UIDL")
            s->write("+OK\r\n" + m_listing + ".\r\n");
        else if (verb == "TOP")
            s->write(multi(mail.left(mail.indexOf("\r\n\r\n") + 2)));
        else if (verb == "RETR")
            s->write(multi(mail));
        else if (verb == "LIST")
            s->write("+OK " + QByteArray::number(k) + ' ' + QByteArray::number(mail.size()) + "\r\n");
        else if (verb == "QUIT") {
            s->write("+OK\r\n");
            s->disconnectFromHost();
        } else
            s->write("+OK\r\n");
    }

    QByteArray m_listing;
    QList<QByteArray> m_mails;
    QTcpServer m_server;
};

// A file made read-only where it is: bound onto itself read-only, in a mount namespace of the test
// process's own (which takes root, as CI runs; elsewhere problem() says why). Every replacement of the file
// then fails, also for root, as on a disk that went read-only; release() gives it back as it was.
class ReadOnlyFile
{
public:
    // A thread sees the mounts of the namespace it was started in: this comes before the threads that are
    // to meet the read-only file (the aside threads the seen list is written on) are started, at the
    // test program's start.
    static QString enterPrivateMounts()
    {
        static const int unshared = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return errno;
            return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
        }();
        return unshared == 0 ? QString()
                             : QStringLiteral("a mount namespace of its own needs privileges: ")
                                   + QString::fromLocal8Bit(std::strerror(unshared));
    }

    explicit ReadOnlyFile(const QString &path)
    {
        m_problem = enterPrivateMounts();
        if (!m_problem.isEmpty())
            return;
        const QByteArray native = QFile::encodeName(path);
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_problem = QStringLiteral("binding the file failed: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_native = native;
        if (::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_problem = QStringLiteral("remounting read-only failed: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~ReadOnlyFile() { release(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool isValid() const { return !m_native.isEmpty() && m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    void release()
    {
        if (!m_native.isEmpty())
            ::umount2(m_native.constData(), MNT_DETACH);
        m_native.clear();
    }

private:
    QByteArray m_native;
    QString m_problem;
};

QByteArray withId(const QString &messageId, const QString &bid)
{
    return requestMail(QStringLiteral("Bob <") + kBobAddress + QStringLiteral(">"),
                       requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: ") + bid + QStringLiteral("\r\n")),
                       kSubject, messageId.isEmpty() ? QString() : QStringLiteral("Message-ID: ") + messageId + QStringLiteral("\r\n"));
}

int changes(Program &p)
{
    return int(p.opLogLines().filter(QStringLiteral("Remote Bid Changed - ") + kListed).size());
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSeenList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Where it can't be had, the test that needs it says so and is skipped.
        ReadOnlyFile::enterPrivateMounts();
        useNewYorkAndEnglish();
        QVERIFY(peers.start(kAccount, kAccountPassword));
    }
    void init() { peers.clear(); }

    // The same request delivered three times (each copy a new UIDL): carried out once, also after a
    // restart, so the user's own later change stays. Two copies in one look: carried out once.
    void deliveredAgainCarriedOutOnce()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        const QString id = QStringLiteral("<req-1@home.test>");
        peers.pop3.deliver(withId(id, QStringLiteral("30")));
        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("30"));
        p.item(kListed).MyBid = QStringLiteral("40.00");

        peers.pop3.deliver(withId(id, QStringLiteral("30")));
        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("40.00"));
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Request Skipped - Already Handled - Message-ID ") + id));

        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.setTimings(p.remote.pop3().timings);
        restarted.startPolling();
        peers.pop3.deliver(withId(id, QStringLiteral("30")));
        const QString other = QStringLiteral("<req-2@home.test>");
        peers.pop3.deliver(withId(other, QStringLiteral("45")));
        peers.pop3.deliver(withId(other, QStringLiteral("45")));
        QCoro::waitFor(restarted.runCheck());
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("45"));
        QCOMPARE(changes(p), 2);

        // The file: the five identifiers the box lists, the empty line, the two Message-IDs.
        const QByteArray bytes = fileBytes(p.paths.data(QStringLiteral("POPList.txt")));
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        QCOMPARE(bytes.left(end + 2).count("\r\n"), 5);
        QCOMPARE(bytes.mid(end + 4), QByteArray("%3Creq-1%40home.test%3E\r\n%3Creq-2%40home.test%3E\r\n"));
    }

    // A mail is on the seen list, on disk, before the first thing it asks is done: a program ended after
    // the first of the mail's two bid changes never carries the mail out again at its next start, so the
    // user's own later change stays (the second change, never made, stays undone).
    void mailRecordedBeforeItsRequestsRun()
    {
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        const QString other = QStringLiteral("4500000012");
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.listed(other, wholeSecondsAhead(3600), QStringLiteral("11.00"), 5);
        const QString id = QStringLiteral("<two@home.test>");
        peers.pop3.deliver(requestMail(QStringLiteral("<") + kBobAddress + QStringLiteral(">"),
                                       requestBody(QStringLiteral("Item: ") + kListed + QStringLiteral("\r\nBid: 44\r\nItem: ")
                                                   + other + QStringLiteral("\r\nBid: 45\r\n")),
                                       kSubject, QStringLiteral("Message-ID: ") + id + QStringLiteral("\r\n")));

        // The program ends the moment the first change is made: what was on disk then is what a new
        // start reads.
        auto *remote = new RemoteControl(p.state, p.items, p.adder, p.smtp);
        MailTimings t = p.remote.pop3().timings;
        t.betweenMailsMs = 200; // the pause after each change, in which the program ends
        remote->setTimings(t);
        const QString path = p.paths.data(QStringLiteral("POPList.txt"));
        QByteArray onDiskAtFirstChange;
        bool ended = false;
        QObject::connect(&p.items, &ItemList::changed, remote, [&] {
            if (ended || p.item(kListed).MyBid != QLatin1String("44"))
                return;
            ended = true;
            onDiskAtFirstChange = fileBytes(path);
            remote->deleteLater();
        });
        QCoro::waitFor(remote->runCheck());
        QVERIFY(ended);
        QCOMPARE(p.item(other).MyBid, QStringLiteral("11.00"));
        QFile saved(path + QStringLiteral(".at-first-change"));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write(onDiskAtFirstChange);
        saved.close();
        SeenList atFirstChange(saved.fileName());
        QCOMPARE(QCoro::waitFor(atFirstChange.load()), SeenList::Loaded::Read);
        QVERIFY(atFirstChange.handled(id));
        QVERIFY2(onDiskAtFirstChange.startsWith("1 "), onDiskAtFirstChange.constData());

        p.item(kListed).MyBid = QStringLiteral("55.00");
        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.setTimings(p.remote.pop3().timings);
        restarted.startPolling();
        QCoro::waitFor(restarted.runCheck());
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("55.00"));
        QCOMPARE(p.item(other).MyBid, QStringLiteral("11.00"));
        QCOMPARE(changes(p), 1);
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - No New Messages")));
    }

    // What dovecot never lists: the same identifier twice, identifiers with tabs, vertical tabs, form
    // feeds and blanks in them. A mail listed twice is looked at once; every identifier survives the
    // seen list's file, so a restarted program finds nothing new. A list in the form every earlier
    // writer used is read as it was.
    void listingsDovecotNeverSends()
    {
        Program p;
        const QByteArray request = withId(QString(), QStringLiteral("30"));
        const QByteArray other = requestMail(QStringLiteral("<someone@else.test>"), QStringLiteral("Hello.\r\n"),
                                             QStringLiteral("Other mail"));
        const QList<QByteArray> odd{"a\tb", "\tlead", "trail\t", "v\x0bt", "f\x0c", " blank", "end\x0b"};
        QByteArray listing = "1 twice\r\n2 twice\r\n";
        QList<QByteArray> mails{request, request};
        for (const QByteArray &uid : odd) {
            mails.append(other);
            listing += QByteArray::number(mails.size()) + ' ' + uid + "\r\n";
        }
        ScriptedPop3 server(listing, mails);
        p.account(server.port(), mailpeers::freePort());
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("30"));
        QCOMPARE(changes(p), 1);
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 9 - New Messages 8")));

        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.startPolling();
        QCoro::waitFor(restarted.seen().whenRead());
        for (const QByteArray &uid : odd)
            QVERIFY2(restarted.seen().contains(QString::fromLatin1(uid)), uid.toPercentEncoding().constData());
        QCoro::waitFor(restarted.runCheck());
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 9 - No New Messages")));
        QCOMPARE(changes(p), 1);

        // A seen list as earlier writers left it: the listing and one more line end.
        QFile file(p.paths.data(QStringLiteral("POPList.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("1 twice\r\n3 a\tb\r\n\r\n");
        file.close();
        SeenList earlier(file.fileName());
        QCOMPARE(QCoro::waitFor(earlier.load()), SeenList::Loaded::Read);
        QVERIFY(earlier.contains(QStringLiteral("twice")));
        QVERIFY(earlier.contains(QStringLiteral("a\tb")));
        QVERIFY(!earlier.contains(QStringLiteral("a")));
        QVERIFY(!earlier.catchingUp());
    }

    // A seen list that can't be read is reported and copied aside unchanged; the next look marks what
    // the box holds as seen and carries none of it out (the request in it may have been carried out
    // before); the look after it carries out what is new, once it is recorded (where nothing can be
    // written, nothing is carried out).
    void unreadableSeenListMarksTheBoxSeen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("folder"); // the name is a folder: nothing can be read
        QTest::newRow("zeros") << QByteArray(64, '\0') << false;
        QTest::newRow("cut off") << QByteArray("1 abc\r\n2 de") << false;
        QTest::newRow("no end line") << QByteArray("1 abc\r\n") << false;
        QTest::newRow("not a listing") << QByteArray("hello world\r\n\r\n") << false;
        QTest::newRow("bad Message-ID line") << QByteArray("1 abc\r\n\r\n<id@x> y\r\n") << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }
    void unreadableSeenListMarksTheBoxSeen()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, folder);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        const QString path = p.paths.data(QStringLiteral("POPList.txt"));
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        peers.pop3.deliver(withId(QStringLiteral("<old@home.test>"), QStringLiteral("30")));

        p.remote.startPolling();
        QCoro::waitFor(p.remote.seen().whenRead());
        const QStringList log = p.opLogLines();
        const QString reported = folder ? QStringLiteral("Remote Access Seen List Not Readable - ") + path
                                        : QStringLiteral("Remote Access Seen List Damaged - ") + path;
        const auto line = std::find_if(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(reported); });
        QVERIFY2(line != log.end(), qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(line->endsWith(QStringLiteral(" - Mail In The Box Will Be Marked As Seen, Not Carried Out")));
        QCOMPARE(p.port.status(), *line);
        QVERIFY(p.remote.seen().catchingUp());
        if (!folder) {
            QVERIFY(!p.remote.seen().copy().isEmpty());
            QVERIFY(line->contains(QStringLiteral(" - Copy: ") + p.remote.seen().copy() + QStringLiteral(" - ")));
            QCOMPARE(fileBytes(p.remote.seen().copy()), content);
        }

        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("10.00"));
        const QString notWritten = QStringLiteral("Remote Access Seen List Not Written - ") + path
                                   + QStringLiteral(" - Requests Not Carried Out");
        // Where nothing can be written the list is not rebuilt: it catches up until it can be.
        QCOMPARE(p.opLogLines().contains(QStringLiteral(
                     "Remote Access eMail Check - Seen List Rebuilt - 1 New Messages Marked As Seen, None Carried Out")),
                 !folder);
        QCOMPARE(p.opLogLines().contains(notWritten), folder);
        QCOMPARE(p.remote.seen().catchingUp(), folder);

        peers.pop3.deliver(withId(QStringLiteral("<new@home.test>"), QStringLiteral("35")));
        p.check();
        if (folder) {
            // Nothing can be written there: a request is carried out only once it is recorded on disk.
            QCOMPARE(p.item(kListed).MyBid, QStringLiteral("10.00"));
            QCOMPARE(p.opLogLines().filter(notWritten).size(), 2);
            return;
        }
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("35"));
        QCOMPARE(changes(p), 1);
    }

    // A seen list that can't be written loses no request: a look that can't record its mails carries
    // none of them out, and they are new again at the next look, which carries the request out once it
    // can record it (also when an ordinary mail comes with it); a restarted program never again.
    void requestRunsOnceTheListIsWritten()
    {
        const QString noMounts = ReadOnlyFile::enterPrivateMounts();
        if (!noMounts.isEmpty())
            QSKIP(qPrintable(noMounts));
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        const QString path = p.paths.data(QStringLiteral("POPList.txt"));
        const auto ordinary = [](int k) {
            return requestMail(QStringLiteral("<someone@else.test>"), QStringLiteral("Hello.\r\n"),
                               QStringLiteral("Other mail ") + QString::number(k));
        };
        peers.pop3.deliver(ordinary(1));
        p.check();
        const QByteArray before = fileBytes(path);
        QVERIFY2(before.startsWith("1 "), before.constData());

        ReadOnlyFile readOnly(path);
        if (!readOnly.isValid())
            QSKIP(qPrintable(readOnly.problem()));
        peers.pop3.deliver(withId(QStringLiteral("<kept@home.test>"), QStringLiteral("30")));
        p.check();
        p.check();
        const QString notWritten = QStringLiteral("Remote Access Seen List Not Written - ") + path
                                   + QStringLiteral(" - Requests Not Carried Out");
        QCOMPARE(p.opLogLines().filter(notWritten).size(), 2);
        QCOMPARE(p.port.status(), notWritten);
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("10.00"));
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!p.remote.seen().handled(QStringLiteral("<kept@home.test>")));

        readOnly.release();
        peers.pop3.deliver(ordinary(2));
        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("30"));
        QCOMPARE(changes(p), 1);

        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.setTimings(p.remote.pop3().timings);
        restarted.startPolling();
        QCoro::waitFor(restarted.runCheck());
        QCOMPARE(changes(p), 1);
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 3 - No New Messages")));
    }

    // The seen list is read on an aside thread, at the start and when remote control is switched on: the
    // main loop goes on while it is read (here it is held from being read at all), and a check that
    // comes meanwhile waits for it before it logs in, then goes by it: the request handled before is not
    // carried out again.
    void seenListReadAside_data()
    {
        QTest::addColumn<bool>("switchedOn");
        QTest::newRow("at the start") << false;
        QTest::newRow("switched on") << true;
    }
    void seenListReadAside()
    {
        QFETCH(bool, switchedOn);
        Program p;
        p.account(peers.pop3.port, peers.smtp.port);
        p.listed(kListed, wholeSecondsAhead(3600), QStringLiteral("10.00"), 5);
        peers.pop3.deliver(withId(QStringLiteral("<aside@home.test>"), QStringLiteral("30")));
        p.check();
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("30"));
        p.item(kListed).MyBid = QStringLiteral("40.00");
        const QSet<QString> recorded = p.remote.seen().uids();
        QCOMPARE(recorded.size(), 1);

        Keys::Remote::EnableRem.set(p.settings, !switchedOn);
        RemoteControl restarted(p.state, p.items, p.adder, p.smtp);
        restarted.setTimings(p.remote.pop3().timings);
        auto held = std::make_unique<HeldAside>();
        restarted.startPolling();
        if (switchedOn) {
            QVERIFY(!restarted.timerActive());
            restarted.EmailIcon_Click();
        }
        QVERIFY(restarted.timerActive());
        QVERIFY(restarted.seen().uids().isEmpty());
        const int logins = peers.pop3.logins();
        QCoro::Task<> checking = restarted.runCheck();
        const auto loggedIn = [&] { return peers.pop3.logins() > logins; };
        QVERIFY(!QCoro::waitFor(waitUntil(500, loggedIn)));
        QVERIFY(restarted.seen().uids().isEmpty());

        held.reset();
        QCoro::waitFor(std::move(checking));
        QCOMPARE(restarted.seen().uids(), recorded);
        QCOMPARE(p.item(kListed).MyBid, QStringLiteral("40.00"));
        QCOMPARE(changes(p), 1);
        QVERIFY(p.opLogLines().contains(QStringLiteral("Remote Access eMail Check - Message Total 1 - No New Messages")));
    }

    // A record lets go of the list it replaced and of the listing it was given (for a large mailbox,
    // hundreds of thousands of identifiers each) on an aside thread, not on the main loop: with every
    // aside thread held once the file is written, the record resumes its caller with both still held by
    // its job, and they are let go once a thread is free.
    void recordLetsGoOfTheOldListAside()
    {
        QTemporaryDir dir;
        SeenList seen(dir.filePath(QStringLiteral("POPList.txt")));
        QCoro::waitFor(seen.load());
        const QString a = QStringLiteral("uid-a"), b = QStringLiteral("uid-b");
        QVERIFY(QCoro::waitFor(seen.record({a}, {{QStringLiteral("1"), a}})));
        // Copies that share what the record holds: each is the last holder once the record let go.
        const QSet<QString> old = seen.uids();
        QVector<SeenList::Listed> listing{{QStringLiteral("1"), a}, {QStringLiteral("2"), b}};
        const QVector<SeenList::Listed> given = listing;

        QCoro::Task<bool> recording = seen.record({b}, std::move(listing));
        // After the write (queued first), every aside thread waits.
        HeldAside held;
        QVERIFY(QCoro::waitFor(std::move(recording)));
        QCOMPARE(seen.uids(), (QSet<QString>{a, b}));
        QVERIFY(!old.isDetached());
        QVERIFY(!given.isDetached());

        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(old.isDetached() && given.isDetached(), 30000);
    }

    // The note of requests taken and not done, as a start reads it with the list: a request counts as
    // left over by an earlier run only when its mail was recorded (by identifier or by Message-ID), and
    // all of them when the list is damaged (its catch-up carries nothing out); one whose mail never was
    // is new again. Each field comes back as written, blanks, percent signs and an empty one too.
    void takenRequestsLeftOver_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("leftOver"); // the items of the entries handed out
        const QByteArray both = "1 uid-a\r\n2 uid-b\r\n\r\n";
        QTest::newRow("both mails recorded") << both << QStringList{QStringLiteral("111"), QStringLiteral("222")};
        QTest::newRow("one mail recorded") << QByteArray("1 uid-a\r\n\r\n") << QStringList{QStringLiteral("111")};
        QTest::newRow("recorded by Message-ID only")
            << QByteArray("\r\n%3Cb%40home.test%3E\r\n") << QStringList{QStringLiteral("222")};
        QTest::newRow("no list") << QByteArray() << QStringList();
        QTest::newRow("a damaged list") << QByteArray("not a list") << QStringList{QStringLiteral("111"), QStringLiteral("222")};
    }
    void takenRequestsLeftOver()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, leftOver);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("POPList.txt"));
        if (!list.isEmpty())
            QVERIFY(writeWholeFile(path, list));
        const QVector<SeenList::Taken> taken{
            {QStringLiteral("uid-a"), QStringLiteral("<a@home.test>"), QStringLiteral("bob@home.test"), kBob,
             QStringLiteral("111"), QStringLiteral("12 %20 5"), false},
            {QStringLiteral("uid-b"), QStringLiteral("<b@home.test>"), QStringLiteral("bob@home.test"), kBob,
             QStringLiteral("222"), QString(), true}};
        {
            SeenList before(path);
            QVERIFY(QCoro::waitFor(before.noteTaken(taken)));
        }
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("RemoteTaken.txt"))));
        SeenList seen(path);
        QCoro::waitFor(seen.load());
        const QVector<SeenList::Taken> left = seen.takeLeftOver();
        QStringList items;
        for (const SeenList::Taken &t : left) {
            items.append(t.item);
            QCOMPARE(t, taken.at(t.item == QLatin1String("111") ? 0 : 1));
        }
        QCOMPARE(items, leftOver);
        QVERIFY(seen.takeLeftOver().isEmpty());
        // Once named, the note goes.
        QVERIFY(QCoro::waitFor(seen.noteTaken({})));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("RemoteTaken.txt"))));
    }

private:
    // Started once for all the tests here; each test finds both mailboxes empty.
    MailPeers peers;
};

QTEST_GUILESS_MAIN(TestSeenList)
#include "tst_seenlist.moc"

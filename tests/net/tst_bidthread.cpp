// The bid thread's promise: an armed bid goes out once, at its moment or when it is fired; a disarm
// answers for certain whether it went; a bid armed again before its moment goes out as armed last.
#include "common/Wait.h"
#include "net/BidThread.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {
// A web server that answers every request with a short page and keeps what each connection sent.
struct Server
{
    QTcpServer server;
    QList<QByteArray> received; // one per connection, once something arrived on it
    bool answering = true;      // false: requests are taken in and left unanswered
    QList<QPointer<QTcpSocket>> waiting;
    int opened = 0, closed = 0; // connections

    Server()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++opened;
                const int slot = int(received.size());
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, slot] {
                    if (received.size() <= slot)
                        received.resize(slot + 1);
                    received[slot] += s->readAll();
                    if (!received[slot].contains("\r\n\r\n"))
                        return;
                    if (answering)
                        answer(s);
                    else
                        waiting << s;
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    ++closed;
                    s->deleteLater();
                });
            }
        });
    }
    static void answer(QTcpSocket *s)
    {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    }
    void answerWaiting()
    {
        for (QTcpSocket *s : std::as_const(waiting))
            if (s)
                answer(s);
        waiting.clear();
    }
    QList<QByteArray> requests() const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : received)
            if (!r.isEmpty())
                out.append(r);
        return out;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/bid").arg(server.serverPort())); }
};

QByteArray requestOf(const QByteArray &body)
{
    return "POST /bid HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// What the thread reported, in order.
struct Reports
{
    QList<qint64> handedAt;
    QList<DirectPost::Answer> answers;
    explicit Reports(BidThread &thread)
    {
        QObject::connect(&thread, &BidThread::handedOver, &thread, [this](const QString &, qint64 at) { handedAt << at; });
        QObject::connect(&thread, &BidThread::answered, &thread,
                         [this](const QString &, const DirectPost::Answer &a) { answers << a; });
    }
};

BidThread::Bid bidOf(const Server &server, const QByteArray &body, qint64 inMs)
{
    BidThread::Bid b;
    b.key = QStringLiteral("123 bob");
    b.url = server.url();
    b.request = requestOf(body);
    b.dueNs = inMs < 0 ? BidThread::Never : BidThread::steadyNs() + inMs * 1'000'000;
    b.maxBytes = 1 << 20;
    return b;
}
} // namespace

class TestBidThread : public QObject
{
    Q_OBJECT
private slots:
    void goesOnceAtItsMoment();
    void disarmBeforeTheMomentKeepsItBack();
    void disarmAfterTheWriteIsRefused();
    void armedAgainGoesAsArmedLast();
    void firedWithoutAMoment();
    void noConnectionIsAnsweredAtItsMoment();
    void untakenConnectionClosedOnTheBidThread();
};

void TestBidThread::goesOnceAtItsMoment()
{
    Server server;
    BidThread thread;
    Reports r(thread);
    const qint64 armedAt = BidThread::steadyNs();
    BidThread::Bid bid = bidOf(server, "maxbid=1", 300);
    const qint64 due = bid.dueNs;
    QVERIFY(thread.arm(bid));
    QVERIFY(thread.holds(bid.key));
    QTRY_COMPARE(r.answers.size(), 1);
    QCOMPARE(r.handedAt.size(), 1);
    // Written at its moment, not before.
    QVERIFY(r.handedAt.first() >= due);
    QVERIFY(due > armedAt);
    const DirectPost::Answer &a = r.answers.first();
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body, QByteArray("ok"));
    QCOMPARE(server.requests(), QList<QByteArray>{requestOf("maxbid=1")});
    QVERIFY(!thread.holds(bid.key));
}

void TestBidThread::disarmBeforeTheMomentKeepsItBack()
{
    Server server;
    BidThread thread;
    Reports r(thread);
    const BidThread::Bid bid = bidOf(server, "maxbid=1", 400);
    QVERIFY(thread.arm(bid));
    QCOMPARE(thread.disarm(bid.key), BidThread::Disarm::Disarmed);
    QCOMPARE(thread.disarm(bid.key), BidThread::Disarm::NotArmed);
    QVERIFY(!QCoro::waitFor(waitUntil(900, [&] { return !server.requests().isEmpty() || !r.answers.isEmpty(); })));
}

void TestBidThread::disarmAfterTheWriteIsRefused()
{
    Server server;
    server.answering = false;
    BidThread thread;
    Reports r(thread);
    const BidThread::Bid bid = bidOf(server, "maxbid=1", 50);
    QVERIFY(thread.arm(bid));
    QTRY_COMPARE(r.handedAt.size(), 1);
    QCOMPARE(thread.disarm(bid.key), BidThread::Disarm::AlreadySent);
    // Nor can it be armed over.
    QVERIFY(!thread.arm(bidOf(server, "maxbid=2", 50)));
    server.answerWaiting();
    QTRY_COMPARE(r.answers.size(), 1);
    QCOMPARE(server.requests(), QList<QByteArray>{requestOf("maxbid=1")});
}

void TestBidThread::armedAgainGoesAsArmedLast()
{
    Server server;
    BidThread thread;
    Reports r(thread);
    QVERIFY(thread.arm(bidOf(server, "maxbid=1", 300)));
    QVERIFY(thread.arm(bidOf(server, "maxbid=2", 400)));
    QTRY_COMPARE(r.answers.size(), 1);
    QVERIFY(!QCoro::waitFor(waitUntil(500, [&] { return r.answers.size() > 1; })));
    QCOMPARE(server.requests(), QList<QByteArray>{requestOf("maxbid=2")});
}

void TestBidThread::firedWithoutAMoment()
{
    Server server;
    BidThread thread;
    Reports r(thread);
    const BidThread::Bid bid = bidOf(server, "maxbid=1", -1);
    QVERIFY(thread.arm(bid));
    QVERIFY(!QCoro::waitFor(waitUntil(300, [&] { return !server.requests().isEmpty(); })));
    thread.fireNow(bid.key);
    thread.fireNow(bid.key);
    QTRY_COMPARE(r.answers.size(), 1);
    QCOMPARE(server.requests().size(), 1);
}

// A host that refuses the connection still answers the bid: a failure, at its moment, never before it
// and never silence (the main thread would wait for the bid's answer for ever).
void TestBidThread::noConnectionIsAnsweredAtItsMoment()
{
    BidThread::Bid bid;
    {
        Server gone;
        bid = bidOf(gone, "maxbid=1", 300);
    } // its port is closed now: the connection is refused
    BidThread thread;
    Reports r(thread);
    const qint64 due = bid.dueNs;
    QVERIFY(thread.arm(bid));
    QTRY_COMPARE(r.answers.size(), 1);
    QVERIFY(BidThread::steadyNs() >= due);
    QVERIFY(r.handedAt.isEmpty());
    QVERIFY(!r.answers.first().sent);
    QCOMPARE(r.answers.first().end, DirectPost::Answer::End::Failed);
    QVERIFY(!thread.holds(bid.key));
}

// A connection opened ahead for a bid that was then taken back is closed once it has waited too long,
// by the thread that owns it: the bid thread's connections are never touched from the main thread.
void TestBidThread::untakenConnectionClosedOnTheBidThread()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("thread"), QRegularExpression::CaseInsensitiveOption));
    Server server;
    BidThread thread;
    const BidThread::Bid bid = bidOf(server, "maxbid=1", 500);
    QVERIFY(thread.arm(bid));
    QTRY_COMPARE(server.opened, 1);
    QCOMPARE(thread.disarm(bid.key), BidThread::Disarm::Disarmed);
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, DirectPost::PreparedLifeMs + 2000);
    QVERIFY(server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestBidThread)
#include "tst_bidthread.moc"

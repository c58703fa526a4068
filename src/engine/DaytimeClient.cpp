#include "engine/DaytimeClient.h"

#include "common/Clock.h"
#include "common/Wait.h"

#include <QTcpSocket>

namespace {

// A reply is complete once a line holding text has ended; a line end before any text (NIST servers
// start with one) does not count.
bool lineEnded(const QByteArray &data)
{
    const int firstText = [&] {
        for (int i = 0; i < data.size(); ++i)
            if (data[i] != '\n' && data[i] != '\r')
                return i;
        return -1;
    }();
    return firstText >= 0 && data.indexOf('\n', firstText) >= 0;
}

// Digits only, exactly as many as expected; -1 otherwise.
int number(const QByteArray &field)
{
    if (field.isEmpty())
        return -1;
    int n = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

QCoro::Task<DaytimeReply> DaytimeClient::query(QString host, quint16 port, int timeoutMs, const Clock &clock)
{
    DaytimeReply r;
    QTcpSocket socket;
    bool done = false;
    bool failed = false;

    // Emitted right before the connection attempt, after any name lookup: the lookup's time would
    // only widen what the reading can tell, and the server can't have read its clock before this.
    QObject::connect(&socket, &QTcpSocket::stateChanged, [&](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            r.sentClockMs = clock.nowMs();
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        if (r.text.isEmpty())
            r.arrivalClockMs = clock.nowMs();
        r.text += socket.readAll();
        if (lineEnded(r.text))
            done = true;
    });
    const auto closed = [&] {
        if (!r.text.isEmpty())
            done = true;
        else
            failed = true;
    };
    QObject::connect(&socket, &QTcpSocket::disconnected, closed);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) {
            // The rest of the reply may still sit in the buffer.
            if (socket.bytesAvailable() > 0)
                r.text += socket.readAll();
            closed();
            return;
        }
        r.error = socket.errorString();
        failed = true;
    });

    socket.connectToHost(host, port);
    const auto ended = [&] { return done || failed; };
    co_await waitUntil(timeoutMs, ended);
    // Closing must not turn a reply cut off by the time limit into a complete one.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();

    if (done)
        r.outcome = DaytimeReply::Received;
    else if (failed)
        r.outcome = DaytimeReply::Failed;
    else
        r.outcome = DaytimeReply::TimedOut;
    co_return r;
}

DaytimeTime DaytimeClient::parse(const QByteArray &reply)
{
    DaytimeTime t;
    const int p = reply.indexOf('-');
    if (p < 2)
        return t;
    const int yr = number(reply.mid(p - 2, 2));
    const int mo = number(reply.mid(p + 1, 2));
    const int da = number(reply.mid(p + 4, 2));
    const QByteArray time = reply.mid(p + 7, 8);
    if (time.size() != 8 || time[2] != ':' || time[5] != ':')
        return t;
    const int hh = number(time.mid(0, 2));
    const int mm = number(time.mid(3, 2));
    const int ss = number(time.mid(6, 2));
    // A daytime reply states the present, so its two-digit year is of this century.
    const QDate date(2000 + yr, mo, da);
    const QTime clockTime(hh, mm, ss);
    if (yr < 0 || !date.isValid() || !clockTime.isValid())
        return t;

    QByteArray adv = reply.mid(p + 23, 5).trimmed();
    const int dot = adv.indexOf('.');
    if (dot >= 0)
        adv.truncate(dot);
    bool advOk = false;
    const int ms = adv.toInt(&advOk);
    t.msAdvance = advOk && ms > 0 ? ms : 0;
    t.utc = QDateTime(date, clockTime, Qt::UTC);
    t.ok = true;
    return t;
}

#pragma once
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

class Clock;

// One exchange with a daytime server (TCP, port 13 by default): connect, collect the reply until the
// server closes or a line with text has ended, within a time limit. A reply may come in any number of
// pieces; it is taken as a whole only when complete.
struct DaytimeReply
{
    enum Outcome {
        Received, // a complete reply
        Failed,   // refused, unreachable, closed without a reply, or another socket error
        TimedOut, // no complete reply in time (a silent server)
    };
    Outcome outcome = Failed;
    QByteArray text;
    QString error;          // the socket's own description when it failed
    // The program clock when the connection went out (after the name lookup) and at the reply's first
    // byte: the server reads its clock in between, once it has taken the connection.
    qint64 sentClockMs = 0;
    qint64 arrivalClockMs = 0;
};

// The time a NIST daytime reply states. Fields are read by their places around the first "-":
// two-digit year before it, then month, day, the UTC time, and msADV, the milliseconds by which the
// server advanced its time code to make up for the way to us.
struct DaytimeTime
{
    bool ok = false;
    QDateTime utc;   // whole seconds, UTC
    int msAdvance = 0;
};

class DaytimeClient
{
public:
    static QCoro::Task<DaytimeReply> query(QString host, quint16 port, int timeoutMs, const Clock &clock);
    static DaytimeTime parse(const QByteArray &reply);
};

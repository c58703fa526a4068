#pragma once
#include "sandbox/HttpMessage.h"

#include <QJsonObject>
#include <QString>

namespace sandbox {

// A fault or timing setting laid over the answers of one route: which requests it matches (logical
// host, method, start of path and query) and what it does to their answers.
struct Knob
{
    QString host;           // logical host; empty or "*" = every host
    QByteArray method;      // empty or "*" = every method
    QByteArray pathPrefix;  // start of the target, letter case ignored; empty = every target
    QByteArray item;        // the request's "item" parameter (address or form); empty = any
    QByteArray withParam;   // a parameter the request must carry ("key": a bid placement); empty = any
    QByteArray withoutParam; // a parameter the request must not carry; empty = any

    int delayMs = 0;        // wait before answering
    int stallAfter = -1;    // send this many body bytes, then stall (-1: no stall)
    int stallMs = -1;       // stall length in ms; -1 = until the client gives up
    int status = 0;         // status override (0: keep the handler's)
    Response::Drop drop = Response::Drop::None; // close without answer (with stallAfter: after those bytes), or reset
    int times = -1;         // matching requests it still applies to; -1 = no limit

    bool matches(const Request &r) const;
    void applyTo(Response &r) const;

    // JSON form: {"host","method","path","item","withParam","withoutParam","delayMs","stallAfter",
    //             "stallMs","status","drop":"none|close|reset","times"}
    static Knob fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

// Route matching shared by routes and knobs.
bool routeMatches(const QString &host, const QByteArray &method, const QByteArray &pathPrefix,
                  const Request &r);

} // namespace sandbox

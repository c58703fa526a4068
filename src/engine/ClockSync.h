#pragma once
#include "engine/ClockReadings.h"
#include "engine/DaytimeClient.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct AppState;
class HttpExchange;
class Questions;

// Clock synchronisation: reads the exact time from the daytime servers (Options\TimeSync "0") or from
// the site's time page ("1") and corrects the program clock by the difference. The system clock is never
// touched: the correction moves the program clock, which every remaining-time count uses, and from then
// on the program clock runs on a clock the system's steps don't move (Clock).
//
// Both sources state whole seconds, so one reading leaves the clock up to half a second wrong. The
// source is read several times instead, each reading timed so that the source's second would begin
// halfway through its exchange if the clock were off by the middle of what the readings so far allow;
// together they pin where the source's second begins (ClockReadings). The readings stop once that is
// known to about one round trip, the last two readings have confirmed both its edges (a site whose
// clock stepped before them shows it) and the readings pin one of the source's clocks however it
// changed clocks during them, twice at most (a second step, another host answering), after
// MaxReadings, or after ReadingSpanMs. A daytime
// server is asked no more than once every four seconds, as the public servers require, so the readings
// go to the listed servers in turn; a single server gives fewer readings in the span. The clock is
// corrected only as far as the readings support; readings that disagree leave it as it was and the run
// fails.
//
// Settings: Options\TimeSync; Hosts\Daytime0 .. Hosts\Daytime6 (host or host:port, tried in that
// order for the first reading; the one that answered and those after it for the rest) and
// Hosts\DaytimePort (default 13); the time page is on the site's time-page host (Hosts\TimePage).
class ClockSync : public QObject
{
    Q_OBJECT
public:
    static constexpr int ServerCount = 7;
    static constexpr quint16 DefaultDaytimePort = 13;
    static const QStringList &defaultDaytimeHosts();

    static const QString TimePagePath;

    // http: the site exchange the time page is fetched with (the time page fails without one);
    // questions: the key state that asks for the detailed result.
    ClockSync(AppState &state, HttpExchange *http, Questions &questions, QObject *parent = nullptr);

    // Reads the time from the chosen source and sets the program clock, or reports the failure.
    // Refused while Downloading is set.
    QCoro::Task<> SetSysClock();

    // How long one daytime server may take to answer (5 s).
    void setDaytimeWaitMs(int ms) { m_daytimeWaitMs = ms; }
    // The least time between the end of one daytime query and the start of the next to the same
    // server (4 s, the public servers' rule).
    void setDaytimeSpacingMs(int ms) { m_daytimeSpacingMs = ms; }
    // The most readings one run takes (ClockReadings::MaxReadings).
    void setMaxReadings(int n) { m_maxReadings = n; }

    // No reading starts later than this after the run's first. A sync holds the busy flag (an add or
    // a refresh waits for it) and runs right before the two-minute warning of a bid, so it is short.
    static constexpr int ReadingSpanMs = 10000;

    // "3 Seconds Ahead.", "3 Seconds Behind." or "0 Seconds Difference." for diff = source - program
    // clock in whole seconds.
    static QString resultText(qint64 diffSecs);
    // A number as the format "0.##" writes it: at most two decimals, trailing zeros dropped, the
    // decimal separator always written ("1.52", "1.5", "2.").
    static QString formatHashes(double value, const QString &decimalSep);
    // A number as the format "0.000" writes it.
    static QString formatThousandths(double value, const QString &decimalSep);

signals:
    // A daytime query runs: the main window takes no input and its one-second tick stops meanwhile.
    void daytimeQueryRunning(bool running);

private:
    // What one run read of its source.
    struct Readings
    {
        ClockReadings readings;
        int server = 0; // the daytime server that answered
        QElapsedTimer sinceFirst;
    };

    QCoro::Task<Readings> fromDaytimeServers();
    QCoro::Task<Readings> fromTimePage();
    // One query to a daytime server, no sooner than its spacing allows, with the window taking no
    // input meanwhile.
    QCoro::Task<DaytimeReply> queryDaytime(int server, QString host, quint16 port);
    bool moreReadings(const Readings &readings) const;
    // Waits for the program-clock moment ms; false, at once, when the reading would start later than
    // ReadingSpanMs after the first.
    QCoro::Task<bool> pauseUntilReading(const Readings &read, qint64 ms);
    void setAndReport(const Readings &readings, double elapsedSecs, bool nist);
    void fail(const QString &why = {});

    AppState &m_state;
    HttpExchange *m_http;
    Questions &m_questions;
    int m_daytimeWaitMs = 5000;
    int m_daytimeSpacingMs = 4000;
    int m_maxReadings = ClockReadings::MaxReadings;
    // Per daytime server ("host:port"): when it may be asked again.
    QHash<QString, QDeadlineTimer> m_daytimeFree;
};

#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct AppState;
class HttpExchange;
class Questions;

// Clock synchronisation: reads the exact time from the daytime servers (Options\TimeSync "0") or from
// the site's time page ("1") and corrects the program clock by the difference. The system clock is never
// touched: the correction becomes the program clock's offset, which every remaining-time count uses.
// Each reading is taken as the source's time at the middle of its exchange, so half the exchange's
// round trip is added to it; a reading in whole seconds counts as the middle of its second. The
// correction is made only when the measured difference is larger than the reading's own uncertainty
// (half the round trip plus half a second); otherwise the clock stays as it is.
//
// Settings: Options\TimeSync; Hosts\Daytime0 .. Hosts\Daytime6 (host or host:port, tried in that
// order) and Hosts\DaytimePort (default 13); the time page is on the site's time-page host
// (Hosts\TimePage).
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
    // Pause between readings of the time page (2 s).
    void setTimePagePauseMs(int ms) { m_timePagePauseMs = ms; }

    // "3 Seconds Ahead.", "3 Seconds Behind." or "0 Seconds Difference." for diff = source - program
    // clock in whole seconds.
    static QString resultText(qint64 diffSecs);
    // The time page is read up to three times, 2 s apart: the first reading is taken when it puts the
    // program clock at most 2 s behind (or ahead by any amount), the second when it agrees with the
    // first to a second, the third always. diff: source - program clock in whole seconds.
    static bool timePageSettles(int attempt, qint64 firstDiff, qint64 diff);
    // A number as the format "0.##" writes it: at most two decimals, trailing zeros dropped, the
    // decimal separator always written ("1.52", "1.5", "2.").
    static QString formatHashes(double value, const QString &decimalSep);
    // A number as the format "0.000" writes it.
    static QString formatThousandths(double value, const QString &decimalSep);

signals:
    // A daytime query runs: the main window takes no input and its one-second tick stops meanwhile.
    void daytimeQueryRunning(bool running);

private:
    struct Reading
    {
        bool ok = false;
        qint64 deltaMs = 0;     // source time - program clock, milliseconds
        qint64 roundTripMs = 0; // of the exchange the reading came from
        int server = 0;         // index of the daytime server that answered
    };

    QCoro::Task<Reading> fromDaytimeServers();
    QCoro::Task<Reading> fromTimePage();
    void setAndReport(const Reading &reading, double elapsedSecs, bool nist);
    void fail();

    AppState &m_state;
    HttpExchange *m_http;
    Questions &m_questions;
    int m_daytimeWaitMs = 5000;
    int m_timePagePauseMs = 2000;
};

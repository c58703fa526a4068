#include "engine/ClockSync.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/TimeZoneValues.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "engine/DaytimeClient.h"
#include "engine/TimePageReader.h"
#include "net/HttpExchange.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"

#include <QElapsedTimer>
#include <QtMath>

namespace {

const QString Hosts = QStringLiteral("Hosts");

// A time stated in whole seconds stands for any moment of that second; its middle is the best guess.
constexpr qint64 HalfSecond = 500;

QString setting(const AppState &state, const QString &section, const QString &key, const QString &def)
{
    return state.settings.value(section, key, def);
}

// "host" or "host:port".
void splitHost(const QString &entry, quint16 defaultPort, QString &host, quint16 &port)
{
    host = entry.trimmed();
    port = defaultPort;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const uint p = host.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = quint16(p);
            host.truncate(colon);
        }
    }
}

QString signedSecs(qint64 ms)
{
    return (ms < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(qAbs(ms) / 1000.0, 'f', 3);
}

} // namespace

const QStringList &ClockSync::defaultDaytimeHosts()
{
    static const QStringList hosts{
        QStringLiteral("time.nist.gov"),       QStringLiteral("time-a-g.nist.gov"),
        QStringLiteral("time-b-g.nist.gov"),   QStringLiteral("time-c-g.nist.gov"),
        QStringLiteral("time-a-wwv.nist.gov"), QStringLiteral("time-b-wwv.nist.gov"),
        QStringLiteral("time-c-wwv.nist.gov"),
    };
    return hosts;
}

const QString ClockSync::TimePagePath = QStringLiteral("/aw-cgi/eBayISAPI.dll?TimeShow");

ClockSync::ClockSync(AppState &state, HttpExchange *http, Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_http(http)
    , m_questions(questions)
{
}

QCoro::Task<> ClockSync::SetSysClock()
{
    if (m_state.Downloading) {
        m_state.status(QStringLiteral("Busy, Download In Progress...."));
        co_return;
    }
    QElapsedTimer run;
    run.start();
    // Free on entry (checked above), so giving back its earlier value frees it again.
    const BusyFlag downloading(m_state.Downloading);

    const QString source = Keys::Options::TimeSync.text(m_state.settings).trimmed();
    Reading reading;
    if (source == QLatin1String("1")) {
        reading = co_await fromTimePage();
        if (!reading.ok) {
            fail();
            co_return;
        }
        setAndReport(reading, run.elapsed() / 1000.0, false);
        co_return;
    }

    // The daytime query runs with the window taking no input and the one-second tick stopped.
    emit daytimeQueryRunning(true);
    reading = co_await fromDaytimeServers();
    const double elapsed = run.elapsed() / 1000.0;
    emit daytimeQueryRunning(false);
    if (!reading.ok) {
        fail();
        co_return;
    }
    setAndReport(reading, elapsed, true);
}

QCoro::Task<ClockSync::Reading> ClockSync::fromDaytimeServers()
{
    Reading reading;
    const QString portText = setting(m_state, Hosts, QStringLiteral("DaytimePort"), QString::number(DefaultDaytimePort));
    const uint p = portText.trimmed().toUInt();
    const quint16 defaultPort = p > 0 && p < 65536 ? quint16(p) : DefaultDaytimePort;

    DaytimeReply reply;
    int server = 0;
    for (; server < ServerCount; ++server) {
        m_state.status(QStringLiteral("Retrieving NIST Time......Connecting to Server ") + QString::number(server));
        const QString entry = setting(m_state, Hosts, QStringLiteral("Daytime") + QString::number(server),
                                      defaultDaytimeHosts().value(server));
        QString host;
        quint16 port;
        splitHost(entry, defaultPort, host, port);
        if (host.isEmpty())
            continue;
        reply = co_await DaytimeClient::query(host, port, m_daytimeWaitMs, m_state.clock);
        if (reply.outcome == DaytimeReply::Received)
            break;
    }
    if (server >= ServerCount)
        co_return reading;

    const DaytimeTime t = DaytimeClient::parse(reply.text);
    if (!t.ok)
        co_return reading;
    // The time code was advanced by msADV to stand for the moment it reaches us; we measured the way
    // ourselves, so take the server's guess back out and put half our round trip in its place.
    const qint64 sourceAtArrival = t.utc.toMSecsSinceEpoch() + HalfSecond - t.msAdvance + reply.roundTripMs / 2;
    reading.ok = true;
    reading.deltaMs = sourceAtArrival - reply.arrivalClockMs;
    reading.roundTripMs = reply.roundTripMs;
    reading.server = server;
    co_return reading;
}

QCoro::Task<ClockSync::Reading> ClockSync::fromTimePage()
{
    m_state.status(QStringLiteral("Retrieving eBay Time Information......"));
    if (!m_http)
        co_return Reading{};
    const QString url = SiteHosts(&m_state.settings).host(SiteHosts::Time) + TimePagePath;
    qint64 firstDiff = 0;
    for (int attempt = 1;; ++attempt) {
        QElapsedTimer fetch;
        fetch.start();
        const HttpResult page = co_await m_http->Http_Request(url, QStringLiteral("GET"), m_state.UserID,
                                                     HttpFlags::FollowRedirects | HttpFlags::ReadBody);
        const qint64 roundTrip = fetch.elapsed();
        const qint64 arrival = m_state.clock.nowMs();
        if (page.PageHTML.isEmpty())
            co_return Reading{};
        const TimePageTime t = TimePageReader::read(PageText::ParseDocument(page.PageHTML));
        if (!t.ok)
            co_return Reading{};

        Reading reading;
        reading.ok = true;
        reading.deltaMs = t.utc.toMSecsSinceEpoch() + HalfSecond + roundTrip / 2 - arrival;
        reading.roundTripMs = roundTrip;
        const qint64 diff = qRound64(reading.deltaMs / 1000.0);
        if (attempt == 1)
            firstDiff = diff;
        if (timePageSettles(attempt, firstDiff, diff))
            co_return reading;
        co_await pauseMs(m_timePagePauseMs);
    }
}

void ClockSync::setAndReport(const Reading &reading, double elapsedSecs, bool nist)
{
    Clock &clock = m_state.clock;
    // A reading is only as exact as its whole second and the way there and back allow. An offset within
    // that says nothing the clock doesn't already know (a system clock kept by NTP is within
    // milliseconds), so taking it would only put the middle-of-the-second guess in the clock's place.
    const qint64 uncertaintyMs = reading.roundTripMs / 2 + HalfSecond;
    const bool applied = qAbs(reading.deltaMs) > uncertaintyMs;
    if (applied)
        clock.setOffsetMs(clock.offsetMs() + reading.deltaMs);
    Get_Time_Zone(m_state);

    const QString &sep = m_state.DecimalSep;
    const QString elapsed = formatHashes(elapsedSecs, sep);
    if (m_questions.keyShift() == 3) {
        // The detailed form: the program clock's lead over the source, in seconds.
        const QString text = QStringLiteral("NIST Clock Sync ") + elapsed + QStringLiteral(" - Time Server ")
            + QString::number(reading.server) + QStringLiteral(" - Change ")
            + formatThousandths(-reading.deltaMs / 1000.0, sep);
        m_state.status(text);
        m_state.log(text);
    } else {
        const qint64 diff = qRound64(reading.deltaMs / 1000.0);
        const QString result = resultText(diff);
        m_state.status(QStringLiteral("Clock Set, ") + result);
        m_state.log((nist ? QStringLiteral("NIST Clock Sync ") : QStringLiteral("eBay Clock Sync ")) + elapsed
                    + QStringLiteral(" - ") + result);
    }
    m_state.log(QStringLiteral("Program Clock Offset Now ") + signedSecs(clock.offsetMs())
                + QStringLiteral(" Seconds - Difference Measured ") + signedSecs(reading.deltaMs)
                + QStringLiteral(" Seconds - Round Trip ") + QString::number(reading.roundTripMs / 1000.0, 'f', 3)
                + QStringLiteral(" Seconds - Uncertainty ") + QString::number(uncertaintyMs / 1000.0, 'f', 3)
                + (applied ? QStringLiteral(" Seconds - Applied") : QStringLiteral(" Seconds - Not Applied, Within Uncertainty")));
}

void ClockSync::fail()
{
    m_state.status(QStringLiteral("Clock Set Failed......"));
    m_state.log(QStringLiteral("Clock Set Failed"));
}

QString ClockSync::resultText(qint64 diffSecs)
{
    if (diffSecs < -1)
        return QString::number(-diffSecs) + QStringLiteral(" Seconds Ahead.");
    if (diffSecs > 1)
        return QString::number(diffSecs) + QStringLiteral(" Seconds Behind.");
    return QStringLiteral("0 Seconds Difference.");
}

bool ClockSync::timePageSettles(int attempt, qint64 firstDiff, qint64 diff)
{
    if (attempt <= 1)
        return diff <= 2;
    if (attempt == 2)
        return qAbs(diff - firstDiff) <= 1;
    return true;
}

QString ClockSync::formatHashes(double value, const QString &decimalSep)
{
    QString digits = QString::number(qAbs(value), 'f', 2);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const bool negative = value < 0 && digits != QLatin1String("0.");
    digits.replace(QLatin1Char('.'), decimalSep);
    return negative ? QLatin1Char('-') + digits : digits;
}

QString ClockSync::formatThousandths(double value, const QString &decimalSep)
{
    QString digits = QString::number(qAbs(value), 'f', 3);
    const bool negative = value < 0 && digits != QLatin1String("0.000");
    digits.replace(QLatin1Char('.'), decimalSep);
    return negative ? QLatin1Char('-') + digits : digits;
}

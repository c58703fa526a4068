#include "engine/ClockSync.h"

#include "common/AppState.h"
#include "common/BusyFlag.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/TimeZoneValues.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "engine/TimePageReader.h"
#include "net/HttpExchange.h"
#include "net/SiteHosts.h"
#include "pagetext/PageText.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace {

const QString Hosts = QStringLiteral("Hosts");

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

    const bool timePage = Keys::Options::TimeSync.text(m_state.settings).trimmed() == QLatin1String("1");
    Readings read;
    if (timePage)
        read = co_await fromTimePage();
    else
        read = co_await fromDaytimeServers();
    const double elapsed = run.elapsed() / 1000.0;
    if (read.readings.count() == 0) {
        fail();
        co_return;
    }
    // The source's own readings can't all be true: no correction can rest on them.
    if (read.readings.disagree()) {
        fail(QStringLiteral("Readings Disagree"));
        co_return;
    }
    setAndReport(read, elapsed, !timePage);
}

bool ClockSync::moreReadings(const Readings &read) const
{
    const ClockReadings &r = read.readings;
    return r.count() < m_maxReadings && !r.disagree() && !r.settled()
        && read.sinceFirst.elapsed() < ReadingSpanMs;
}

QCoro::Task<bool> ClockSync::pauseUntilReading(const Readings &read, qint64 ms)
{
    const qint64 wait = ms - m_state.clock.nowMs();
    if (read.sinceFirst.isValid() && read.sinceFirst.elapsed() + qMax<qint64>(wait, 0) > ReadingSpanMs)
        co_return false;
    if (wait > 0)
        co_await pauseMs(int(qMin<qint64>(wait, ReadingSpanMs)));
    co_return true;
}

QCoro::Task<DaytimeReply> ClockSync::queryDaytime(int server, QString host, quint16 port)
{
    const QString key = host + QLatin1Char(':') + QString::number(port);
    const auto free = m_daytimeFree.constFind(key);
    if (free != m_daytimeFree.constEnd() && !free->hasExpired())
        co_await pauseMs(int(free->remainingTime()));

    // The query runs with the window taking no input and the one-second tick stopped.
    emit daytimeQueryRunning(true);
    m_state.status(QStringLiteral("Retrieving NIST Time......Connecting to Server ") + QString::number(server));
    DaytimeReply reply = co_await DaytimeClient::query(host, port, m_daytimeWaitMs, m_state.clock);
    // Counted from the end of the exchange: the server took this query before then, and takes the
    // next no sooner than the next one starts.
    m_daytimeFree.insert(key, QDeadlineTimer(m_daytimeSpacingMs + 1, Qt::PreciseTimer));
    emit daytimeQueryRunning(false);
    co_return reply;
}

QCoro::Task<ClockSync::Readings> ClockSync::fromDaytimeServers()
{
    Readings read;
    const QString portText = setting(m_state, Hosts, QStringLiteral("DaytimePort"), QString::number(DefaultDaytimePort));
    const uint p = portText.trimmed().toUInt();
    const quint16 defaultPort = p > 0 && p < 65536 ? quint16(p) : DefaultDaytimePort;

    struct Server
    {
        int index;
        QString host;
        quint16 port;
        QString key() const { return host + QLatin1Char(':') + QString::number(port); }
    };
    QList<Server> servers;
    for (int i = 0; i < ServerCount; ++i) {
        Server s{i, {}, 0};
        splitHost(setting(m_state, Hosts, QStringLiteral("Daytime") + QString::number(i), defaultDaytimeHosts().value(i)),
                  defaultPort, s.host, s.port);
        if (!s.host.isEmpty())
            servers << s;
    }

    // The first reading from the first server that answers.
    DaytimeReply reply;
    qsizetype first = 0;
    for (; first < servers.size(); ++first) {
        reply = co_await queryDaytime(servers[first].index, servers[first].host, servers[first].port);
        if (reply.outcome == DaytimeReply::Received)
            break;
    }
    if (first >= servers.size())
        co_return read;
    read.server = servers[first].index;
    read.sinceFirst.start();

    // The rest from that one and the servers listed after it, each asked no sooner than its spacing
    // allows: with several servers the readings need not wait out one server's rest. One that fails
    // is asked no more.
    QList<Server> rotation;
    for (qsizetype i = first; i < servers.size(); ++i) {
        const QString key = servers[i].key();
        if (std::none_of(rotation.cbegin(), rotation.cend(), [&](const Server &s) { return s.key() == key; }))
            rotation << servers[i];
    }
    const auto freeInMs = [this](const Server &s) {
        const auto free = m_daytimeFree.constFind(s.key());
        return free == m_daytimeFree.constEnd() ? qint64(0) : qMax<qint64>(free->remainingTime(), 0);
    };
    // The moment a server may be asked again (none asked yet: always). Of servers free already, the one
    // free the longest goes first, so that a main thread held up past every spacing does not send the
    // rest of the readings to the first one listed.
    const auto freeFrom = [this](const Server &s) {
        const auto free = m_daytimeFree.constFind(s.key());
        return free == m_daytimeFree.constEnd() ? std::numeric_limits<qint64>::min() : free->deadlineNSecs();
    };
    for (;;) {
        if (reply.outcome == DaytimeReply::Received) {
            const DaytimeTime t = DaytimeClient::parse(reply.text);
            if (!t.ok)
                break;
            // The time code was advanced by msADV: the server's clock stood that much behind it.
            read.readings.add(reply.sentClockMs, reply.arrivalClockMs, t.utc.toMSecsSinceEpoch() - t.msAdvance);
        }
        if (rotation.isEmpty() || !moreReadings(read))
            break;
        const auto next = std::min_element(rotation.cbegin(), rotation.cend(), [&](const Server &a, const Server &b) {
            return freeFrom(a) < freeFrom(b);
        });
        const Server server = *next;
        // Awaited apart from the test: GCC 12 can free a task awaited inside a condition twice.
        const qint64 sendAt = read.readings.nextSendMs(m_state.clock.nowMs() + freeInMs(server));
        const bool inSpan = co_await pauseUntilReading(read, sendAt);
        if (!inSpan)
            break;
        reply = co_await queryDaytime(server.index, server.host, server.port);
        if (reply.outcome != DaytimeReply::Received)
            rotation.removeIf([&](const Server &s) { return s.key() == server.key(); });
    }
    co_return read;
}

QCoro::Task<ClockSync::Readings> ClockSync::fromTimePage()
{
    Readings read;
    m_state.status(QStringLiteral("Retrieving eBay Time Information......"));
    if (!m_http)
        co_return read;
    const QString url = SiteHosts(&m_state.settings).host(SiteHosts::Time) + TimePagePath;
    read.sinceFirst.start();
    do {
        const bool inSpan = co_await pauseUntilReading(read, read.readings.nextSendMs(m_state.clock.nowMs()));
        if (!inSpan)
            break;
        const qint64 sent = m_state.clock.nowMs();
        const HttpResult page = co_await m_http->Http_Request(url, QStringLiteral("GET"), m_state.UserID,
                                                              HttpFlags::FollowRedirects | HttpFlags::ReadBody);
        const qint64 received = m_state.clock.nowMs();
        // A later reading that fails ends the readings; those taken stand.
        if (page.PageHTML.isEmpty())
            break;
        const TimePageTime t = TimePageReader::read(PageText::ParseDocument(page.PageHTML));
        if (!t.ok)
            break;
        read.readings.add(sent, received, t.utc.toMSecsSinceEpoch());
    } while (moreReadings(read));
    co_return read;
}

void ClockSync::setAndReport(const Readings &read, double elapsedSecs, bool nist)
{
    Clock &clock = m_state.clock;
    const qint64 change = read.readings.correction();
    const qint64 uncertainty = read.readings.uncertaintyAfter(change);
    // Measured against the program clock as it runs: the correction moves it from where it stands.
    clock.correctByMs(change);
    Get_Time_Zone(m_state);

    const QString &sep = m_state.DecimalSep;
    const QString elapsed = formatHashes(elapsedSecs, sep);
    QString line;
    if (m_questions.keyShift() == 3) {
        // The detailed form: the program clock's lead over the source, as corrected.
        line = QStringLiteral("NIST Clock Sync ") + elapsed + QStringLiteral(" - Time Server ")
            + QString::number(read.server) + QStringLiteral(" - Change ") + formatThousandths(-change / 1000.0, sep);
        m_state.status(line);
    } else {
        const QString result = resultText(qRound64(change / 1000.0));
        m_state.status(QStringLiteral("Clock Set, ") + result);
        line = (nist ? QStringLiteral("NIST Clock Sync ") : QStringLiteral("eBay Clock Sync ")) + elapsed
            + QStringLiteral(" - ") + result;
    }
    const qint64 offset = clock.offsetMs();
    line += QStringLiteral(" - Program Clock Offset ") + (offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + formatThousandths(qAbs(offset) / 1000.0, sep) + QStringLiteral(" Seconds - Uncertainty ")
        + formatThousandths(uncertainty / 1000.0, sep) + QStringLiteral(" Seconds");
    if (change == 0)
        line += QStringLiteral(" - Unchanged, Within Uncertainty");
    m_state.log(line);
}

void ClockSync::fail(const QString &why)
{
    m_state.status(QStringLiteral("Clock Set Failed......"));
    m_state.log(why.isEmpty() ? QStringLiteral("Clock Set Failed") : QStringLiteral("Clock Set Failed - ") + why);
}

QString ClockSync::resultText(qint64 diffSecs)
{
    if (diffSecs < -1)
        return QString::number(-diffSecs) + QStringLiteral(" Seconds Ahead.");
    if (diffSecs > 1)
        return QString::number(diffSecs) + QStringLiteral(" Seconds Behind.");
    return QStringLiteral("0 Seconds Difference.");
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

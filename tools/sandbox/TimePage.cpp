/*
 * Serves a simulated time page on the "time" host, steered by tests and by the control port
 * through one shared State. The route handler and the command handler each hold a shared_ptr to
 * that State, so they keep working after the TimePage object is gone, and setters on a living
 * TimePage reach the same State. Each fetch picks an offset, counts itself, builds the page for
 * now plus sendMs plus that offset, and asks the connection to hold the answer back by sendMs plus
 * answerMs.
 */
#include "sandbox/TimePage.h"

#include "sandbox/Site.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace sandbox {

const QByteArray TimePage::Path = QByteArrayLiteral("/aw-cgi/eBayISAPI.dll?TimeShow");

struct TimePage::State
{
    // Used only while offsets is empty.
    qint64 offsetMs = 0;
    // Consumed one per fetch, except its last entry, which is then reused.
    QList<qint64> offsets;
    // nullopt: the zone word follows the Pacific daylight rules.
    std::optional<bool> daylight;
    int sendMs = 0;   // from the request's arrival to the moment the page's time is taken
    int answerMs = 0; // from then to the answer
    QByteArray customBody;
    // Counts every fetch, custom-body fetches included.
    int fetches = 0;
};

TimePage::TimePage(Site &site) : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    site.on(QStringLiteral("time"), "GET", Path, [state](const Request &) -> std::optional<Response> {
        qint64 offset = state->offsetMs;
        // Example: offsets [100, 200] gives 100 on the first fetch, leaving [200], then 200 on
        // every later fetch.
        if (!state->offsets.isEmpty())
            offset = state->offsets.size() > 1 ? state->offsets.takeFirst() : state->offsets.first();
        ++state->fetches;
        // The stated time is taken sendMs ahead; with latency 50 the page states now+50 and leaves
        // 100 ms later, so its time lies midway.
        Response r = Response::html(state->customBody.isEmpty()
                                        ? pageFor(QDateTime::currentMSecsSinceEpoch() + state->sendMs + offset,
                                                  state->daylight)
                                        : state->customBody);
        // SiteConnection waits this long before writing the answer.
        r.delayMs = state->sendMs + state->answerMs;
        return r;
    });
    site.onCommand(QStringLiteral("timePage"), [state](const QJsonObject &cmd) {
        // Setting offsetMs drops the list; when a command carries both, the list is applied
        // afterwards and wins.
        if (cmd.contains(QLatin1String("offsetMs"))) {
            state->offsetMs = qint64(cmd.value(QLatin1String("offsetMs")).toDouble());
            state->offsets.clear();
        }
        if (cmd.contains(QLatin1String("offsets"))) {
            state->offsets.clear();
            for (const QJsonValue &v : cmd.value(QLatin1String("offsets")).toArray())
                state->offsets.append(qint64(v.toDouble()));
        }
        if (cmd.contains(QLatin1String("zone"))) {
            // Any other text, the empty one included, returns to the rules.
            const QString zone = cmd.value(QLatin1String("zone")).toString().toUpper();
            state->daylight = zone == QLatin1String("PDT")   ? std::optional<bool>(true)
                            : zone == QLatin1String("PST") ? std::optional<bool>(false)
                                                           : std::nullopt;
        }
        // latencyMs comes first, so sendMs or answerMs in the same command override their half.
        if (cmd.contains(QLatin1String("latencyMs")))
            state->sendMs = state->answerMs = cmd.value(QLatin1String("latencyMs")).toInt();
        if (cmd.contains(QLatin1String("sendMs")))
            state->sendMs = cmd.value(QLatin1String("sendMs")).toInt();
        if (cmd.contains(QLatin1String("answerMs")))
            state->answerMs = cmd.value(QLatin1String("answerMs")).toInt();
        // An empty body text restores the real page.
        if (cmd.contains(QLatin1String("body")))
            state->customBody = cmd.value(QLatin1String("body")).toString().toUtf8();
        return QJsonObject{{QStringLiteral("fetches"), state->fetches}};
    });
}

void TimePage::setClockOffsetMs(qint64 ms)
{
    m_state->offsetMs = ms;
    m_state->offsets.clear();
}

// Unlike the command, this leaves offsetMs alone; an empty list falls back to it.
void TimePage::setClockOffsets(const QList<qint64> &ms)
{
    m_state->offsets = ms;
}

void TimePage::setZone(std::optional<bool> daylight)
{
    m_state->daylight = daylight;
}

void TimePage::setLatencyMs(int ms)
{
    setPathMs(ms, ms);
}

void TimePage::setPathMs(int sendMs, int answerMs)
{
    m_state->sendMs = sendMs;
    m_state->answerMs = answerMs;
}

void TimePage::setCustomBody(const QByteArray &body)
{
    m_state->customBody = body;
}

int TimePage::fetches() const
{
    return m_state->fetches;
}

QByteArray TimePage::timeText(qint64 siteMs, std::optional<bool> daylight)
{
    // The wall time is UTC shifted by a fixed 7 or 8 hours, so a forced zone word and the stated
    // clock always agree: 20:00 UTC with PST forced reads 12:00.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(siteMs, Qt::UTC);
    bool dst = false;
    if (daylight) {
        dst = *daylight;
    } else {
        const QTimeZone pacific("America/Los_Angeles");
        // Without time-zone data for the zone, the text is always PST.
        dst = pacific.isValid() && pacific.isDaylightTime(utc);
    }
    const QDateTime wall = utc.addSecs((dst ? -7 : -8) * 3600);
    // Names in English whatever the machine's language.
    const QString text = QLocale::c().toString(wall, QStringLiteral("dddd, MMMM d, yyyy HH:mm:ss"))
        + (dst ? QStringLiteral(" PDT") : QStringLiteral(" PST"));
    // The C locale yields English names in ASCII, so Latin-1 loses nothing.
    return text.toLatin1();
}

QByteArray TimePage::pageFor(qint64 siteMs, std::optional<bool> daylight)
{
    return "<html><head><title>eBay Official Time</title></head>\r\n"
           "<body>\r\n<table width=\"100%\"><tr><td align=\"center\">\r\n"
           "<font size=\"4\"><b>The official eBay Time is:</b></font><br>\r\n"
           "<font size=\"5\"><b>" + timeText(siteMs, daylight) + "</b></font>\r\n"
           "</td></tr></table>\r\n"
           "<p>Auction end times on the site are shown in Pacific time.</p>\r\n"
           "</body></html>\r\n";
}

} // namespace sandbox

#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

namespace sandbox {

class Site;

// The site's time page, GET "/aw-cgi/eBayISAPI.dll?TimeShow" on the "time" host: the present US Pacific
// time in words, "Tuesday, March 15, 2005 14:23:05 PST", by the site's own clock (the system clock plus
// a settable offset). Registered on the site at construction; the knobs work as long as the site runs.
// Control command "timePage": {"offsetMs":n, "offsets":[n,...], "zone":"PDT"|"PST"|"",
// "latencyMs":n, "sendMs":n, "answerMs":n, "body":"..."}; each field optional; the answer holds
// "fetches".
class TimePage
{
public:
    static const QByteArray Path;

    explicit TimePage(Site &site);

    void setClockOffsetMs(qint64 ms);
    // Successive fetches use these offsets in turn; the last one stays for every later fetch: the
    // site's clock steps between two fetches.
    void setClockOffsets(const QList<qint64> &ms);
    // Writes the time in this zone word whatever the season (daylight: "PDT"); nullopt: by the rules.
    void setZone(std::optional<bool> daylight);
    // One-way network delay: the page states the time this long after the request came in and is
    // sent this long after that, so its time falls halfway through the exchange.
    void setLatencyMs(int ms);
    // A path slower one way than the other: the page states the time sendMs after the request came in
    // and is sent answerMs after that.
    void setPathMs(int sendMs, int answerMs);
    // Serves these bytes instead of the page (an empty array: the real page again).
    void setCustomBody(const QByteArray &body);

    int fetches() const;

    // The page for a site-clock instant (milliseconds since the epoch, UTC).
    static QByteArray pageFor(qint64 siteMs, std::optional<bool> daylight = std::nullopt);
    // The words of the time: "Tuesday, March 15, 2005 14:23:05 PST".
    static QByteArray timeText(qint64 siteMs, std::optional<bool> daylight = std::nullopt);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace sandbox

// Snipe timing: auctions on the simulated site (run as its own program) ending at staggered whole
// seconds, each sniped by the program's engine with its running scheduler and the real clock. From the
// site's list of placements, each placement's arrival minus its due moment (end - lead, wall clock).
//
// Beside it, in the same run and against the same site, a minimal client of its own: a thread with a
// plain socket that, for a twin auction of each one ending at the same moment, opens a connection a
// little before the due moment, sleeps to it and writes the same POST (same headers, the member's
// cookies, a form of the same shape and size). Its arrivals are the floor the program is measured
// against (ideal_*). The site records a placement on arrival whatever it answers; the twin's key is
// not one the site issued for it, so it is refused, which does not matter for its arrival.
//
// Usage: bench_snipe [count=50] [spacing_ms=1000] [lead_s=2] [per_moment=1]
// per_moment > 1 ends that many auctions at each moment.
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithEngine.h"
#include "../tests/support/SandboxProcess.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/Paths.h"
#include "common/Wait.h"
#include "common/WindowPort.h"
#include "core/EndTimeFormat.h"
#include "core/ItemList.h"
#include "engine/BidPlacement.h"
#include "engine/Scheduler.h"
#include "engine/SnipeEngine.h"
#include "net/CookieJar.h"
#include "net/HttpExchange.h"
#include "net/PasswordStore.h"
#include "net/SiteHosts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

namespace {

const QString kMember = QStringLiteral("bob");
const QString kPassword = QStringLiteral("pw-Bench1");

qint64 percentile(std::vector<qint64> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t k = size_t(std::ceil(p * double(sorted.size()))) - 1;
    return sorted[std::min(k, sorted.size() - 1)];
}

double inMs(qint64 us)
{
    return double(us) / 1000.0;
}

// Sleeps to an instant of the wall clock (ms since the epoch).
void sleepUntilMs(qint64 ms)
{
    timespec at{};
    at.tv_sec = time_t(ms / 1000);
    at.tv_nsec = long(ms % 1000) * 1000000L;
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

qint64 wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The minimal client: for each due moment, a connection opened OpenAheadMs before it, a sleep to the
// moment, one write of the whole request, then the answer read and the connection closed.
struct MinimalClient
{
    static constexpr qint64 OpenAheadMs = 300;
    quint16 port = 0;
    std::vector<std::pair<qint64, QByteArray>> sends; // due moment (ms), request bytes; in time order
    int missed = 0;                                   // moments already past, or no connection

    int open() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static void readAnswer(int fd)
    {
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        QByteArray in;
        char buf[4096];
        while (!in.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, qsizetype(n));
        }
    }

    void run()
    {
        size_t k = 0;
        while (k < sends.size()) {
            const qint64 due = sends[k].first;
            if (due - OpenAheadMs > wallMs())
                sleepUntilMs(due - OpenAheadMs);
            // Every request of this moment gets its own open connection.
            std::vector<std::pair<int, const QByteArray *>> batch;
            for (; k < sends.size() && sends[k].first == due; ++k) {
                const int fd = wallMs() < due ? open() : -1;
                if (fd < 0)
                    ++missed;
                else
                    batch.emplace_back(fd, &sends[k].second);
            }
            if (batch.empty())
                continue;
            sleepUntilMs(due);
            for (const auto &[fd, bytes] : batch)
                ::send(fd, bytes->constData(), size_t(bytes->size()), MSG_NOSIGNAL);
            for (const auto &[fd, bytes] : batch) {
                readAnswer(fd);
                ::close(fd);
            }
        }
    }
};

// The POST the program writes for a placement: the exchange's headers in its order and the form.
QByteArray placementRequest(const QString &hostPort, const QString &home, const QString &cookies,
                            const QByteArray &form)
{
    QByteArray r = "POST " + SiteHosts::BidPath.toLatin1() + " HTTP/1.1\r\n";
    r += "Host: " + hostPort.toLatin1() + "\r\n";
    r += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
    r += "Referer: http://" + home.toLatin1() + "/\r\n";
    r += "Accept-Language: en-us\r\n";
    r += "Connection: Keep-Alive\r\n";
    r += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (!cookies.isEmpty())
        r += "Cookie: " + cookies.toLatin1() + "\r\n";
    r += "User-Agent: Mozilla/4.0\r\n";
    r += "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n";
    return r + form;
}

// Each item's first arrival at the site (a resent placement would arrive later).
std::map<QString, qint64> firstArrivals(const QJsonArray &placements)
{
    std::map<QString, qint64> arrivalUs;
    for (const QJsonValue &v : placements) {
        const QJsonObject o = v.toObject();
        const QString n = o.value(QLatin1String("item")).toString();
        const qint64 at = qint64(o.value(QLatin1String("arrivalUs")).toDouble());
        const auto found = arrivalUs.find(n);
        if (found == arrivalUs.end() || at < found->second)
            arrivalUs[n] = at;
    }
    return arrivalUs;
}

// Arrival minus due moment of each item of dueMs that arrived, sorted; early counts those before it.
std::vector<qint64> lateness(const std::map<QString, qint64> &arrivalUs, const std::map<QString, qint64> &dueMs,
                             int *early)
{
    std::vector<qint64> lateUs;
    for (const auto &[n, at] : arrivalUs) {
        const auto due = dueMs.find(n);
        if (due == dueMs.end())
            continue;
        const qint64 late = at - due->second * 1000;
        if (late < 0)
            ++*early;
        lateUs.push_back(late);
    }
    std::sort(lateUs.begin(), lateUs.end());
    return lateUs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 50;
    const int spacingMs = args.size() > 2 ? args[2].toInt() : 1000;
    const int lead = args.size() > 3 ? args[3].toInt() : 2;
    const int perMoment = args.size() > 4 ? args[4].toInt() : 1;
    if (count < 1 || spacingMs < 1000 || spacingMs % 1000 != 0 || lead < 1 || perMoment < 1) {
        std::fprintf(stderr,
                     "usage: bench_snipe [count>=1] [spacing_ms: whole seconds] [lead_s>=1] [per_moment>=1]\n");
        return 2;
    }
    qputenv("TZ", "UTC");
    tzset();

    SandboxProcess site;
    if (!site.start())
        return 1;

    // The in-process site of the profile stays unstarted: the bids go to the site's own process.
    WithEngine<WithItems<SiteProfile<Clock, RecordingGridHost>>> home;
    useSandboxProcess(home, site, kMember, kPassword);
    Clock &clock = home.clock;
    AppState &state = home.state;

    ItemList &items = home.items;
    items.Load_Auction_Items();
    SnipeEngine &engine = home.engine;

    // Ends every spacing from 10 s on; with a short lead every snipe is validated right at the start,
    // so what is measured is the placement alone.
    const qint64 firstEndMs = (clock.nowMs() / 1000 + 10) * 1000;
    std::map<QString, qint64> dueMs;
    std::map<QString, qint64> idealDueMs; // the minimal client's twin auctions
    for (int k = 0; k < count; ++k) {
        const QString twin = QString::number(4700000000LL + k);
        const qint64 twinEndMs = firstEndMs + qint64(k / perMoment) * spacingMs;
        site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                      {QStringLiteral("item"), twin},
                      {QStringLiteral("endMs"), double(twinEndMs)},
                      {QStringLiteral("price"), QStringLiteral("1.00")}});
        idealDueMs[twin] = twinEndMs - qint64(lead) * 1000;
    }
    for (int k = 0; k < count; ++k) {
        const QString n = QString::number(4600000000LL + k);
        const qint64 endMs = firstEndMs + qint64(k / perMoment) * spacingMs;
        site.command({{QStringLiteral("cmd"), QStringLiteral("auction")},
                      {QStringLiteral("item"), n},
                      {QStringLiteral("endMs"), double(endMs)},
                      {QStringLiteral("price"), QStringLiteral("1.00")}});
        AuctionItem r;
        r.ItemNumber = n;
        r.Title = QStringLiteral("Bench item ") + n;
        r.EndTime = formatEndTimeText(QDateTime::fromMSecsSinceEpoch(endMs), state.ShortDateFmt, state.HourFormat);
        r.Category = QStringLiteral("General");
        r.ItemUserID = kMember;
        r.ChangeFlags = QStringLiteral("0");
        r.MyBid = QStringLiteral("25.00");
        r.BidSecs = lead;
        r.BidQty = QStringLiteral("1");
        r.NotifyFlags = QStringLiteral("0");
        items.append(r);
        dueMs[n] = endMs - qint64(lead) * 1000;
    }
    items.Save_Auction_Items(false);

    engine.scheduler().start();

    // The minimal client starts once the program has validated its bids (right at the start: every
    // lead is short), so its requests carry the member's cookies and a key of a real key's size.
    const auto allValidated = [&] {
        for (int i = 1; i <= items.ItemCount(); ++i)
            if (items[i].BidStatus != SnipeStatus::BidValidated)
                return false;
        return true;
    };
    QCoro::waitFor(waitUntil(qMax(0, int(firstEndMs - qint64(lead) * 1000 - clock.nowMs()) - 500), allValidated));
    MinimalClient ideal;
    const QUrl bidUrl(site.url(QStringLiteral("bid")));
    ideal.port = quint16(bidUrl.port());
    const QString bidHostPort = bidUrl.host() + QLatin1Char(':') + QString::number(bidUrl.port());
    const QString cookies = home.jar.cookieValue(kMember);
    for (int k = 0; k < count; ++k) {
        const QString twin = QString::number(4700000000LL + k);
        const AuctionItem &mine = items[k + 1];
        const QByteArray form = BidPlacement::placementForm(twin, mine.MyBid, mine.BidQty, mine.BidKey, mine.BidUiid,
                                                            kPassword, kMember)
                                    .toLatin1();
        ideal.sends.emplace_back(idealDueMs[twin], placementRequest(bidHostPort, QStringLiteral("home.example"),
                                                                    cookies, form));
    }
    std::stable_sort(ideal.sends.begin(), ideal.sends.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::thread idealThread([&ideal] { ideal.run(); });

    const qint64 lastEndMs = firstEndMs + qint64((count - 1) / perMoment) * spacingMs;
    const auto allPlaced = [&] {
        for (int i = 1; i <= items.ItemCount(); ++i)
            if (items[i].BidSecs > 0)
                return false;
        return true;
    };
    QCoro::waitFor(waitUntil(int(lastEndMs - clock.nowMs()) + 15000, allPlaced));
    engine.scheduler().stop();

    idealThread.join();

    const QJsonArray placements =
        site.command({{QStringLiteral("cmd"), QStringLiteral("placements")}}).value(QLatin1String("placements")).toArray();
    const std::map<QString, qint64> arrivalUs = firstArrivals(placements);
    int early = 0, idealEarly = 0;
    const std::vector<qint64> lateUs = lateness(arrivalUs, dueMs, &early);
    const std::vector<qint64> idealUs = lateness(arrivalUs, idealDueMs, &idealEarly);
    int placed = 0;
    for (int i = 1; i <= items.ItemCount(); ++i)
        if (items[i].BidStatus == SnipeStatus::BidPlaced)
            ++placed;

    std::printf("auctions %d, %d ending every %d ms, lead %d s; placed %d, reached the site %zu, before due %d\n",
                count, perMoment, spacingMs, lead, placed, lateUs.size(), early);
    if (!lateUs.empty())
        std::printf("arrival - due (us): min %lld p50 %lld p90 %lld p99 %lld max %lld\n",
                    static_cast<long long>(lateUs.front()), static_cast<long long>(percentile(lateUs, 0.50)),
                    static_cast<long long>(percentile(lateUs, 0.90)), static_cast<long long>(percentile(lateUs, 0.99)),
                    static_cast<long long>(lateUs.back()));
    std::printf("minimal client: reached the site %zu, missed %d, before due %d\n", idealUs.size(), ideal.missed,
                idealEarly);
    if (!idealUs.empty())
        std::printf("minimal client arrival - due (us): min %lld p50 %lld p90 %lld p99 %lld max %lld\n",
                    static_cast<long long>(idealUs.front()), static_cast<long long>(percentile(idealUs, 0.50)),
                    static_cast<long long>(percentile(idealUs, 0.90)),
                    static_cast<long long>(percentile(idealUs, 0.99)), static_cast<long long>(idealUs.back()));
    std::printf("snipe: snipes=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f ideal_p50_ms=%.2f ideal_p99_ms=%.2f\n",
                lateUs.size(), inMs(percentile(lateUs, 0.50)), inMs(percentile(lateUs, 0.99)),
                lateUs.empty() ? 0.0 : inMs(lateUs.back()), inMs(percentile(idealUs, 0.50)),
                inMs(percentile(idealUs, 0.99)));
    std::fflush(stdout);
    return lateUs.size() == size_t(count) ? 0 : 1;
}

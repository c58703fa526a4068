/*
 * Runs a simulated auction site on loopback ports. It first reads the port options, then builds a
 * Site from them and attaches the page handlers and the time and update hosts. A separate daytime
 * server is reached through the site's "daytime" command, and the demo data is added if asked for.
 * Only then does it start listening. The resulting port map, with the daytime port added, goes to
 * an optional file and to stdout as one compact JSON line before the event loop runs.
 */
#include "sandbox/Auctions.h"
#include "sandbox/BidPages.h"
#include "sandbox/FeedbackPages.h"
#include "sandbox/DaytimeServer.h"
#include "sandbox/ItemPages.h"
#include "sandbox/ListingPages.h"
#include "sandbox/Members.h"
#include "sandbox/SignInPages.h"
#include "sandbox/Site.h"
#include "sandbox/TimePage.h"
#include "sandbox/UpdateHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
// A few auctions for trying the program by hand: they end a few minutes apart, some with a rival
// bidder whose maximum a snipe has to beat.
void addDemo(sandbox::Site &site)
{
    // The members come first, because the rival_bidder named as high bidder below is one of them;
    // "demo" matches the name and password the --demo help text promises.
    sandbox::Members::of(site).setMember(QStringLiteral("demo"), QStringLiteral("demo"));
    sandbox::Members::of(site).setMember(QStringLiteral("rival_bidder"), QStringLiteral("rival"));
    // minutes is the time from now to the end, price sets both the start and the current price,
    // and a rivalMax of 0 means the auction has no rival bidder.
    struct Demo { const char *item; const char *title; int minutes; int price; int rivalMax; };
    const Demo demos[] = {
        {"110000000001", "Vintage brass pocket watch, working", 4, 2500, 4000},
        {"110000000002", "First edition novel, signed by the author", 6, 1200, 0},
        {"110000000003", "Mechanical keyboard, tactile switches", 8, 4500, 6100},
        {"110000000004", "Set of six hand-painted tea cups", 10, 800, 950},
        {"110000000005", "Antique map of the coast, framed", 13, 3000, 0},
        {"110000000006", "Film camera with 50 mm lens", 16, 6000, 7250},
    };
    // Ends on whole seconds, as the item pages show them, so a placement's distance from the end is
    // the lead time itself.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
    for (const Demo &d : demos) {
        sandbox::Auction a;
        a.item = QString::fromLatin1(d.item);
        a.title = QString::fromLatin1(d.title);
        // For example, minutes 4 gives an end 240000 ms after the rounded now.
        a.endMs = now + qint64(d.minutes) * 60 * 1000;
        a.startPrice = a.price = d.price;
        // With a rival, the auction shows 3 bids and rival_bidder leading with a hidden maximum,
        // e.g. the pocket watch shows 2500 while the leader holds up to 4000.
        if (d.rivalMax > 0) {
            a.bids = 3;
            a.highBidder = QStringLiteral("rival_bidder");
            a.highMax = d.rivalMax;
        }
        sandbox::Auctions::of(site).set(a);
    }
    // Finished purchases of the demo member that wait for feedback.
    const char *const sellers[][3] = {{"clock_seller", "110000000091", "Wall clock, oak case"},
                                      {"book_barn", "110000000092", "Box of paperbacks"},
                                      {"camera_shop", "110000000093", "Camera strap, leather"}};
    // Each purchase is made through the same JSON command form that the control port takes, with
    // cmd "transaction", the demo member as buyer and the seller as "other".
    for (const auto &s : sellers)
        site.command({{QLatin1String("cmd"), QStringLiteral("transaction")},
                      {QLatin1String("member"), QStringLiteral("demo")},
                      {QLatin1String("other"), QString::fromLatin1(s[0])},
                      {QLatin1String("item"), QString::fromLatin1(s[1])},
                      {QLatin1String("name"), QString::fromLatin1(s[2])}});
}

// Returns false if the file cannot be opened or nothing is written; the compact form keeps the map
// on a single line.
bool writePorts(const QJsonObject &ports, const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(ports).toJson(QJsonDocument::Compact)) > 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillon-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The simulated auction site. Serves each logical host (%1) on its own loopback port and takes "
        "commands as JSON posted to the control port, e.g. {\"cmd\":\"knob\",...}, {\"cmd\":\"log\"}, "
        "{\"cmd\":\"clearlog\"}, {\"cmd\":\"ports\"}.")
                                         .arg(sandbox::Site::hostNames().join(QStringLiteral(", "))));
    parser.addHelpOption();
    const QCommandLineOption basePort(QStringLiteral("base-port"),
                                      QStringLiteral("Serve the hosts on fixed ports from <port> upwards, in the "
                                                     "order above (default: free ports)."),
                                      QStringLiteral("port"));
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("Control port (default: a free port, or the port after the "
                                                        "hosts when --base-port is given)."),
                                         QStringLiteral("port"));
    const QCommandLineOption portsFile(QStringLiteral("ports-file"),
                                       QStringLiteral("Write the port map as JSON ({\"item\":port,...}) to <file>."),
                                       QStringLiteral("file"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Start with the member \"demo\" (password \"demo\") and a handful of "
                                                 "auctions ending over the next minutes."));
    parser.addOption(demo);
    parser.addOption(basePort);
    parser.addOption(controlPort);
    parser.addOption(portsFile);
    // process() prints help or a parse error and exits, so the code below runs only with valid
    // option syntax.
    parser.process(app);

    sandbox::Site::Options options;
    bool ok = true;
    // The hosts take consecutive ports from p upwards, and the default control port is the one
    // after them. The check keeps p plus the host count within 65535.
    if (parser.isSet(basePort)) {
        const uint p = parser.value(basePort).toUInt(&ok);
        if (!ok || p == 0 || p + sandbox::Site::hostNames().size() > 65535) {
            std::fprintf(stderr, "quillon-sandbox: bad --base-port\n");
            return 2;
        }
        options.basePort = quint16(p);
    }
    if (parser.isSet(controlPort)) {
        const uint p = parser.value(controlPort).toUInt(&ok);
        if (!ok || p == 0 || p > 65535) {
            std::fprintf(stderr, "quillon-sandbox: bad --control-port\n");
            return 2;
        }
        options.controlPort = int(p);
    }

    // The handlers, extra hosts and demo data are all attached before start(), so they are in
    // place when serving begins.
    sandbox::Site site(options);
    sandbox::ItemPages::install(site);
    sandbox::ListingPages::install(site);
    sandbox::SignInPages::install(site);
    sandbox::BidPages::install(site);
    sandbox::FeedbackPages::install(site);
    // These objects live on main's stack, so they last until app.exec() returns.
    sandbox::TimePage timePage(site);
    sandbox::UpdateHost updateHost(site);
    sandbox::DaytimeServer daytime;
    // The lambda captures daytime by reference, which holds because daytime outlives the event
    // loop.
    site.onCommand(QStringLiteral("daytime"), [&daytime](const QJsonObject &cmd) { return daytime.command(cmd); });
    if (parser.isSet(demo))
        addDemo(site);
    if (!site.start()) {
        std::fprintf(stderr, "quillon-sandbox: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    // With a base port, daytime sits just past the control port's default. For example, base 9000
    // with three hosts puts the hosts on 9000–9002, the control port on 9003 and daytime on 9004.
    // Without a base port, 0 lets the system choose a free port.
    if (!daytime.listen(options.basePort ? quint16(options.basePort + sandbox::Site::hostNames().size() + 1) : 0)) {
        std::fprintf(stderr, "quillon-sandbox: cannot listen for daytime\n");
        return 1;
    }
    // The map is read after start() so that it holds the ports the system actually assigned.
    QJsonObject ports = site.portMap();
    ports.insert(QStringLiteral("daytime"), daytime.port());
    if (parser.isSet(portsFile) && !writePorts(ports, parser.value(portsFile))) {
        std::fprintf(stderr, "quillon-sandbox: cannot write %s\n", qPrintable(parser.value(portsFile)));
        return 1;
    }
    // The output is flushed because stdout is buffered when piped, and a reader waiting for this
    // line would otherwise block while app.exec() runs.
    std::printf("%s\n", QJsonDocument(ports).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}

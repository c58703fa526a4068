// Reading an item page of about 50 KB: the page turned into text, then the end time and title and the
// figures read from it, as the add and the refreshes do for every page they fetch. Then broken and
// hostile pages as large as a fetch lets through (4 MB), one shape each: their reading from their bytes
// (decoding, text, end time, title, figures) on one thread, whose time must grow with the page's length
// only, whatever its shape; and the whole road of an add as the program takes it, from the item host's
// answer (a site on a thread of its own) through the decoding and the reading to the item in the list and
// its page kept in "Saved Items", with the longest the main loop stood still meanwhile.
//
// Usage: bench_parse [shape ...]   (only the hostile shapes named; all when none are)
#include "../tests/support/SiteProfile.h"
#include "../tests/support/WithAdder.h"
#include "../tests/support/WithItems.h"

#include "common/Win1252.h"
#include "core/ItemPage.h"
#include "core/PageReaders.h"
#include "net/SignIn.h"
#include "pagetext/PageCharset.h"
#include "pagetext/PageText.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"
#include "sandbox/Site.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {
// What a real item page carries besides the facts: scripts and styles in its head, navigation and
// promotion tables before the item, and a long description after it.
QString realistic(QString page, int variant)
{
    QString script = QStringLiteral("<script type=\"text/javascript\">\r\nvar pageName = \"ViewItem\";\r\n");
    for (int i = 0; script.size() < 9000; ++i)
        script += QStringLiteral("function f%1(a,b){ if (a < b && b > %1) { return a + '&amp;' + b; } return "
                                 "document.getElementById('x%1'); }\r\n")
                      .arg(i);
    script += QStringLiteral("</script>\r\n<style type=\"text/css\">\r\n");
    for (int i = 0; script.size() < 13000; ++i)
        script += QStringLiteral(".c%1 { font-family: Verdana, Arial; font-size: 10pt; color: #003366; }\r\n").arg(i);
    script += QStringLiteral("</style>\r\n");
    page.replace(QStringLiteral("</head>"), script + QStringLiteral("</head>"));

    QString nav = QStringLiteral("<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\r\n");
    for (int i = 0; nav.size() < 11000; ++i)
        nav += QStringLiteral("<tr><td class=\"c%1\"><a href=\"/ws/eBayISAPI.dll?Browse&amp;cat=%1\">Category %1"
                              "</a>&nbsp;|&nbsp;<a href=\"/help/%1.html\">Help topic %1</a></td>"
                              "<td><img src=\"/pics/s.gif\" width=\"1\" height=\"1\" alt=\"\"></td></tr>\r\n")
                   .arg(i + variant);
    nav += QStringLiteral("</table>\r\n");
    page.replace(QStringLiteral("<body>\r\n"), QStringLiteral("<body>\r\n") + nav);
    return page;
}

sandbox::Auction auction(int variant, qint64 now)
{
    sandbox::Auction a;
    a.item = QString::number(4512345678LL + variant);
    a.title = QStringLiteral("Vintage Brass Table Lamp with Shade & Original Wiring, lot %1").arg(variant);
    a.endMs = now + 3LL * 24 * 3600 * 1000 + variant * 60000LL;
    a.highBidder = QStringLiteral("buyer_%1").arg(variant);
    a.highBidderScore = 45 + variant;
    QString description;
    while (description.size() < 25000)
        description += QStringLiteral("This lamp was kept in a dry place; the brass shows a fine patina, the shade "
                                      "has no tears, and the wiring was checked by an electrician last spring. ");
    a.description = description;
    switch (variant % 5) {
    case 0:
        a.price = 123456;
        a.bids = 12;
        break;
    case 1:
        a.type = sandbox::Auction::Type::Dutch;
        a.quantity = 10;
        a.price = 250;
        a.bids = 4;
        break;
    case 2:
        a.type = sandbox::Auction::Type::BuyItNow;
        a.startPrice = 1999;
        a.quantity = 20;
        a.purchases = 3;
        a.shipping = sandbox::Auction::Shipping::MarkupOnly;
        break;
    case 3:
        a.currency = QStringLiteral("GBP");
        a.price = 1000;
        a.bids = 2;
        a.reserve = 5000;
        break;
    default:
        a.price = 2500;
        a.bids = 1;
        a.privateFeedback = true;
        break;
    }
    return a;
}

// A page just under the fetch's size cap: the sandbox's item page with `piece` right after <body>
// (everything before the page's cut marker is read) and, for the title shapes, in the title line.
constexpr qsizetype kHostileSize = 4 * 1024 * 1024 - 4096;

QString repeated(QStringView unit, qsizetype size)
{
    QString s;
    s.reserve(size + unit.size());
    while (s.size() + unit.size() <= size)
        s += unit;
    return s;
}

struct Shape
{
    enum class Place {
        Body,       // right after <body>
        TitleLine,  // in the title line, before the item's title
        BothTitles, // two thirds at the end of the title line's title, the rest at the end of the body
                    // title with its first character changed to 'b': long and nearly alike
    };

    Shape(const char *name_, QString unit_, QString head_ = {}, Place place_ = Place::Body, QString tail_ = {})
        : name(name_), unit(std::move(unit_)), head(std::move(head_)), place(place_), tail(std::move(tail_))
    {
    }

    const char *name;
    QString unit;      // repeated to fill the page
    QString head;      // once before the repeats
    Place place;
    QString tail;      // once after them
};

QByteArray hostilePage(const Shape &shape, qint64 now)
{
    QString page = QString::fromLatin1(sandbox::ItemPages::page(auction(0, now), now));
    const qsizetype room = kHostileSize - page.size() - shape.head.size() - shape.tail.size();
    const QString piece = shape.head + repeated(shape.unit, room) + shape.tail;
    switch (shape.place) {
    case Shape::Place::Body:
        page.replace(QStringLiteral("<body>\r\n"), QStringLiteral("<body>\r\n") + piece);
        break;
    case Shape::Place::TitleLine:
        page.replace(QStringLiteral("<title>eBay: "), QStringLiteral("<title>eBay: ") + piece);
        break;
    case Shape::Place::BothTitles: {
        const qsizetype inLine = piece.size() * 2 / 3;
        QString inBody = piece.mid(inLine);
        inBody[0] = QLatin1Char('b');
        page.replace(QStringLiteral(" (item "), QLatin1Char(' ') + piece.left(inLine) + QStringLiteral(" (item "));
        page.replace(QStringLiteral(" Item number: "), QLatin1Char(' ') + inBody + QStringLiteral(" Item number: "));
        break;
    }
    }
    return Win1252::fromUnicode(page);
}

// The reading of a page's bytes, all of it on one thread, as the add and the refreshes read them.
qsizetype readWhole(const QByteArray &bytes, const ReaderValues &values)
{
    const QString html = PageCharset::decode(bytes, "text/html");
    const QString text = PageText::ParseHTML(html).text;
    const QString pageTitle = Get_Page_Title(html);
    ParseResults r;
    GetItemDateTitle(html, text, values, r);
    GetItemStats(text, html, values, r);
    return text.size() + pageTitle.size() + r.ItemTitle.size() + r.ItemCurBid.size();
}

// The item host: the simulated site on a thread of its own, as it is a peer of its own; sending a page
// is none of the program's main loop's work. Every item number gets the page last given to serve().
class ItemHost
{
public:
    ItemHost()
    {
        sandbox::Site::Options options;
        options.controlPort = -1;
        options.basicPages = false;
        m_site = new sandbox::Site(options);
        m_site->on(QStringLiteral("item"), "GET", sandbox::ItemPages::Path,
                   [this](const sandbox::Request &) -> std::optional<sandbox::Response> {
                       const std::lock_guard lock(m_lock);
                       return sandbox::Response::html(m_page);
                   });
        m_site->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_site, [this] { m_site->start(); }, Qt::BlockingQueuedConnection);
        m_url = m_site->url(QStringLiteral("item"));
    }

    ~ItemHost()
    {
        QMetaObject::invokeMethod(m_site, [this] { delete m_site; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    QString url() const { return m_url; }

    void serve(QByteArray page)
    {
        const std::lock_guard lock(m_lock);
        m_page = std::move(page);
    }

private:
    QThread m_thread;
    sandbox::Site *m_site = nullptr;
    QString m_url;
    std::mutex m_lock;
    QByteArray m_page;
};

// A profile whose item host is the ItemHost, with member "bob", the list and the adder.
struct AddRoad : WithAdder<WithItems<SiteProfile<Clock>>>
{
    explicit AddRoad(const QString &itemHost)
    {
        state.UserID = QStringLiteral("bob");
        state.CurrentCategory = QStringLiteral("General");
        state.ShortDateFmt = QStringLiteral("mmm-dd-yy");
        setHost(SiteHosts::Item, itemHost);
    }
};

struct RoadRun
{
    qint64 wallNs = 0;
    qint64 longestStillNs = 0; // the longest the main loop stood still
    bool added = false;
    bool kept = false;         // the page is in "Saved Items"
};

// One add of item n by its number, the page as the item host serves it: the whole road, and the longest
// the main loop stood still on it, seen by a 2 ms timer.
RoadRun addByNumber(AddRoad &road, const QString &n)
{
    RoadRun run;
    QElapsedTimer since;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        run.longestStillNs = std::max(run.longestStillNs, since.nsecsElapsed());
        since.restart();
    });
    QElapsedTimer wall;
    wall.start();
    since.start();
    ticker.start();
    run.added = QCoro::waitFor(road.adder.Add_Auction_Item(n)) == ItemAdder::Outcome::Added;
    run.longestStillNs = std::max(run.longestStillNs, since.nsecsElapsed());
    run.wallNs = wall.nsecsElapsed();
    run.kept = QFileInfo(road.paths.data(QStringLiteral("Saved Items/")) + n + QStringLiteral(".html")).size() > 0;
    return run;
}

qint64 percentile(QVector<qint64> v, double p)
{
    std::sort(v.begin(), v.end());
    const qsizetype at = std::min<qsizetype>(v.size() - 1, qsizetype(double(v.size()) * p));
    return v[at];
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QVector<QString> pages;
    for (int v = 0; v < 10; ++v)
        pages.append(realistic(QString::fromLatin1(sandbox::ItemPages::page(auction(v, now), now)), v));
    qint64 bytes = 0;
    for (const QString &p : pages)
        bytes += p.size();

    ReaderValues values;
    values.ShortDateFmt = QStringLiteral("mmm-dd-yy");
    const int runs = 3000;
    QVector<qint64> ns;
    ns.reserve(runs);
    for (int k = 0; k < runs + 100; ++k) {
        const QString &html = pages[k % pages.size()];
        QElapsedTimer t;
        t.start();
        const QString text = PageText::ParseHTML(html).text;
        ParseResults r;
        const bool read = GetItemDateTitle(html, text, values, r) == EndTimeRead::Read;
        GetItemStats(text, html, values, r);
        const qint64 elapsed = t.nsecsElapsed();
        if (!read || r.ItemCurBid.isEmpty() || r.ItemSeller.isEmpty() || r.ItemNumBids.isEmpty()) {
            std::fprintf(stderr, "page %d not read: %s / %s\n", k % int(pages.size()),
                         read ? "read" : qPrintable(EndTimeTitleError),
                         qPrintable(r.ItemCurBid));
            return 1;
        }
        if (k >= 100) // the first passes warm up caches and allocations
            ns.append(elapsed);
    }
    std::printf("page size: %lld characters on average\n", bytes / pages.size());
    const qint64 typical = percentile(ns, 0.5) / 1000;

    const Shape shapes[] = {
        {"unclosed_div", QStringLiteral("<div "), {}},
        {"unclosed_div_glued", QStringLiteral("<div"), {}},
        {"open_b", QStringLiteral("<b>x"), {}},
        {"nested_tables", QStringLiteral("<table><tr><td>"), {}},
        {"comment", QStringLiteral("-- - -!"), QStringLiteral("<!--")},
        {"script", QStringLiteral("var a = '</scrip' + '</script'; "), QStringLiteral("<script>")},
        {"attribute", QStringLiteral("x"), QStringLiteral("<a href=\"")},
        {"attributes", QStringLiteral("a=b "), QStringLiteral("<a ")},
        {"ampersands", QStringLiteral("&"), {}},
        {"bare_entities", QStringLiteral("&amp"), {}},
        {"numeric_refs", QStringLiteral("&#"), {}},
        {"less_thans", QStringLiteral("<"), {}},
        {"end_tag_starts", QStringLiteral("</"), {}},
        {"long_line", QStringLiteral("x"), {}},
        {"blanks", QStringLiteral(" "), {}},
        {"lines", QStringLiteral("x<br>"), {}},
        {"digits", QStringLiteral("1,"), QStringLiteral("Current bid: US $"), Shape::Place::Body, QStringLiteral(".00")},
        {"dots", QStringLiteral(".1 "), {}},
        {"high_bidders", QStringLiteral("High bidder: x<br>"), {}},
        {"parens", QStringLiteral("Seller: ("), {}},
        {"description", QStringLiteral("\tDescription\t"), {}},
        {"markers", QStringLiteral("Current bid: History: Quantity: Approximately "), {}},
        {"title", QStringLiteral("Vintage Lamp "), {}, Shape::Place::TitleLine, {}},
        {"title_items", QStringLiteral("(item 1234 "), {}, Shape::Place::TitleLine, {}},
        {"title_blanks", QStringLiteral("(item        "), {}, Shape::Place::TitleLine, {}},
        {"title_blank_run", QStringLiteral(" "), QStringLiteral("(item"), Shape::Place::TitleLine, {}},
        {"title_dates", QStringLiteral("Jan-1x-06 12:3x:00 "), {}, Shape::Place::TitleLine, {}},
        {"title_entities", QStringLiteral("&amp;lt"), {}, Shape::Place::TitleLine, {}},
        {"titles_nearly_alike", QStringLiteral("a"), {}, Shape::Place::BothTitles, {}},
    };
    QStringList only;
    for (int k = 1; k < argc; ++k)
        only.append(QString::fromLocal8Bit(argv[k]));

    ItemHost host;
    AddRoad road(host.url());
    qint64 nextItem = 4600000001;
    // Three adds of the page, each a new item: the fastest road, and the shortest and the longest time
    // the main loop stood still on them.
    struct Roads
    {
        qint64 wallNs = -1;
        qint64 stillBestNs = -1;
        qint64 stillWorstNs = 0;
        bool allKept = true;
        int added = 0;
    };
    const auto roads = [&](const QByteArray &page) {
        host.serve(page);
        Roads r;
        for (int k = 0; k < 3; ++k) {
            const RoadRun run = addByNumber(road, QString::number(nextItem++));
            r.added += run.added ? 1 : 0;
            r.allKept = r.allKept && run.kept;
            if (r.wallNs < 0 || run.wallNs < r.wallNs)
                r.wallNs = run.wallNs;
            if (r.stillBestNs < 0 || run.longestStillNs < r.stillBestNs)
                r.stillBestNs = run.longestStillNs;
            r.stillWorstNs = std::max(r.stillWorstNs, run.longestStillNs);
        }
        return r;
    };
    const auto roadText = [](const Roads &r) {
        return QStringLiteral("road %1 ms   main loop still %2-%3 ms   %4")
            .arg(r.wallNs / 1000000, 5)
            .arg(r.stillBestNs / 1000000, 4)
            .arg(r.stillWorstNs / 1000000, 4)
            .arg(r.added < 3 ? QStringLiteral("not added") : r.allKept ? QStringLiteral("added, kept") : QStringLiteral("added, NOT kept"));
    };

    std::printf("the add's road (fetch, decoding, reading, list, saved page), best of 3; the longest the main loop "
                "stood still, least and most of the 3\n");
    const Roads typicalRoad = roads(Win1252::fromUnicode(pages[0]));
    std::printf("  %-20s %8s      %s\n", "typical_page", "", qPrintable(roadText(typicalRoad)));
    std::printf("hostile pages: %lld characters each; the reading on one thread, best of 3; the add's road as above\n",
                qlonglong(kHostileSize));
    std::fflush(stdout);
    qint64 worst = 0;
    const char *worstName = "";
    qint64 worstRoad = 0;
    const char *worstRoadName = "";
    qint64 worstStill = 0;
    const char *worstStillName = "";
    for (const Shape &shape : shapes) {
        if (!only.isEmpty() && !only.contains(QLatin1String(shape.name)))
            continue;
        const QByteArray bytes = hostilePage(shape, now);
        qint64 best = -1;
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer t;
            t.start();
            const qsizetype got = readWhole(bytes, values);
            const qint64 elapsed = t.nsecsElapsed();
            if (got < 0)
                return 1;
            if (best < 0 || elapsed < best)
                best = elapsed;
        }
        const Roads r = roads(bytes);
        std::printf("  %-20s %8lld ms   %s\n", shape.name, best / 1000000, qPrintable(roadText(r)));
        std::fflush(stdout);
        if (best > worst) {
            worst = best;
            worstName = shape.name;
        }
        if (r.wallNs > worstRoad) {
            worstRoad = r.wallNs;
            worstRoadName = shape.name;
        }
        if (r.stillWorstNs > worstStill) {
            worstStill = r.stillWorstNs;
            worstStillName = shape.name;
        }
    }
    std::printf("parse: pages=%d median_us=%lld p99_us=%lld hostile_worst_ms=%lld (%s) road_worst_ms=%lld (%s) "
                "main_still_worst_ms=%lld (%s) typical_road_ms=%lld typical_main_still_ms=%lld\n",
                runs, typical, percentile(ns, 0.99) / 1000, worst / 1000000, worstName, worstRoad / 1000000,
                worstRoadName, worstStill / 1000000, worstStillName, typicalRoad.wallNs / 1000000,
                typicalRoad.stillWorstNs / 1000000);
    return 0;
}

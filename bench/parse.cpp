// Reading an item page of about 50 KB: the page turned into text, then the end time and title and the
// figures read from it, as the add and the refreshes do for every page they fetch. Then broken and
// hostile pages as large as a fetch lets through (4 MB), one shape each, read the same way from their
// bytes: their time must grow with the page's length only, whatever its shape. The program reads them
// aside, as it reads every fetched page: the longest the main loop stood still meanwhile is shown too.
#include "common/Win1252.h"
#include "core/ItemPage.h"
#include "core/PageReaders.h"
#include "net/SignIn.h"
#include "pagetext/PageCharset.h"
#include "pagetext/PageText.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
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
    Shape(const char *name_, QString unit_, QString head_ = {}, bool inTitle_ = false, QString tail_ = {})
        : name(name_), unit(std::move(unit_)), head(std::move(head_)), inTitle(inTitle_), tail(std::move(tail_))
    {
    }

    const char *name;
    QString unit;      // repeated to fill the page
    QString head;      // once before the repeats
    bool inTitle;
    QString tail;      // once after them
};

QByteArray hostilePage(const Shape &shape, qint64 now)
{
    QString page = QString::fromLatin1(sandbox::ItemPages::page(auction(0, now), now));
    const qsizetype room = kHostileSize - page.size() - shape.head.size() - shape.tail.size();
    const QString piece = shape.head + repeated(shape.unit, room) + shape.tail;
    if (shape.inTitle)
        page.replace(QStringLiteral("<title>eBay: "), QStringLiteral("<title>eBay: ") + piece);
    else
        page.replace(QStringLiteral("<body>\r\n"), QStringLiteral("<body>\r\n") + piece);
    return Win1252::fromUnicode(page);
}

// What the add and the refreshes do with a page's bytes on the way to the record.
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

// ... the same as the program does it: the bytes decoded where they came in, the reading aside.
QCoro::Task<qsizetype> readAsTheProgramDoes(QByteArray bytes, ReaderValues values)
{
    const QString html = PageCharset::decode(bytes, "text/html");
    const ItemPageReading page = co_await readPageText(html);
    const ItemPageReading facts = co_await readItemFacts(html, page.text, values);
    co_return page.text.size() + page.title.size() + facts.results.ItemTitle.size();
}

// The longest the main loop stood still while one page was read as the program does it (ns).
qint64 longestMainPause(const QByteArray &bytes, const ReaderValues &values)
{
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, since.nsecsElapsed()); since.restart(); });
    since.start();
    ticker.start();
    QCoro::waitFor(readAsTheProgramDoes(bytes, values));
    return std::max(longest, since.nsecsElapsed());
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
        {"digits", QStringLiteral("1,"), QStringLiteral("Current bid: US $"), false, QStringLiteral(".00")},
        {"dots", QStringLiteral(".1 "), {}},
        {"high_bidders", QStringLiteral("High bidder: x<br>"), {}},
        {"parens", QStringLiteral("Seller: ("), {}},
        {"description", QStringLiteral("\tDescription\t"), {}},
        {"markers", QStringLiteral("Current bid: History: Quantity: Approximately "), {}},
        {"title", QStringLiteral("Vintage Lamp "), {}, true, {}},
        {"title_items", QStringLiteral("(item 1234 "), {}, true, {}},
        {"title_blanks", QStringLiteral("(item        "), {}, true, {}},
        {"title_blank_run", QStringLiteral(" "), QStringLiteral("(item"), true, {}},
        {"title_dates", QStringLiteral("Jan-1x-06 12:3x:00 "), {}, true, {}},
        {"title_entities", QStringLiteral("&amp;lt"), {}, true, {}},
    };
    std::printf("hostile pages: %lld characters each; the whole reading, best of 3; and read as the program "
                "does it, the longest the main loop stood still, best of 3\n",
                qlonglong(kHostileSize));
    qint64 worst = 0;
    const char *worstName = "";
    qint64 worstPause = 0;
    const char *worstPauseName = "";
    for (const Shape &shape : shapes) {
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
        qint64 pause = -1;
        for (int k = 0; k < 3; ++k) {
            const qint64 p = longestMainPause(bytes, values);
            if (pause < 0 || p < pause)
                pause = p;
        }
        std::printf("  %-20s %8lld ms   main loop still at most %4lld ms\n", shape.name, best / 1000000,
                    pause / 1000000);
        std::fflush(stdout);
        if (best > worst) {
            worst = best;
            worstName = shape.name;
        }
        if (pause > worstPause) {
            worstPause = pause;
            worstPauseName = shape.name;
        }
    }
    std::printf("parse: pages=%d median_us=%lld p99_us=%lld hostile_worst_ms=%lld (%s) main_still_worst_ms=%lld (%s)\n",
                runs, typical, percentile(ns, 0.99) / 1000, worst / 1000000, worstName, worstPause / 1000000,
                worstPauseName);
    return 0;
}

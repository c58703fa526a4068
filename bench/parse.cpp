// Reading an item page of about 50 KB: the page turned into text, then the end time and title and the
// figures read from it, as the add and the refreshes do for every page they fetch.
#include "core/PageReaders.h"
#include "pagetext/PageText.h"
#include "sandbox/Auctions.h"
#include "sandbox/ItemPages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>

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
    std::printf("parse: pages=%d median_us=%lld p99_us=%lld\n", runs, percentile(ns, 0.5) / 1000,
                percentile(ns, 0.99) / 1000);
    return 0;
}

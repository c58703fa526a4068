/*
 * Renders the item page of one auction at a given site-clock instant, as well as the adult-login
 * and invalid-item pages, and registers the GET handler on the "item" host. The handler looks the
 * item up in the site's Auctions and checks the adult gate through Members. It then passes the
 * auction and Auctions::nowMs() to page(), which builds the HTML row by row and converts it to
 * Latin-1. Money text and the least acceptable bid come from Auctions. The local helpers format
 * the time left, the grouped seller score, the approximate dollar figure and the filler of a long
 * page.
 */
#include "sandbox/ItemPages.h"

#include "sandbox/Auctions.h"
#include "sandbox/Members.h"
#include "sandbox/Site.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace sandbox::ItemPages {

namespace {
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// What one unit of a currency is worth in US dollars, for the "Approximately" line.
double usRate(const QString &currency)
{
    // These are fixed rates. Any currency not listed, including "US", counts one to one.
    if (currency == QLatin1String("GBP"))
        return 1.85;
    if (currency == QLatin1String("EUR"))
        return 1.30;
    if (currency == QLatin1String("AU"))
        return 0.78;
    if (currency == QLatin1String("C"))
        return 0.82;
    if (currency == QLatin1String("CHF"))
        return 0.84;
    if (currency == QLatin1String("NT"))
        return 0.031;
    return 1.0;
}

QString timeLeft(qint64 ms)
{
    // A remaining time of zero or less means the end has been reached, so the page prints "Ended".
    if (ms <= 0)
        return QStringLiteral("Ended");
    // Milliseconds are truncated to whole seconds. Example: 90061000 ms is 90061 s, which is 1
    // day, 1 hour, 1 min and 1 sec. Only the two largest units are shown, so the result is "1 day
    // 1 hour".
    qint64 secs = ms / 1000;
    const qint64 days = secs / 86400;
    const qint64 hours = secs % 86400 / 3600;
    const qint64 mins = secs % 3600 / 60;
    secs %= 60;
    const auto unit = [](qint64 n, const char *one, const char *many) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    if (days > 0)
        return unit(days, "day", "days") + QLatin1Char(' ') + unit(hours, "hour", "hours");
    if (hours > 0)
        return unit(hours, "hour", "hours") + QLatin1Char(' ') + unit(mins, "min", "mins");
    return unit(mins, "min", "mins") + QLatin1Char(' ') + unit(secs, "sec", "secs");
}

// "1 234": the seller's score as the pages group it.
QString spacedScore(int score)
{
    QString s = QString::number(score);
    // A space is inserted every three digits, counting from the right end: 1234567 becomes "1 234
    // 567".
    for (qsizetype i = s.size() - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(' '));
    return s;
}

QString row(const QString &text)
{
    return QStringLiteral("<tr><td>") + text + QStringLiteral("</td></tr>\r\n");
}

QString filler(qsizetype atLeast)
{
    static const QString paragraph = QStringLiteral(
        "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
        "labore et dolore magna aliqua, ut enim ad minim veniam, quis nostrud exercitation ullamco laboris "
        "nisi ut aliquip ex ea commodo consequat</p>\r\n");
    QString out;
    // Whole paragraphs are appended until the text reaches atLeast characters, so the result can
    // exceed it by up to one paragraph.
    while (out.size() < atLeast)
        out += paragraph;
    return out;
}
} // namespace

QByteArray endTimeText(qint64 endMs)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(endMs, Qt::UTC);
    // Uses the system's time-zone data, so daylight saving follows the real rules at endMs.
    // Without that data the code falls back to a fixed UTC-8 offset and always labels the time
    // PST.
    const QTimeZone pacific("America/Los_Angeles");
    QDateTime local;
    bool daylight = false;
    if (pacific.isValid()) {
        local = utc.toTimeZone(pacific);
        daylight = pacific.isDaylightTime(utc);
    } else {
        local = utc.toOffsetFromUtc(-8 * 3600);
    }
    // The C locale keeps month abbreviations in English whatever the host's locale.
    return (QLocale::c().toString(local, QStringLiteral("MMM-dd-yy HH:mm:ss")) + (daylight ? " PDT" : " PST")).toLatin1();
}

QByteArray page(const Auction &a, qint64 nowMs)
{
    const bool ended = a.endedAt(nowMs);
    const QString end = QString::fromLatin1(endTimeText(a.endMs));
    const QString title = escaped(a.title);
    const bool auction = a.type == Auction::Type::Auction;
    const bool dutch = a.type == Auction::Type::Dutch;
    const bool bin = a.type == Auction::Type::BuyItNow;

    QString out;
    // A long page carries at least 33000 characters of filler, hence the larger reservation.
    out.reserve(a.longPage ? 40000 : 4000);
    out += QStringLiteral("<html><head><title>eBay: ") + title + QStringLiteral(" (item ") + a.item
           + QStringLiteral(" end time ") + end + QStringLiteral(")</title></head>\r\n<body>\r\n");
    out += QStringLiteral("<table width=\"100%\"><tr><td><a href=\"/\">Home</a> | Pay | Register | Sign in | "
                          "Site Map</td></tr></table>\r\n");
    out += QStringLiteral("<p>Listed in category: ") + escaped(a.category) + QStringLiteral("<br><br>") + title
           + QStringLiteral(" Item number: ") + a.item + QStringLiteral("</p>\r\n<table>\r\n");

    QString price;
    // Buy It Now always shows the start price. An auction without bids shows its start price as
    // "Starting bid". Otherwise the current price is shown, called "Winning bid" once the auction
    // has ended.
    if (bin)
        price = QStringLiteral("Price: ") + Auctions::moneyText(a, a.startPrice);
    else if (a.bids == 0)
        price = QStringLiteral("Starting bid: ") + Auctions::moneyText(a, a.startPrice);
    else
        price = (ended ? QStringLiteral("Winning bid: ") : QStringLiteral("Current bid: "))
                + Auctions::moneyText(a, a.price);
    // Buy It Now never prints the reserve notice, whatever reserveMet() returns.
    if (!bin && !a.reserveMet())
        price += QStringLiteral(" Reserve not met");
    out += row(price);
    if (a.currency != QLatin1String("US")) {
        const Cents shown = bin || a.bids == 0 ? a.startPrice : a.price;
        // A negative approxUs means no figure was set, so one is derived: a shown amount of 1000
        // in GBP gives llround(1000 × 1.85) = 1850.
        const Cents approx = a.approxUs >= 0 ? a.approxUs : Cents(std::llround(double(shown) * usRate(a.currency)));
        out += row(QStringLiteral("Approximately US $") + Auctions::amountText(approx));
    }
    out += row(QStringLiteral("Time left: ") + timeLeft(a.endMs - nowMs));
    out += row(QStringLiteral("End time: ") + end);
    if (a.shipping == Auction::Shipping::InText) {
        out += row(QStringLiteral("Shipping costs: ") + Auctions::moneyText(a, a.shipCost));
        out += row(QStringLiteral("US Postal Service Priority Mail"));
    } else if (a.shipping == Auction::Shipping::SeeListing) {
        out += row(QStringLiteral("Shipping costs: Check item description and payment instructions"));
    }
    if (dutch || bin)
        out += row(QStringLiteral("Quantity: ") + QString::number(a.quantity));
    // A Dutch auction without bids falls to the last branch and shows "0 bids"; exactly one bid
    // uses the singular "bid".
    if (bin)
        out += row(QStringLiteral("History: ") + QString::number(a.purchases) + QStringLiteral(" Purchases"));
    else if (dutch && a.bids > 0)
        out += row(QStringLiteral("History: Winning bidders list"));
    else
        out += row(QStringLiteral("History: ") + QString::number(a.bids) + (a.bids == 1 ? " bid" : " bids"));
    // Only plain auctions name a high bidder; Dutch winners appear only as the list line above.
    if (auction && a.bids > 0) {
        const QString score = a.privateFeedback ? QStringLiteral("private") : QString::number(a.highBidderScore);
        out += row((ended ? QStringLiteral("Winning bidder: ") : QStringLiteral("High bidder: "))
                   + escaped(a.highBidder) + QStringLiteral(" ( ") + score + QStringLiteral(" )"));
    }
    out += QStringLiteral("</table>\r\n<h3>Meet the seller</h3>\r\n");
    out += QStringLiteral("<p>Seller: ") + escaped(a.seller) + QStringLiteral(" ( ") + spacedScore(a.sellerScore)
           + QStringLiteral(" )<br>Feedback: ") + escaped(a.sellerRating)
           + QStringLiteral("<br>Member: since Mar-01-99 in United States</p>\r\n");

    // A long page has no description heading, so only its first 32000 characters are read.
    if (a.longPage)
        out += filler(33000);
    else
        out += QStringLiteral("<h2>Description</h2>\r\n<p>") + escaped(a.description) + QStringLiteral("</p>\r\n");
    // With MarkupOnly, the shipping cost appears after the description in a separate table rather
    // than among the top rows.
    if (a.shipping == Auction::Shipping::MarkupOnly)
        out += QStringLiteral("<div>Shipping, payment details and return policy</div>\r\n"
                              "<table><tr><td>Shipping cost</td><td>Services</td><td>")
               + Auctions::moneyText(a, a.shipCost) + QStringLiteral("</td></tr></table>\r\n");
    // The bid box is left out once the auction has ended, so its absence marks an ended auction.
    if (!ended)
        out += QStringLiteral("<form action=\"/ws/eBayISAPI.dll\" method=\"post\"><b>Your maximum bid:</b> "
                              "<input type=\"text\" name=\"maxbid\" size=\"10\"> (Enter ")
               + Auctions::moneyText(a, Auctions::minimumBid(a)) + QStringLiteral(" or more)</form>\r\n");
    out += QStringLiteral("</body></html>\r\n");
    // Characters outside Latin-1 become '?' in this conversion.
    return out.toLatin1();
}

QByteArray adultLoginPage()
{
    return "<html><head><title>Adult Login</title></head>\r\n<body>\r\n<h1>Mature Audiences</h1>\r\n"
           "<p>To view items in this category you must sign in and confirm that you are of age.</p>\r\n"
           "</body></html>\r\n";
}

QByteArray invalidItemPage(const QByteArray &item)
{
    return "<html><head><title>eBay - Invalid Item</title></head>\r\n<body>\r\n<p>Invalid Item</p>\r\n"
           "<p>The item you requested ("
           + QString::fromLatin1(item).toHtmlEscaped().toLatin1()
           + ") is invalid, still pending, or no longer in our database.</p>\r\n</body></html>\r\n";
}

void install(Site &site)
{
    Auctions &auctions = Auctions::of(site);
    Members &members = Members::of(site);
    site.on(QStringLiteral("item"), "GET", Path, [&auctions, &members](const Request &r) -> std::optional<Response> {
        // Without an item parameter the handler declines with nullopt, leaving the request to
        // other routes on the same prefix.
        if (!r.hasParam("item"))
            return std::nullopt;
        const QByteArray item = r.param("item");
        const Auction *a = auctions.find(QString::fromLatin1(item));
        if (!a)
            return Response::html(invalidItemPage(item));
        // The adult check runs only for a known item, so an unknown number always gets the
        // invalid-item page.
        if (a->adult && !members.adultForCookies(r))
            return Response::html(adultLoginPage());
        // The page is drawn at the request's moment by the site clock, so the time left and the
        // ended state can change between requests.
        return Response::html(page(*a, auctions.nowMs()));
    });
}

} // namespace sandbox::ItemPages

/*
 * Paints item blocks onto a printer with a QPainter, turning twip positions into device pixels
 * from the printer's resolution. One pass walks the items in order with a running y in pixels;
 * every block has the same height, known in advance, so a page break is decided before any of its
 * lines is drawn.
 */
#include "shell/ui/ItemPrint.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinter>

namespace ItemPrint {

namespace {
struct Cell
{
    int xTwips;
    QString text;
};
} // namespace

int printItems(QPrinter &printer, const QList<AuctionItem> &items)
{
    QPainter p;
    if (!p.begin(&printer))
        return 0;
    const double dpi = printer.resolution();
    // Twips to device pixels, truncated: at 600 dpi, 720 twips is 300 pixels and 2000 twips is
    // 833.
    const auto px = [dpi](int twips) { return int(double(twips) * dpi / 1440.0); };
    QFont font = p.font();
    font.setPointSize(12);
    p.setFont(font);
    const QFontMetrics fm(font, &printer);
    const int line = fm.lineSpacing();
    const QRect page = printer.pageLayout().paintRectPixels(int(dpi));
    const int ruleEnd = page.width() - px(720);
    // Three lines, the gap to the rule and the gap after it.
    const int blockHeight = 3 * line + px(200);

    int pages = 1;
    int y = line; // the empty first line
    for (const AuctionItem &r : items) {
        // The y > line test lets the first block always start on the first page, so a block taller
        // than the printable area never produces a blank page before it.
        if (y + blockHeight > page.height() && y > line) {
            printer.newPage();
            ++pages;
            y = 0;
        }
        const QList<QList<Cell>> rows = {
            {{0, r.ItemNumber}, {2000, r.Title}, {8300, r.EndTime}},
            {{0, QStringLiteral("Bids = ") + r.NumBids}, {2000, QStringLiteral("High Bidder = ") + r.HighBidder},
             {8300, QStringLiteral("Current Bid = ") + r.CurBid}},
            {{0, QStringLiteral("User = ") + r.ItemUserID}, {3500, QStringLiteral("Category = ") + r.Category},
             {8300, QStringLiteral("Seller = ") + r.Seller}},
        };
        for (const QList<Cell> &row : rows) {
            // Texts are not cut: a long one runs on over the next column's place.
            for (const Cell &c : row)
                p.drawText(px(c.xTwips), y + fm.ascent(), c.text);
            y += line;
        }
        y += px(100);
        // A 15-twip rule, never thinner than one pixel: at 96 dpi it is exactly 1 pixel.
        p.setPen(QPen(Qt::black, qMax(1, px(15))));
        p.drawLine(0, y, ruleEnd, y);
        y += px(100);
    }
    p.end();
    return pages;
}

} // namespace ItemPrint

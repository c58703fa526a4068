#pragma once
// The page text the browser extension hands over ("QLAUCDOC", mode, title and text) for an item page
// that holds its number, end time and title, so that the item is added without a download when the page
// came from the item's page on the site's item host (itemPageOf).

#include <QString>

// mode: "-N" (the program was running) or "-M" (the extension started it).
inline QString pageHandOver(const QString &mode, const QString &item = QStringLiteral("4512345678"))
{
    return QStringLiteral("QLAUCDOC") + mode + QStringLiteral("<title>eBay: Brass Lamp (item ") + item
           + QStringLiteral(" end time Jan-15-30 18:30:00 PST)</title>\r\n"
                            "Listed in category: Lamps\r\n\r\nBrass Lamp Item number: ")
           + item
           + QStringLiteral("\r\nCurrent bid: US $12.50\r\nEnd time: Jan-15-30 18:30:00 PST\r\nHistory: 3 bids\r\n"
                            "High bidder: alice ( 12 )\r\nSeller: lampseller ( 1 234 )\r\n");
}

// The item's page address: the site's item host as the settings name it by default.
inline QString itemPageOf(const QString &item)
{
    return QStringLiteral("https://cgi.ebay.com/ws/eBayISAPI.dll?ViewItem&item=") + item;
}

#pragma once
#include "core/AuctionItem.h"

#include <QList>
#include <QString>

class QPrinter;

// Item blocks on a printer (a real one or a PDF file): an empty line, then per item three lines and a
// rule. Positions are in twips from the printable area's left edge (1440 to the inch), the text at 12
// points. A block that would run past the bottom of the page starts the next page, so no block is ever
// split between two pages.
namespace ItemPrint {

// Prints the items as one document; the number of pages, 0 when the printer would not start.
int printItems(QPrinter &printer, const QList<AuctionItem> &items);

// What the print commands say when nothing can be printed: the system has no printer, or the printer
// (whose name follows) would not start the document.
inline const QString NoPrinterText = QStringLiteral("Print Failed....No Printer Installed");
inline const QString NotStartedText = QStringLiteral("Print Failed....Can't Start the Printer ");

} // namespace ItemPrint

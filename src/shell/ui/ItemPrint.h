#pragma once
#include "core/AuctionItem.h"

#include <QList>

class QPrinter;

// Item blocks on a printer (a real one or a PDF file): an empty line, then per item three lines and a
// rule. Positions are in twips from the printable area's left edge (1440 to the inch), the text at 12
// points. A block that would run past the bottom of the page starts the next page, so no block is ever
// split between two pages.
namespace ItemPrint {

// Prints the items as one document; the number of pages.
int printItems(QPrinter &printer, const QList<AuctionItem> &items);

} // namespace ItemPrint

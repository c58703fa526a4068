#pragma once
#include <QString>
#include <QStringView>

// An item page turned into the plain text the page readers work on, and the searches that go with it.
// Everything here works on the text it is given and returns its result; nothing is kept between calls.
// Positions are 0-based indexes; -1 means "not found".

// The text of one page, and how it was cut.
struct PageTextResult
{
    QString text;              // the page's plain text, lines ended by CR LF
    int cutMarker = 0;         // which cut marker decided (1-4, see PageText::ParseHTML), 0 when none did
    qsizetype cutAt = -1;      // index of the cut marker's first character in the markup, -1 when none
    qsizetype converted = 0;   // how many characters of the markup's start went into the text
    qsizetype bidBoxAt = -1;   // index of the last ">Your maximum bid:<" in the markup, -1 when none
};

namespace PageText {

// Markup up to this many characters is taken whole when no cut marker stands in it.
inline constexpr qsizetype MaxUncutLength = 32000;

// Turns an item page into its plain text, leaving out the seller's description and what follows it.
// The cut falls on the first of these markers that the page holds, tried in this order:
//   1. "Description" as the whole text of an element (see ParseText), exact case;
//   2. "Description " (with the blank) in the same way;
//   3. "Ships to:" anywhere, exact case;
//   4. "Item location:" anywhere, exact case.
// The markup up to and including the marker's first character is converted. Without a marker, a page
// longer than MaxUncutLength characters is cut after that many; a shorter one is taken whole.
// When the page holds ">Your maximum bid:<" (any letter case), the markup after the ">" of its last
// occurrence is converted as well and added after a CR LF: this brings back the bid box that stands
// behind the description.
PageTextResult ParseHTML(QStringView pageHtml);

// The plain text of markup taken whole, without any cut (what a page reader gets when it puts a page
// into a document's body and reads the body's text back).
QString ParseDocument(QStringView markup);

// Searches findStr in src from start (exact with matchCase, letter case ignored otherwise) and returns
// its index, or -1. With partialMatch the first match anywhere counts. Without it a match counts only as
// the whole text of an element: going backwards from it, past any characters below code 32 (tabs, CR,
// LF, ...), the first other character must be ">", and going forwards, likewise, "<". A blank next to
// the match, the start of the text or the end of the text disqualifies it; the search then goes on from
// the character after the start of the rejected match. A start below 0 or past the end finds nothing.
qsizetype ParseText(qsizetype start, QStringView src, QStringView findStr, bool partialMatch, bool matchCase);

// The title with "&amp;", "&quot;", "&lt;" and "&gt;" (any letter case) replaced by their signs, over
// and over until none is left: "&amp;lt;" becomes "<". Other entities stay as they are.
QString CheckSpecChar(QStringView titleStr);

}

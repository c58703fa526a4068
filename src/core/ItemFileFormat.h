#pragma once
#include "core/AuctionItem.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The byte layout of "Auction Items.dat": records back to back from offset 0, each the 27 fields of
// AuctionItem in order. A text is a 2-byte little-endian byte count and that many Windows-1252 bytes;
// BidSecs is 4 bytes and the three flags 2 bytes each, little-endian two's complement. Record 0 is
// the header: its ItemNumber holds the item count in decimal.
namespace ItemFileFormat {

// The most bytes a text can have in the file; longer texts are cut to this on writing.
constexpr int MaxTextBytes = 65535;
// A record whose texts are all empty.
constexpr int EmptyRecordBytes = 56;

// Appends one record. Returns how many of its texts were longer than MaxTextBytes and were cut.
int appendRecord(QByteArray &out, const AuctionItem &record);

// Reads the record that starts at pos. False when the bytes end before the record does; pos and
// record are then left as they were.
bool readRecord(const QByteArray &bytes, qsizetype &pos, AuctionItem &record);

// The number a header text begins with, rounded half to even: leading blanks are skipped, a sign,
// digits, a fraction and an exponent are read as far as they go ("12abc" gives 12); a text that
// doesn't begin with a number gives 0.
qint64 headerCount(const QString &itemNumber);

struct Decoded
{
    QVector<AuctionItem> records; // element 0 (the header, empty when unreadable) and the complete items
    qint64 announced = 0;         // the count the header gives
    bool headerComplete = false;  // record 0 could be read in full
    qsizetype usedBytes = 0;      // bytes taken by the records read; anything after is ignored
};

// Reads a whole item file: record 0, then as many of the announced records as are complete
// (never more than maxItems).
Decoded decode(const QByteArray &bytes, int maxItems);

// Writes records 0..n, with record 0's ItemNumber replaced by n (the number of items).
// cutTexts (when given) receives the number of texts that had to be cut.
QByteArray encode(const QVector<AuctionItem> &records, int *cutTexts = nullptr);

} // namespace ItemFileFormat

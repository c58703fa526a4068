/*
 * Serializes auction item records to bytes and back. A record is a fixed sequence of fields: texts
 * stored as a two-byte little-endian byte count followed by Windows-1252 bytes, and little-endian
 * 16- and 32-bit integers at fixed places in the order. A list is a header record whose item
 * number holds the item count as decimal text, followed by the records. Writer fills a buffer
 * sized beforehand by boundOf and trimmed afterwards, while Reader keeps a position and a failure
 * flag that sticks, so all fields of a record are read in a row and checked once at the end.
 */
#include "core/ItemFileFormat.h"

#include "common/Win1252.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The bytes are cast to unsigned char so that values of 0x80 and above do not sign-extend into the
// higher bits.
quint32 getLe(const char *p, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint32(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Writes into a buffer sized beforehand: a text never needs more bytes than it has UTF-16 units.
class Writer
{
public:
    // Writer checks no bounds; the caller must size the buffer with boundOf.
    explicit Writer(char *at) : m_p(at) {}
    char *end() const { return m_p; }
    // Number of texts truncated to MaxTextBytes, summed over every text this Writer has written.
    int cut = 0;

    void le(quint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            *m_p++ = char((value >> (8 * i)) & 0xFF);
    }
    void text(const QString &t)
    {
        // The two count bytes are skipped here and filled in once the text's byte length is known.
        char *count = m_p;
        m_p += 2;
        char *const start = m_p;
        const QChar *s = t.constData();
        const qsizetype n = t.size();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = s[i].unicode();
            // Characters below 0x80 and from 0xA0 to 0xFF have the same byte value in
            // Windows-1252, so they are copied directly; everything from the first other character
            // on goes to the code page table.
            if (c >= 0x80 && (c < 0xA0 || c > 0xFF))
                break;
            *m_p++ = char(c);
        }
        if (i < n) {
            // Characters of the page's 0x80..0x9F row, or outside it: the code page table decides.
            const QByteArray rest = Win1252::fromUnicode(QStringView(t).mid(i).toString());
            std::memcpy(m_p, rest.constData(), rest.size());
            m_p += rest.size();
        }
        qsizetype len = m_p - start;
        if (len > ItemFileFormat::MaxTextBytes) {
            // The count has two bytes; a longer text keeps its first 65535 bytes (one byte, one character).
            len = ItemFileFormat::MaxTextBytes;
            m_p = start + len;
            ++cut;
        }
        // The count is written low byte first, as getLe reads it.
        count[0] = char(len & 0xFF);
        count[1] = char((len >> 8) & 0xFF);
    }

private:
    char *m_p;
};

qsizetype boundOf(const AuctionItem &r)
{
    // One byte per UTF-16 unit of each text, plus the fixed EmptyRecordBytes.
    return ItemFileFormat::EmptyRecordBytes + r.ItemNumber.size() + r.Title.size() + r.EndTime.size()
           + r.CurBid.size() + r.NumBids.size() + r.Reserved1.size() + r.MinBid.size() + r.HighBidder.size()
           + r.Seller.size() + r.UserComment.size() + r.ShipCost.size() + r.Category.size()
           + r.ItemUserID.size() + r.ChangeFlags.size() + r.MyBid.size() + r.BidQty.size()
           + r.BidStatus.size() + r.BidKey.size() + r.AlarmWord.size() + r.FinalFlag.size()
           + r.BidUiid.size() + r.NotifyFlags.size() + r.Reserved2.size();
}

void writeRecord(Writer &w, const AuctionItem &r, const QString &itemNumber)
{
    // The item number is passed in separately so that encode can write the count in the header's
    // place. The field order here must match readInto exactly.
    w.text(itemNumber);
    w.text(r.Title);
    w.text(r.EndTime);
    w.text(r.CurBid);
    w.text(r.NumBids);
    w.text(r.Reserved1);
    w.text(r.MinBid);
    w.text(r.HighBidder);
    w.text(r.Seller);
    w.text(r.UserComment);
    w.text(r.ShipCost);
    w.text(r.Category);
    w.text(r.ItemUserID);
    w.text(r.ChangeFlags);
    w.text(r.MyBid);
    // BidSecs keeps its 32-bit two's-complement pattern; each flag keeps only its low 16 bits.
    w.le(quint32(r.BidSecs), 4);
    w.text(r.BidQty);
    w.le(quint16(r.AutoDialFlag), 2);
    w.text(r.BidStatus);
    w.le(quint16(r.IntelliBidFlag), 2);
    w.text(r.BidKey);
    w.text(r.AlarmWord);
    w.text(r.FinalFlag);
    w.le(quint16(r.ReserveFlag), 2);
    w.text(r.BidUiid);
    w.text(r.NotifyFlags);
    w.text(r.Reserved2);
}

class Reader
{
public:
    Reader(const QByteArray &bytes, qsizetype pos) : m_bytes(bytes), m_pos(pos) {}
    bool ok() const { return m_ok; }
    qsizetype pos() const { return m_pos; }

    void text(QString &into)
    {
        // After any failure every later read does nothing and leaves its field unchanged.
        if (!m_ok || !have(2))
            return fail();
        const qsizetype n = getLe(m_bytes.constData() + m_pos, 2);
        if (!have(2 + n))
            return fail();
        const char *p = m_bytes.constData() + m_pos + 2;
        // Bytes outside 0x80..0x9F are Latin-1, which Qt converts fastest.
        bool latin1 = true;
        for (qsizetype i = 0; i < n; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xE0) == 0x80) {
                latin1 = false;
                break;
            }
        if (n == 0)
            into.clear();
        else if (latin1)
            into = QString::fromLatin1(p, n);
        else
            into = Win1252::toUnicode(QByteArray::fromRawData(p, n));
        m_pos += 2 + n;
    }
    void int32(qint32 &into)
    {
        if (!m_ok || !have(4))
            return fail();
        into = qint32(getLe(m_bytes.constData() + m_pos, 4));
        m_pos += 4;
    }
    void int16(qint16 &into)
    {
        if (!m_ok || !have(2))
            return fail();
        // Going through quint16 makes 0xFFFF read as -1.
        into = qint16(quint16(getLe(m_bytes.constData() + m_pos, 2)));
        m_pos += 2;
    }

private:
    bool have(qsizetype n) const { return m_bytes.size() - m_pos >= n; }
    void fail() { m_ok = false; }

    // A reference: a Reader must not outlive the bytes it reads.
    const QByteArray &m_bytes;
    qsizetype m_pos;
    bool m_ok = true;
};

// Reads a record into r field by field; on false r holds a partial record.
bool readInto(const QByteArray &bytes, qsizetype &pos, AuctionItem &r)
{
    Reader in(bytes, pos);
    in.text(r.ItemNumber);
    in.text(r.Title);
    in.text(r.EndTime);
    in.text(r.CurBid);
    in.text(r.NumBids);
    in.text(r.Reserved1);
    in.text(r.MinBid);
    in.text(r.HighBidder);
    in.text(r.Seller);
    in.text(r.UserComment);
    in.text(r.ShipCost);
    in.text(r.Category);
    in.text(r.ItemUserID);
    in.text(r.ChangeFlags);
    in.text(r.MyBid);
    in.int32(r.BidSecs);
    in.text(r.BidQty);
    in.int16(r.AutoDialFlag);
    in.text(r.BidStatus);
    in.int16(r.IntelliBidFlag);
    in.text(r.BidKey);
    in.text(r.AlarmWord);
    in.text(r.FinalFlag);
    in.int16(r.ReserveFlag);
    in.text(r.BidUiid);
    in.text(r.NotifyFlags);
    in.text(r.Reserved2);
    if (!in.ok())
        return false;
    // pos moves only when the whole record was read, so a failed record leaves it at that record's
    // start.
    pos = in.pos();
    return true;
}

} // namespace

int ItemFileFormat::appendRecord(QByteArray &out, const AuctionItem &record)
{
    const qsizetype at = out.size();
    // The buffer grows by the bound, and after writing it is truncated to the bytes actually used;
    // the return value counts this record's cut texts.
    out.resize(at + boundOf(record));
    Writer w(out.data() + at);
    writeRecord(w, record, record.ItemNumber);
    out.truncate(w.end() - out.constData());
    return w.cut;
}

bool ItemFileFormat::readRecord(const QByteArray &bytes, qsizetype &pos, AuctionItem &record)
{
    // Read into a temporary so that record is left untouched when reading fails.
    AuctionItem r;
    if (!readInto(bytes, pos, r))
        return false;
    record = std::move(r);
    return true;
}

qint64 ItemFileFormat::headerCount(const QString &itemNumber)
{
    // Take the longest leading run that reads as a decimal number, then let strtod do the arithmetic.
    const QByteArray t = itemNumber.toLatin1();
    qsizetype i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
        ++i;
    QByteArray num;
    // " 12abc" gives 12, "2.5" gives 2, "1d3" gives 1000, "1e" drops the bare exponent letter and
    // gives 1, and "abc" or a lone sign gives 0.
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        num.append(t[i++]);
    qsizetype digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        num.append(t[i++]), ++digits;
    if (i < t.size() && t[i] == '.') {
        num.append(t[i++]);
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            num.append(t[i++]), ++digits;
    }
    if (digits == 0)
        return 0;
    // "d" and "D" are accepted as exponent letters and rewritten as "e" for strtod.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        QByteArray exp = "e";
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            exp.append(t[j++]);
        const qsizetype expDigitsAt = j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9')
            exp.append(t[j++]);
        if (j > expDigitsAt)
            num.append(exp);
    }
    const double v = std::strtod(num.constData(), nullptr);
    // Values beyond ±9e18, or infinite ones, are clamped to the qint64 limit of their sign.
    if (!std::isfinite(v) || v > 9e18 || v < -9e18)
        return v < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return qint64(std::nearbyint(v)); // the default rounding mode rounds half to even
}

ItemFileFormat::Decoded ItemFileFormat::decode(const QByteArray &bytes, int maxItems)
{
    Decoded d;
    qsizetype pos = 0;
    d.records.resize(1);
    d.headerComplete = readInto(bytes, pos, d.records[0]);
    // An unreadable header gives one empty record with headerComplete false.
    if (!d.headerComplete) {
        d.records[0] = AuctionItem();
        return d;
    }
    // announced keeps the header's count even when fewer records follow.
    d.announced = headerCount(d.records[0].ItemNumber);
    // Make room only for what the bytes could hold, so a wild header can't ask for a huge list.
    const qint64 room = qMin<qint64>(std::clamp<qint64>(d.announced, 0, maxItems), (bytes.size() - pos) / EmptyRecordBytes);
    d.records.resize(1 + room);
    qsizetype read = 0;
    // Reading stops at the first record that cannot be read, and usedBytes marks the end of the
    // last good one.
    while (read < room && readInto(bytes, pos, d.records[1 + read]))
        ++read;
    d.records.resize(1 + read);
    d.usedBytes = pos;
    return d;
}

QByteArray ItemFileFormat::encode(const QVector<AuctionItem> &records, int *cutTexts)
{
    // A list without even its header is written as the empty list.
    const QVector<AuctionItem> list = records.isEmpty() ? QVector<AuctionItem>(1) : records;
    // The header's own item number is replaced by the count of records that follow it.
    const QString count = QString::number(list.size() - 1);
    qsizetype bound = count.size();
    for (const AuctionItem &r : list)
        bound += boundOf(r);
    // Leaving the buffer uninitialized is harmless, since it is truncated to the bytes written.
    QByteArray out(bound, Qt::Uninitialized);
    Writer w(out.data());
    for (qsizetype i = 0; i < list.size(); ++i)
        writeRecord(w, list[i], i == 0 ? count : list[i].ItemNumber);
    out.truncate(w.end() - out.constData());
    // The total of cut texts over all records, the header included.
    if (cutTexts)
        *cutTexts = w.cut;
    return out;
}

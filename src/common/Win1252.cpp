/*
 * Converts between text and Windows-1252 bytes through one 32-entry table for bytes 0x80 to 0x9F.
 * Every other byte stands for the code point of its own value. Decoding indexes the table
 * directly, and encoding searches it by value in byteFor.
 */
#include "common/Win1252.h"

#include <array>

namespace {
// 0x80..0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int byteFor(char16_t c)
{
    // Code points 0x80 to 0x9F are not taken as they stand: they get a byte only when the table
    // lists them.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    // This is reached for anything above 0xFF that is missing from the table; the caller writes
    // '?' for it.
    return -1;
}
} // namespace

char16_t Win1252::character(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
}

QString Win1252::toUnicode(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(character(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray Win1252::fromUnicode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // c stays the high surrogate, which the table never holds, so the pair costs one byte.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the page, one '?'
        const int b = byteFor(c);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

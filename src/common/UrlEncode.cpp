/*
 * Converts text to its Windows-1252 bytes and then either form-encodes those bytes or turns them
 * into Base64. The string overload of Base64_Encode only adds that conversion and hands the bytes
 * to the byte overload.
 */
#include "common/UrlEncode.h"

#include "common/Win1252.h"

QString URL_Encode(const QString &Text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Win1252::fromUnicode(Text);
    QString out;
    // Reserved for the worst case, where every byte is escaped to three characters.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
            out.append(QLatin1Char(ch));
        } else if (b == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            // The high nibble comes first, then the low one: the byte 0xE9 gives "%E9".
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0x0F]));
        }
    }
    return out;
}

QString Base64_Encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString Base64_Encode(const QString &Text)
{
    return Base64_Encode(Win1252::fromUnicode(Text));
}

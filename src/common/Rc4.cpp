/*
 * Implements RC4: a key schedule shuffles a 256-byte state by the key, then each data byte is
 * XORed with the next keystream byte, so applying it twice restores the data.
 */
#include "common/Rc4.h"

#include <QCryptographicHash>

#include <utility>

QByteArray Rc4::cipher(const QByteArray &data, const QByteArray &key)
{
    if (key.isEmpty())
        return data;
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    // Only the first 256 key bytes count; a 16-byte MD5 key is repeated 16 times over the
    // schedule.
    const qsizetype keyLength = qMin<qsizetype>(key.size(), 256);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % keyLength])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

QByteArray Rc4::crypt(const QByteArray &data, const QByteArray &passphrase)
{
    return cipher(data, QCryptographicHash::hash(passphrase, QCryptographicHash::Md5));
}

#pragma once
#include <QByteArray>

// RC4. The same call enciphers and deciphers.
namespace Rc4 {
// Keyed by the full MD5 digest of a passphrase (the 16 digest bytes, no salt).
QByteArray crypt(const QByteArray &data, const QByteArray &passphrase);
// Keyed by the given key bytes (1 to 256 of them); an empty key gives the data back unchanged.
QByteArray cipher(const QByteArray &data, const QByteArray &key);
}

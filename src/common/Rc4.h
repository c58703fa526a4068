#pragma once
#include <QByteArray>

// RC4 keyed by the full MD5 digest of a passphrase; the same call enciphers and deciphers.
namespace Rc4 {
QByteArray crypt(const QByteArray &data, const QByteArray &passphrase);
}

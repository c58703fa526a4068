#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252 both ways over all 256 bytes, so files written by the program round-trip byte for byte.
// The five bytes that code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 controls of the
// same value, as Windows itself does. Characters outside the code page become '?'.
namespace Win1252 {
QString toUnicode(const QByteArray &bytes);
// The character of one byte.
char16_t character(unsigned char byte);
QByteArray fromUnicode(const QString &text);
}

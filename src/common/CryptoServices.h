#pragma once
#include <QByteArray>
#include <QString>

struct AppState;

// The program's string cipher and its enciphered text table.
// The cipher is RC4 keyed by the full MD5 digest of a passphrase. It hides fixed texts from casual
// reading; it protects nothing and must never guard a secret (passwords go through PasswordStore).

// Enciphers or deciphers (RC4 is its own inverse; the flag is kept for the callers' sake).
QByteArray Crypt_String(const QByteArray &Text, const QByteArray &Passphrase, bool Encipher);
// The same on texts, one Windows-1252 byte per character both ways.
QString Crypt_String(const QString &Text, const QString &Passphrase, bool Encipher);

// One character per byte (Windows-1252), and back. An empty text gives the single byte 0.
QString Bytes_To_String(const QByteArray &Bytes);
QByteArray String_To_Bytes(const QString &Text);

// The cipher strength the program can use: always "128" here.
QString Get_Cipher_Strength();

// The passphrase of the text table: the setting Options\TextTableKey, else the built-in value.
QString textTablePassphrase(const AppState *state);
QString defaultTextTablePassphrase();

// Text Number (decimal, no leading zeros: "07" is not 7) of the program's text table, deciphered
// afresh on every call; empty when the number is not in the table or the table cannot be read.
QString Get_Res_String(const AppState &state, const QString &Number);
QString Get_Res_String(const QString &Number, const QString &Passphrase);

// The text table's record walk over deciphered bytes: [number 1-255][length, 2 bytes LE][bytes] ...,
// a number byte of 0 ends it.
QString findTextTableEntry(const QByteArray &table, const QString &Number);

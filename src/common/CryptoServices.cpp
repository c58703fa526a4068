/*
 * Wraps the byte cipher for texts and reads numbered texts from an enciphered table compiled in as
 * a Qt resource. Get_Res_String() opens the resource, deciphers it whole with the passphrase from
 * the settings or the built-in one, and hands the bytes to findTextTableEntry(), which walks the
 * records.
 */
#include "common/CryptoServices.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Rc4.h"
#include "common/SettingKeys.h"
#include "common/TextTableKey.h"
#include "common/Win1252.h"

#include <QFile>

// The table is compiled into the core library; a static library needs its resources pulled in by hand.
static void initTextTableResource()
{
    Q_INIT_RESOURCE(texttable);
}

QByteArray Crypt_String(const QByteArray &Text, const QByteArray &Passphrase, bool Encipher)
{
    // One call both enciphers and deciphers, so the flag changes nothing.
    Q_UNUSED(Encipher);
    return Rc4::crypt(Text, Passphrase);
}

QString Crypt_String(const QString &Text, const QString &Passphrase, bool Encipher)
{
    return Win1252::toUnicode(
        Crypt_String(Win1252::fromUnicode(Text), Win1252::fromUnicode(Passphrase), Encipher));
}

QString Bytes_To_String(const QByteArray &Bytes)
{
    return Win1252::toUnicode(Bytes);
}

QByteArray String_To_Bytes(const QString &Text)
{
    if (Text.isEmpty())
        return QByteArray(1, '\0');
    return Win1252::fromUnicode(Text);
}

QString Get_Cipher_Strength()
{
    return QStringLiteral("128");
}

QString defaultTextTablePassphrase()
{
    return QLatin1String(TextTableKey::PieceA) + QLatin1String(TextTableKey::PieceB);
}

QString textTablePassphrase(const AppState *state)
{
    // A null state and an empty setting both fall back to the built-in passphrase.
    if (state) {
        const QString v = Keys::Options::TextTableKey.get(state->settings);
        if (!v.isEmpty())
            return v;
    }
    return defaultTextTablePassphrase();
}

QString findTextTableEntry(const QByteArray &table, const QString &Number)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(table[i]); };
    qsizetype pos = 0;
    // The walk stops when fewer than three bytes remain for a record's header; a record whose
    // length runs past the end yields what is left, as mid() cuts it.
    while (pos + 3 <= table.size()) {
        const int number = at(pos);
        if (number == 0)
            return {};
        // Two bytes, low first: a record 07 05 00 followed by five bytes is found for "7", and for
        // any other number the walk moves 8 bytes on; the first matching record wins.
        const qsizetype length = at(pos + 1) | (at(pos + 2) << 8);
        if (QString::number(number) == Number)
            return Win1252::toUnicode(table.mid(pos + 3, length));
        pos += 3 + length;
    }
    return {};
}

QString Get_Res_String(const QString &Number, const QString &Passphrase)
{
    initTextTableResource();
    QFile resource(QStringLiteral(":/quillon/texttable.bin"));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    // The whole table is read and deciphered on every call; nothing is cached between calls.
    const QByteArray table = Crypt_String(resource.readAll(), Win1252::fromUnicode(Passphrase), false);
    return findTextTableEntry(table, Number);
}

QString Get_Res_String(const AppState &state, const QString &Number)
{
    return Get_Res_String(Number, textTablePassphrase(&state));
}

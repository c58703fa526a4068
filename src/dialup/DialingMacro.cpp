/*
 * Reads and writes the 20-byte records of the dialing macro file and can encipher the parameter
 * fields of key records with a ChaCha20 key stream. save lays the records out little-endian, marks
 * the header with kSealed and a fresh random nonce, then XORs. load reads the header, caps the
 * count by the file's real size and runs the same XOR with the stored nonce, since XOR with one
 * stream undoes itself. Byte buffers that held clear records are zeroed before they are released.
 */
#include "dialup/DialingMacro.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <sodium.h>

namespace {
// "QLK1" in the header's EvParamL: the key records are sealed; the next 12 bytes are the nonce.
constexpr qint32 kSealed = 0x314B4C51;
// The nonce fills header bytes 8 to 19, which are the EvParamH, EvDelay and EvHwnd fields.
constexpr int kNonceAt = 8;

bool keyRecord(qint32 message)
{
    // These four message numbers mark the records counted as key records; all other records, mouse
    // records among them, stay in clear.
    return message == 0x100 || message == 0x101 || message == 0x104 || message == 0x105;
}

// XORs the parameter fields (8 bytes at offset 4) of every key record of bytes (records back to back,
// header first) with the key stream.
void seal(QByteArray &bytes, const QByteArray &key, const unsigned char *nonce)
{
    const qsizetype n = bytes.size() / MacroEvent::Size;
    // The stream has eight bytes per record, so record k always uses bytes k*8 to k*8+7, whatever
    // the earlier records are; the header's eight bytes are never used.
    QByteArray stream(n * 8, '\0');
    crypto_stream_chacha20_ietf(reinterpret_cast<unsigned char *>(stream.data()), quint64(stream.size()), nonce,
                                reinterpret_cast<const unsigned char *>(key.constData()));
    // Starting at 1 leaves the header untouched, with its count, marker and nonce.
    for (qsizetype k = 1; k < n; ++k) {
        char *p = bytes.data() + k * MacroEvent::Size;
        if (!keyRecord(qFromLittleEndian<qint32>(p)))
            continue;
        for (int i = 0; i < 8; ++i)
            p[4 + i] = char(p[4 + i] ^ stream[k * 8 + i]);
    }
    sodium_memzero(stream.data(), size_t(stream.size()));
}

MacroEvent readRecord(const char *p)
{
    MacroEvent e;
    e.EvMessage = qFromLittleEndian<qint32>(p);
    e.EvParamL = qFromLittleEndian<qint32>(p + 4);
    e.EvParamH = qFromLittleEndian<qint32>(p + 8);
    e.EvDelay = qFromLittleEndian<qint32>(p + 12);
    e.EvHwnd = qFromLittleEndian<qint32>(p + 16);
    return e;
}
} // namespace

bool ConnectMacro::isSealed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(MacroEvent::Size);
    // A positive count and the marker in EvParamL make a sealed file; a file that cannot be opened
    // or is too short reads as not sealed.
    return head.size() == MacroEvent::Size && qFromLittleEndian<qint32>(head.constData()) > 0
           && qFromLittleEndian<qint32>(head.constData() + 4) == kSealed;
}

ConnectMacro ConnectMacro::load(const QString &path, const QByteArray &key)
{
    ConnectMacro macro;
    QFile file(path);
    // Opening for raw access leaves an empty file behind when there was none.
    if (!file.open(QIODevice::ReadWrite))
        return macro;
    const QByteArray head = file.read(MacroEvent::Size);
    if (head.size() < MacroEvent::Size)
        return macro;
    const qint32 announced = qFromLittleEndian<qint32>(head.constData());
    if (announced <= 0)
        return macro;
    // Only what the file really holds is read, whatever the header claims.
    const qint64 present = (file.size() - MacroEvent::Size) / MacroEvent::Size;
    // A header announcing 10 events in a file that has 6 complete records after it reads 6.
    const qint64 n = qMin<qint64>(announced, present);
    QByteArray body = head + file.read(n * MacroEvent::Size);
    // Unsealing needs both the marker and a key of exactly the ChaCha20 key length; otherwise the
    // bytes are taken as they stand.
    if (qFromLittleEndian<qint32>(head.constData() + 4) == kSealed && key.size() == crypto_stream_chacha20_ietf_KEYBYTES)
        seal(body, key, reinterpret_cast<const unsigned char *>(head.constData()) + kNonceAt);
    // The header bytes are dropped after unsealing, because records already holds its own header
    // entry.
    body.remove(0, MacroEvent::Size);
    const qint64 complete = body.size() / MacroEvent::Size;
    macro.records.reserve(int(complete) + 1);
    for (qint64 k = 0; k < complete; ++k)
        macro.records.append(readRecord(body.constData() + k * MacroEvent::Size));
    // The header is rewritten with the count actually read, so events() and a later save agree
    // with the records.
    macro.records[0].EvMessage = qint32(complete);
    sodium_memzero(body.data(), size_t(body.size()));
    return macro;
}

bool ConnectMacro::save(const QString &path, const QByteArray &key) const
{
    QByteArray bytes(records.size() * MacroEvent::Size, '\0');
    for (qsizetype k = 0; k < records.size(); ++k) {
        const MacroEvent &e = records[k];
        char *p = bytes.data() + k * MacroEvent::Size;
        // Record 0 always stores events(), whatever its EvMessage holds.
        qToLittleEndian<qint32>(k == 0 ? qint32(events()) : e.EvMessage, p);
        qToLittleEndian<qint32>(e.EvParamL, p + 4);
        qToLittleEndian<qint32>(e.EvParamH, p + 8);
        qToLittleEndian<qint32>(e.EvDelay, p + 12);
        qToLittleEndian<qint32>(e.EvHwnd, p + 16);
    }
    if (key.size() == crypto_stream_chacha20_ietf_KEYBYTES) {
        unsigned char nonce[crypto_stream_chacha20_ietf_NONCEBYTES];
        // If the library fails to start, the method returns before anything is written, so no
        // unsealed file replaces a sealed one.
        if (sodium_init() < 0)
            return false;
        randombytes_buf(nonce, sizeof nonce);
        qToLittleEndian<qint32>(kSealed, bytes.data() + 4);
        memcpy(bytes.data() + kNonceAt, nonce, sizeof nonce);
        seal(bytes, key, nonce);
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file in place; the owner-only permissions are set before any bytes are
    // written.
    bool ok = file.open(QIODevice::WriteOnly)
              && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
              && file.write(bytes) == bytes.size() && file.commit();
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return ok;
}

void ConnectMacro::wipe()
{
    for (MacroEvent &e : records)
        e = MacroEvent{};
    // After the records are overwritten, the vector is reset to a single header, as a new
    // ConnectMacro has.
    records = {MacroEvent{}};
}

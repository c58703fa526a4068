#include "dialup/DialingMacro.h"

#include <QFile>
#include <QtEndian>

namespace {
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

ConnectMacro ConnectMacro::load(const QString &path)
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
    const qint64 n = qMin<qint64>(announced, present);
    const QByteArray body = file.read(n * MacroEvent::Size);
    const qint64 complete = body.size() / MacroEvent::Size;
    macro.records.reserve(int(complete) + 1);
    for (qint64 k = 0; k < complete; ++k)
        macro.records.append(readRecord(body.constData() + k * MacroEvent::Size));
    macro.records[0].EvMessage = qint32(complete);
    return macro;
}

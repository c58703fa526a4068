#include "common/Checksum.h"

#include <QFile>

#include <zlib.h>

qint32 ADAL(qint32 Start, const QByteArray &Bytes, qint64 HighestIndex)
{
    if (Bytes.isEmpty())
        return 1;
    const qint64 count = qBound<qint64>(0, HighestIndex + 1, Bytes.size());
    uLong sums = quint32(Start);
    const auto *data = reinterpret_cast<const Bytef *>(Bytes.constData());
    // zlib takes the sums as they are, so chained pieces give the sums over the whole run.
    for (qint64 done = 0; done < count;) {
        const uInt piece = uInt(qMin<qint64>(count - done, 1 << 30));
        sums = adler32(sums, data + done, piece);
        done += piece;
    }
    return qint32(quint32(sums));
}

QString Get_File_Checksum(const QString &Path, qint64 Length)
{
    const QString none = QStringLiteral("00000001");
    if (Length <= 0)
        return none;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return none;
    qint32 sums = 0;
    for (qint64 left = Length; left > 0;) {
        const QByteArray piece = file.read(qMin<qint64>(left, 2048));
        if (piece.isEmpty())
            break; // the file is shorter than the length given: sum what it holds
        sums = ADAL(sums, piece, piece.size() - 1);
        left -= piece.size();
    }
    return QStringLiteral("%1").arg(quint32(sums), 8, 16, QLatin1Char('0')).toUpper();
}

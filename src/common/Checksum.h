#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The update files' checksum: Adler-32 sums that start from the given value, so a first start value
// of 0 starts both sums at 0 ("abc" gives 024A0126, not the published 024D0127). The values in the
// update information are made the same way.

// Feeds bytes 0 .. HighestIndex of Bytes into the sums held in Start (upper half s2, lower half s1).
// An empty array gives 1 whatever the start value.
qint32 ADAL(qint32 Start, const QByteArray &Bytes, qint64 HighestIndex);

// The checksum of the first Length bytes of a file as 8 upper-case hexadecimal digits, starting at 0.
// "00000001" for a length of 0 (or less) and for a file that cannot be read.
QString Get_File_Checksum(const QString &Path, qint64 Length);

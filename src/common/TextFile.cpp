#include "common/TextFile.h"

#include "common/Win1252.h"

#include <QSaveFile>

bool writeTextFile(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Win1252::fromUnicode(text) + "\r\n";
    // A short write is a failure: commit only a complete copy.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

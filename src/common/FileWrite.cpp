#include "common/FileWrite.h"

#include "common/Win1252.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered: a buffered QSaveFile can commit a file that a short write cut off without noticing;
    // written straight through, a short write shows in the count and the old file stays.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    const qint64 written = out.write(bytes);
    if (written == bytes.size() && out.commit())
        return true;
    if (error)
        *error = written >= 0 && written < bytes.size()
                     ? QStringLiteral("only %1 of %2 bytes written (%3)").arg(written).arg(bytes.size()).arg(out.errorString())
                     : out.errorString();
    out.cancelWriting();
    return false;
}

bool writeTextFile(const QString &path, const QString &text)
{
    return writeWholeFile(path, Win1252::fromUnicode(text) + "\r\n");
}

QStringList removeInterruptedSaves(const QString &folder, const std::function<bool(const QString &name)> &ours)
{
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z]{6}$"));
    QStringList removed;
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = temporary.match(entry);
        if (!m.hasMatch() || !ours(m.captured(1)))
            continue;
        const QString path = dir.filePath(entry);
        if (QFile::remove(path))
            removed.append(path);
    }
    return removed;
}

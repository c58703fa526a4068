#pragma once

// The one reader of the operation log for tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The texts of the operation log's lines ("<date time> - <text>" CR LF) without their time stamps, in
// file order; blank lines are left out and a missing file has none. Bytes are read as Latin-1: the
// texts the tests look for are ASCII.
inline QStringList opLogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty())
            out.append(QString::fromLatin1(l.trimmed()).section(QStringLiteral(" - "), 1));
    return out;
}

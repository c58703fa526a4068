#include "mail/SeenList.h"

#include "common/FileWrite.h"

#include <QFile>

SeenList::SeenList(QString path)
    : m_path(std::move(path))
{
}

void SeenList::load()
{
    m_uids.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype blank = l.indexOf(' ');
        if (blank > 0 && blank + 1 < l.size())
            m_uids.insert(QString::fromLatin1(l.mid(blank + 1)));
    }
}

bool SeenList::record(const QStringList &uids, const QVector<Listed> &listing)
{
    for (const QString &u : uids)
        m_uids.insert(u);
    QSet<QString> kept;
    QByteArray text;
    for (const Listed &l : listing)
        if (m_uids.contains(l.uid)) {
            kept.insert(l.uid);
            text += l.number.toLatin1() + ' ' + l.uid.toLatin1() + "\r\n";
        }
    m_uids = kept;
    text += "\r\n";
    return writeWholeFile(m_path, text);
}

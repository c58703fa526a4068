#include "mail/SeenList.h"

#include "common/FileWrite.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

bool allDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

SeenList::SeenList(QString path)
    : m_path(std::move(path))
{
}

bool SeenList::parse(const QByteArray &bytes)
{
    QSet<QString> uids;
    QStringList order;
    bool inIds = false;
    bool ended = false; // the empty line after the identifiers has come
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf(kLineEnd, at);
        if (end < 0)
            return false; // a last line cut off
        const QByteArray line = bytes.mid(at, end - at);
        at = end + kLineEnd.size();
        if (!inIds) {
            if (line.isEmpty()) {
                inIds = ended = true;
                continue;
            }
            const qsizetype blank = line.indexOf(' ');
            if (blank < 0 || !allDigits(line.left(blank)) || blank + 1 >= line.size())
                return false;
            uids.insert(QString::fromLatin1(line.mid(blank + 1)));
            continue;
        }
        // Percent-encoded: printable, no blank, no "%" that starts no code.
        for (const char c : line)
            if (c <= ' ' || c > '~')
                return false;
        const QByteArray id = QByteArray::fromPercentEncoding(line);
        if (id.isEmpty() || id.toPercentEncoding() != line)
            return false;
        order.append(QString::fromUtf8(id));
    }
    if (!ended)
        return false;
    m_uids = uids;
    m_idOrder = order;
    m_ids = QSet<QString>(order.begin(), order.end());
    return true;
}

SeenList::Loaded SeenList::load()
{
    m_uids.clear();
    m_idOrder.clear();
    m_ids.clear();
    m_loaded = true;
    m_copy.clear();
    const QFileInfo info(m_path);
    if (!info.exists())
        return Loaded::Missing;
    QFile f(m_path);
    QByteArray bytes;
    bool readable = f.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = f.readAll();
        readable = f.error() == QFileDevice::NoError;
    }
    if (readable && parse(bytes))
        return Loaded::Read;

    m_catchUp = true;
    const QString base = m_path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    if (readable ? writeWholeFile(copy, bytes) : QFile::copy(m_path, copy))
        m_copy = copy;
    return readable ? Loaded::Damaged : Loaded::Unreadable;
}

bool SeenList::record(const QStringList &uids, const QVector<Listed> &listing, const QStringList &messageIds)
{
    for (const QString &u : uids)
        m_uids.insert(u);
    for (const QString &id : messageIds) {
        if (id.isEmpty() || m_ids.contains(id))
            continue;
        m_ids.insert(id);
        m_idOrder.append(id);
    }
    while (m_idOrder.size() > MaxMessageIds)
        m_ids.remove(m_idOrder.takeFirst());

    QSet<QString> kept;
    QByteArray text;
    for (const Listed &l : listing)
        if (m_uids.contains(l.uid)) {
            kept.insert(l.uid);
            text += l.number.toLatin1() + ' ' + l.uid.toLatin1() + kLineEnd;
        }
    m_uids = kept;
    text += kLineEnd;
    for (const QString &id : m_idOrder)
        text += id.toUtf8().toPercentEncoding() + kLineEnd;
    return writeWholeFile(m_path, text);
}

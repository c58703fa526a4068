#include "mail/SeenList.h"

#include "common/Aside.h"
#include "common/FileWrite.h"
#include "common/SignalWait.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <utility>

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

SeenList::SeenList(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path))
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

QCoro::Task<bool> SeenList::record(QStringList uids, QVector<Listed> listing, QStringList messageIds)
{
    QPointer<SeenList> self(this);
    // Each record starts from what the one before left, on disk: a record that failed leaves nothing of
    // its own for a later one to write.
    while (m_writing) {
        SignalWait before;
        before.on(this, &SeenList::recorded);
        co_await before.until(std::chrono::milliseconds(-1));
        if (!self)
            co_return false;
    }
    m_writing = true;
    // The job carries copies of all it needs: a list gone meanwhile leaves it to finish on its own.
    std::function<Job()> work = [job = Job{m_path, m_uids, m_idOrder, std::move(uids), std::move(listing),
                                           std::move(messageIds), {}, {}, {}, false}]() mutable {
        write(job);
        return std::move(job);
    };
    Job done = co_await runAside(std::move(work));
    const bool written = done.written;
    if (self) {
        m_writing = false;
        if (written) {
            m_uids = std::move(done.newUids);
            m_idOrder = std::move(done.newIdOrder);
            m_ids = std::move(done.newIds);
        }
    }
    // The job is now the last to hold the list it started from (once replaced) and the listing it was
    // given: for a large mailbox, hundreds of thousands of identifiers each.
    letGoAside(std::move(done));
    if (!self)
        co_return false;
    emit recorded(written);
    co_return written;
}

void SeenList::write(Job &job)
{
    // Only the mails the box still lists stay; each in the box's order, with its number now.
    const QSet<QString> added(job.add.cbegin(), job.add.cend());
    QByteArray text;
    text.reserve(job.listing.size() * 32 + job.idOrder.size() * 40 + 2);
    for (const Listed &l : std::as_const(job.listing))
        if (job.uids.contains(l.uid) || added.contains(l.uid)) {
            job.newUids.insert(l.uid);
            text += l.number.toLatin1() + ' ' + l.uid.toLatin1() + kLineEnd;
        }
    text += kLineEnd;

    job.newIdOrder = job.idOrder;
    job.newIds = QSet<QString>(job.newIdOrder.cbegin(), job.newIdOrder.cend());
    for (const QString &id : std::as_const(job.messageIds)) {
        if (id.isEmpty() || job.newIds.contains(id))
            continue;
        job.newIds.insert(id);
        job.newIdOrder.append(id);
    }
    while (job.newIdOrder.size() > MaxMessageIds)
        job.newIds.remove(job.newIdOrder.takeFirst());
    for (const QString &id : std::as_const(job.newIdOrder))
        text += id.toUtf8().toPercentEncoding() + kLineEnd;
    job.written = writeWholeFile(job.path, text);
}

#include "mail/SeenList.h"

#include "common/Aside.h"
#include "common/FileWrite.h"
#include "common/SignalWait.h"

#include <QDateTime>
#include <QDir>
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
    , m_takenPath(m_path.isEmpty() ? QString() : QFileInfo(m_path).dir().filePath(QStringLiteral("RemoteTaken.txt")))
{
}

QVector<SeenList::Taken> SeenList::readTaken(const QString &path)
{
    QVector<Taken> taken;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return taken;
    const QByteArray bytes = f.readAll();
    // Written whole or not at all: a line that is not an entry is passed over.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 7 || (fields[0] != "T" && fields[0] != "U"))
            continue;
        const auto field = [&fields](int k) { return QString::fromUtf8(QByteArray::fromPercentEncoding(fields[k])); };
        taken.append(Taken{field(1), field(2), field(3), field(4), field(5), field(6), fields[0] == "U"});
    }
    return taken;
}

bool SeenList::writeTaken(const QString &path, const QVector<Taken> &taken)
{
    if (taken.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QByteArray text;
    for (const Taken &t : taken) {
        text += t.underWay ? "U" : "T";
        for (const QString *f : {&t.uid, &t.messageId, &t.sender, &t.member, &t.item, &t.value})
            text += ' ' + f->toUtf8().toPercentEncoding();
        text += kLineEnd;
    }
    return writeWholeFile(path, text);
}

bool SeenList::parse(const QByteArray &bytes, Read &into)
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
    into.uids = std::move(uids);
    into.ids = QSet<QString>(order.cbegin(), order.cend());
    into.idOrder = std::move(order);
    return true;
}

SeenList::Read SeenList::read(const QString &path, const QString &takenPath)
{
    Read r;
    r.done = true;
    r.taken = readTaken(takenPath);
    if (!QFileInfo::exists(path))
        return r;
    QFile f(path);
    QByteArray bytes;
    bool readable = f.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = f.readAll();
        readable = f.error() == QFileDevice::NoError;
    }
    if (readable && parse(bytes, r)) {
        r.loaded = Loaded::Read;
        return r;
    }
    r.loaded = readable ? Loaded::Damaged : Loaded::Unreadable;
    const QString base = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    if (readable ? writeWholeFile(copy, bytes) : QFile::copy(path, copy))
        r.copy = copy;
    return r;
}

QCoro::Task<bool> SeenList::takeTurn()
{
    QPointer<SeenList> self(this);
    while (m_busy) {
        SignalWait before;
        before.on(this, &SeenList::settled);
        co_await before.until(std::chrono::milliseconds(-1));
        if (!self)
            co_return false;
    }
    m_busy = true;
    co_return true;
}

QCoro::Task<> SeenList::whenRead()
{
    QPointer<SeenList> self(this);
    while (self && m_loads > 0) {
        SignalWait read;
        read.on(this, &SeenList::settled);
        co_await read.until(std::chrono::milliseconds(-1));
    }
}

QCoro::Task<SeenList::Loaded> SeenList::load()
{
    QPointer<SeenList> self(this);
    m_loaded = true;
    ++m_loads;
    const bool turn = co_await takeTurn();
    if (!turn)
        co_return Loaded::Unreadable;
    std::function<Read()> work = [path = m_path, takenPath = m_takenPath] { return read(path, takenPath); };
    Read r = co_await runAside(std::move(work));
    if (!self) {
        letGoAside(std::move(r));
        co_return Loaded::Unreadable;
    }
    m_busy = false;
    --m_loads;
    const Loaded loaded = r.loaded;
    if (!r.done) {
        // Never read (the program is ending): asked for again by whoever needs it.
        m_loaded = false;
    } else {
        // The list read takes the place of the one held (none, at the start), which is let go aside.
        std::swap(m_uids, r.uids);
        std::swap(m_idOrder, r.idOrder);
        std::swap(m_ids, r.ids);
        m_copy = r.copy;
        if (loaded == Loaded::Damaged || loaded == Loaded::Unreadable)
            m_catchUp = true;
        // A request whose mail was never recorded is new again, and is carried out at the next look; one
        // whose mail was is never looked at again. A list that catches up carries out none of them.
        m_leftOver.clear();
        for (const Taken &t : std::as_const(r.taken))
            if (m_catchUp || m_uids.contains(t.uid) || handled(t.messageId))
                m_leftOver.append(t);
    }
    letGoAside(std::move(r));
    emit settled();
    co_return loaded;
}

QCoro::Task<bool> SeenList::record(QStringList uids, QVector<Listed> listing, QStringList messageIds)
{
    QPointer<SeenList> self(this);
    // Each record starts from what the one before left, on disk: a record that failed leaves nothing of
    // its own for a later one to write.
    const bool turn = co_await takeTurn();
    if (!turn)
        co_return false;
    if (m_stopped) {
        // The end has said what becomes of the mails not recorded by then: they stay new.
        m_busy = false;
        letGoAside(std::move(listing));
        emit settled();
        co_return false;
    }
    // The job carries copies of all it needs: a list gone meanwhile leaves it to finish on its own.
    m_recording = std::make_shared<CommitGate>(m_beforeReplace);
    std::function<Job()> work = [job = Job{m_path, m_uids, m_idOrder, std::move(uids), std::move(listing),
                                           std::move(messageIds), {}, {}, {}, false},
                                 gate = m_recording]() mutable {
        write(job, *gate);
        return std::move(job);
    };
    Job done = co_await runAside(std::move(work));
    const bool written = done.written;
    if (self) {
        m_busy = false;
        m_recording.reset();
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
    emit settled();
    co_return written;
}

QCoro::Task<bool> SeenList::noteTaken(QVector<Taken> taken)
{
    QPointer<SeenList> self(this);
    const bool turn = co_await takeTurn();
    if (!turn)
        co_return false;
    if (m_stopped) {
        m_busy = false;
        emit settled();
        co_return false;
    }
    std::function<bool()> work = [path = m_takenPath, taken = std::move(taken)] { return writeTaken(path, taken); };
    const bool written = co_await runAside(std::move(work));
    if (!self)
        co_return false;
    m_busy = false;
    emit settled();
    co_return written;
}

CommitGate::Outcome SeenList::stopRecord()
{
    m_stopped = true;
    return m_recording ? m_recording->shut() : CommitGate::Outcome::KeptOut;
}

void SeenList::write(Job &job, CommitGate &gate)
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
    job.written = writeWholeFile(job.path, text, nullptr, FileAccess::Private, &gate);
}

/*
 * Runs item-file saves on a thread of its own. save() merges each request into one pending slot
 * under the mutex and wakes the thread started in the constructor. That thread takes the job,
 * encodes and writes it with the lock released, then queues the outcome. deliver() hands outcomes
 * to saved(); it is either queued to the owner's thread or called directly by flush(), which first
 * waits until no job is pending or being written. Encoded lists come back through m_encoded and
 * are released on the owner's thread, and the destructor joins only after the pending job is
 * written.
 */
#include "core/ItemFileWriter.h"

#include "common/FileWrite.h"
#include "core/ItemFileFormat.h"

#include <QDir>
#include <QFileInfo>

ItemFileWriter::ItemFileWriter(QObject *parent)
    : QObject(parent)
{
    // Started in the body, after every member has been constructed, because run() uses them from
    // its first wait on.
    m_thread = std::thread([this] { run(); });
}

ItemFileWriter::~ItemFileWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // The writer empties its queue before it ends; outcomes not yet reported are dropped with it.
    m_thread.join();
}

void ItemFileWriter::save(const QVector<AuctionItem> &records, const QString &path, const QString &backupPath,
                          bool backUp)
{
    std::vector<QVector<AuctionItem>> encoded;
    {
        const std::lock_guard lock(m_mutex);
        // The old lists are swapped out under the lock and released when this call returns, on
        // this thread, as dropEncoded() does.
        encoded.swap(m_encoded);
        if (!m_pending)
            m_pending.emplace();
        m_pending->take(records, path, backupPath, backUp);
    }
    m_wake.notify_one();
}

void ItemFileWriter::dropEncoded()
{
    std::vector<QVector<AuctionItem>> encoded;
    const std::lock_guard lock(m_mutex);
    encoded.swap(m_encoded);
}

void ItemFileWriter::Pending::take(const QVector<AuctionItem> &newer, const QString &toPath,
                                   const QString &toBackupPath, bool backUp)
{
    records = newer;
    path = toPath;
    backupPath = toBackupPath;
    if (backUp)
        backup = newer;
}

bool ItemFileWriter::flush()
{
    {
        std::unique_lock lock(m_mutex);
        // run() notifies m_idle only when no newer job was queued during the write, so this
        // returns only once the slot is empty and nothing is being written.
        m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    }
    dropEncoded();
    deliver();
    // Stays true until an outcome has been delivered, because m_lastWritten starts true.
    return m_lastWritten;
}

void ItemFileWriter::deliver()
{
    std::deque<Outcome> ready;
    {
        const std::lock_guard lock(m_mutex);
        ready.swap(m_outcomes);
    }
    for (const Outcome &outcome : ready) {
        m_lastWritten = outcome.written;
        emit saved(outcome);
    }
}

void ItemFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (!m_pending)
            return; // asked to stop, and nothing left to write
        // Taking the job out before unlocking means a save() during the write starts a fresh
        // Pending instead of merging into this one.
        Pending job = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();
        Outcome outcome = write(std::move(job));
        lock.lock();
        m_writing = false;
        m_outcomes.push_back(std::move(outcome));
        // Queued to the owner's thread; if flush() has already delivered the outcome, this call
        // finds m_outcomes empty and emits nothing.
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
        if (!m_pending)
            m_idle.notify_all();
    }
}

ItemFileWriter::Outcome ItemFileWriter::write(Pending job)
{
    Outcome outcome;
    makePrivateFolder(QFileInfo(job.backupPath).absolutePath());
    const QByteArray bytes = ItemFileFormat::encode(job.records, &outcome.cutTexts);
    const bool backUp = job.backup.has_value();
    outcome.backupAsked = backUp;
    QByteArray backupBytes;
    if (backUp)
        backupBytes = job.backup->isSharedWith(job.records) ? bytes : ItemFileFormat::encode(*job.backup);
    // The records go back before the slow part: as long as they are shared, the list's thread has to
    // copy them all to change one record.
    {
        const std::lock_guard lock(m_mutex);
        m_encoded.push_back(std::move(job.records));
        if (job.backup)
            m_encoded.push_back(std::move(*job.backup));
    }
    job.records = {};
    job.backup.reset();
    QMetaObject::invokeMethod(this, "dropEncoded", Qt::QueuedConnection);

    outcome.written = writeWholeFile(job.path, bytes, &outcome.error);
    // The backup is attempted only after the item file was written, so backupFailed stays false
    // when the main write fails.
    if (outcome.written && backUp)
        outcome.backupFailed = !writeWholeFile(job.backupPath, backupBytes, &outcome.backupError);
    return outcome;
}

#pragma once
#include "core/AuctionItem.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Writes the item file on a thread of its own, so that a save costs the list's thread only the
// snapshot: a copy of the records that shares their data until either side changes a record. The
// encoding and the atomic write (and the backup copy) happen on the writer's thread.
//
// Saves are written in the order they were asked for. A save that is still waiting when a newer one
// comes is not written at all (the newer holds everything it had), except that a backup it asked for
// is still made from its own records: the backup keeps the list as it was at the last save that asked
// for one.
//
// Each save that was written reports its outcome through saved() on the thread that owns the writer;
// flush() waits for the queue to empty and reports at once. Besides the records of a save, given and
// handed back, nothing else crosses between the threads.
class ItemFileWriter : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        bool written = false;
        QString error; // why the item file was not written
        bool backupAsked = false; // the save asked for the backup (made only when the item file was written)
        bool backupFailed = false;
        QString backupError;
        int cutTexts = 0; // texts stored cut to their first 65535 bytes
    };

    explicit ItemFileWriter(QObject *parent = nullptr);
    // Waits for the last save: it is on disk before the writer is gone.
    ~ItemFileWriter() override;

    // Queues a save of records to path. backupPath's folder is made each time; the backup itself is
    // written when backUp is true and the item file could be written.
    void save(const QVector<AuctionItem> &records, const QString &path, const QString &backupPath, bool backUp);

    // Waits until every queued save has been written, reports their outcomes, and tells whether the
    // newest written save succeeded (true when there was none).
    bool flush();

    // The save still waiting for the writer: the newest list, and the list of the newest save that
    // asked for the backup.
    struct Pending
    {
        QVector<AuctionItem> records;
        QString path;
        QString backupPath;
        std::optional<QVector<AuctionItem>> backup;

        // Takes in a newer save, which leaves nothing of the older list but a backup the newer one
        // doesn't ask for.
        void take(const QVector<AuctionItem> &newer, const QString &toPath, const QString &toBackupPath, bool backUp);
    };

signals:
    void saved(const ItemFileWriter::Outcome &outcome);

private:
    void run();
    Outcome write(Pending job);
    // Both are called by name from the writer: the call then holds nothing of ours that the writer
    // made and this thread frees, an ordering that only Qt's own locks would give.
    Q_INVOKABLE void deliver();
    // Lets go of the records the writer has encoded. The writer hands them back instead of dropping
    // them itself: a record list tests whether it is still shared with a relaxed load, so a list
    // thread that found itself the only owner could change a record the writer had just read, with
    // nothing ordering the two. Handed back under the lock, the read comes first.
    Q_INVOKABLE void dropEncoded();

    std::mutex m_mutex;
    std::condition_variable m_wake; // a job waits, or the writer ends
    std::condition_variable m_idle; // the queue is empty and nothing is being written
    std::optional<Pending> m_pending;
    std::vector<QVector<AuctionItem>> m_encoded; // handed back by the writer, dropped on this thread
    bool m_writing = false;
    bool m_stop = false;
    std::deque<Outcome> m_outcomes;
    bool m_lastWritten = true;
    std::thread m_thread;
};

#pragma once
#include "common/FileWrite.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

// The mails of the remote-control mailbox that have been handled, kept in "POPList.txt" in the
// program's folder.
//
// By their unique identifier (UIDL): one line "<number> <identifier>" per handled mail that the mailbox
// still lists, CR LF after each and one more at the end, as every reader of the file expects. An
// identifier is seen only when it is exactly one of these (never a part of a longer one); a mail is
// recorded once it has been looked at (a request mail before anything it asks is done), and nothing but
// the mailbox dropping a mail takes it off the list. Identifiers are written byte for byte and read back
// to the line end, so one that holds a tab, a vertical tab, a form feed or blanks comes back as it was.
//
// By their Message-ID, for the request mails: a copy of a request delivered again gets a new UIDL but
// keeps its Message-ID, and is not carried out a second time. The last MaxMessageIds handled are kept
// after the empty line that ends the identifier lines, one a line, percent-encoded (no blank in them,
// so a reader that knows only the identifier lines passes over them); they stay when the mailbox drops
// the mail, since a copy may come after the first is gone.
//
// A file that can't be read, or that is not a seen list (a line that is neither, no empty line at the
// end of the identifiers, a cut-off last line), is copied aside unchanged ("POPList.txt.damaged-<date>")
// and reported; until a check has looked through the whole mailbox, the list is catching up: the mails
// in the box are recorded as seen without being carried out, since any of them may have been carried
// out already.
//
// The file is read and written on an aside thread, so that neither costs the main thread more than
// handing over: a list of a few hundred thousand identifiers takes a second or more to read or make. A
// load takes in what it read once the whole file is read; a record's new list is made and written
// there, atomically, and the list it replaces is let go there. The list in memory is always the list on
// disk: a record changes it only once its file is written, so a record that can't be written leaves
// every mail it held new at the next look. Loads and records are made one after the other, each from
// the list the one before left.
//
// Beside it, "RemoteTaken.txt" holds the requests a check has taken and not yet done: written before the
// record of their mails (so a record that never lands leaves entries for mails that are still new, which
// count for nothing), rewritten as each request is taken up and done, and removed once none is left. A
// start that finds entries for mails on the list knows them as taken by a run that ended before doing
// them: never to be carried out, but to be named. One line each, CR LF after it: "T" (taken) or "U" (under
// way: the program ended while it was being carried out), then the mail's identifier, its Message-ID,
// the sender, the member, the item (or "COMMAND") and the bid (or the command), each percent-encoded and
// after a blank.
class SeenList : public QObject
{
    Q_OBJECT
public:
    struct Listed
    {
        QString number;
        QString uid;
    };
    enum class Loaded { Read, Missing, Damaged, Unreadable };
    // A request taken from a mail and not yet done.
    struct Taken
    {
        QString uid;
        QString messageId;
        QString sender;
        QString member;
        QString item;  // the item number, or "COMMAND"
        QString value; // the bid, or the command text
        bool underWay = false;
        bool operator==(const Taken &) const = default;
    };

    static constexpr int MaxMessageIds = 1000;

    explicit SeenList(QString path = {}, QObject *parent = nullptr);

    // Reads the file, aside, and resumes once the list holds what it read. A damaged or unreadable one is
    // copied aside (copy()) and starts the catch-up.
    QCoro::Task<Loaded> load();
    // A load was asked for: the list is read, or being read.
    bool loaded() const { return m_loaded; }
    // Resumes once no load is under way (at once when none is): a look into the mailbox goes by the list
    // as it was read.
    QCoro::Task<> whenRead();
    bool contains(const QString &uid) const { return m_uids.contains(uid); }
    // The identifiers on the list (a copy shares them until either side changes).
    const QSet<QString> &uids() const { return m_uids; }
    bool handled(const QString &messageId) const { return !messageId.isEmpty() && m_ids.contains(messageId); }
    bool isEmpty() const { return m_uids.isEmpty() && m_ids.isEmpty(); }
    // Records handled mails (and the Message-IDs of handled requests) and writes the file; listing is the
    // mailbox's latest UIDL listing (the numbers written, the mails it no longer lists dropped). Resumes
    // once the file is written (true, and the list holds the record) or could not be (false, and the list
    // is as it was). False too when the list is gone meanwhile. The list it replaces and the listing are
    // let go on an aside thread: the caller hands its listing over rather than keeping a copy.
    QCoro::Task<bool> record(QStringList uids, QVector<Listed> listing, QStringList messageIds = {});
    // For an end that can wait no longer: the record under way, unless its file is being replaced or
    // written already, never is (it resumes false), nor is any record asked for later. Answers at once
    // where the record stands: kept from landing (also when none is under way), landed, or landing now
    // (its file being replaced: the record resumes with the outcome).
    CommitGate::Outcome stopRecord();
    // Writes the requests taken and not yet done (none: the file is removed), in turn with the loads and
    // records. Resumes true once the file says so; false when it could not be written, or once the end
    // has stopped the records (what the file said then is what the next start goes by).
    QCoro::Task<bool> noteTaken(QVector<Taken> taken);
    // The requests a run before this one took and did not do, as the last load found them: those whose
    // mail it had recorded (all, while the list catches up, which carries nothing out). Handed out once.
    QVector<Taken> takeLeftOver() { return std::exchange(m_leftOver, {}); }
    const QString &takenPath() const { return m_takenPath; }
    // For tests only: runs on the aside thread as a record's file is about to be replaced (a disk slow at
    // the last step of the write).
    void setBeforeReplace(std::function<void()> hold) { m_beforeReplace = std::move(hold); }

    bool catchingUp() const { return m_catchUp; }
    // A check looked through the whole box and recorded it: the list is whole again.
    void caughtUp() { m_catchUp = false; }
    // Where the damaged file was copied ("" when it could not be).
    const QString &copy() const { return m_copy; }

    const QString &path() const { return m_path; }

signals:
    // A load or a record took its outcome in: the next may begin.
    void settled();

private:
    // What a load read, on an aside thread: the list, or why there is none and where the file was copied.
    struct Read
    {
        bool done = false; // false: dropped unrun at the program's end
        Loaded loaded = Loaded::Missing;
        QSet<QString> uids;
        QStringList idOrder;
        QSet<QString> ids;
        QString copy;
        QVector<Taken> taken;
    };
    static Read read(const QString &path, const QString &takenPath);
    static QVector<Taken> readTaken(const QString &path);
    static bool writeTaken(const QString &path, const QVector<Taken> &taken);
    static bool parse(const QByteArray &bytes, Read &into);
    // Resumes once no other load or record is under way (false when the list is gone meanwhile).
    QCoro::Task<bool> takeTurn();

    // One record: the list it starts from and what it adds, given; the list it makes, and whether the
    // file took it, handed back.
    struct Job
    {
        QString path;
        QSet<QString> uids;
        QStringList idOrder;
        QStringList add;
        QVector<Listed> listing;
        QStringList messageIds;

        QSet<QString> newUids;
        QStringList newIdOrder;
        QSet<QString> newIds;
        bool written = false;
    };
    // On an aside thread: the new list, its file's bytes, the write.
    static void write(Job &job, CommitGate &gate);

    QString m_path;
    QString m_takenPath;
    QVector<Taken> m_leftOver;
    QSet<QString> m_uids;
    QStringList m_idOrder; // oldest first
    QSet<QString> m_ids;
    bool m_loaded = false;
    int m_loads = 0; // loads asked for and not yet taken in
    bool m_catchUp = false;
    QString m_copy;
    bool m_busy = false; // a load or a record is under way: the next waits for it
    // The record under way's write, which the end may keep from landing.
    std::shared_ptr<CommitGate> m_recording;
    // The end stopped the records: none writes any more.
    bool m_stopped = false;
    std::function<void()> m_beforeReplace;
};

// Moved in memory as plain bytes (two strings): a listing of hundreds of thousands of mails grows
// without moving each entry.
Q_DECLARE_TYPEINFO(SeenList::Listed, Q_RELOCATABLE_TYPE);

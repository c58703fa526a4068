#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// The mails of the remote-control mailbox that have been handled, by their unique identifier (UIDL),
// kept in "POPList.txt" in the program's folder: one line "<number> <identifier>" per handled mail that
// the mailbox still lists, CR LF after each and one more at the end. An identifier is seen only when it
// is exactly one of these (never a part of a longer one); a mail is recorded only once it has been
// handled, and nothing but the mailbox dropping a mail takes it off the list.
class SeenList
{
public:
    struct Listed
    {
        QString number;
        QString uid;
    };

    explicit SeenList(QString path = {});

    void load();
    bool contains(const QString &uid) const { return m_uids.contains(uid); }
    bool isEmpty() const { return m_uids.isEmpty(); }
    // Records handled mails and writes the file; listing is the mailbox's latest UIDL listing (the
    // numbers written, the mails it no longer lists dropped).
    bool record(const QStringList &uids, const QVector<Listed> &listing);

    const QString &path() const { return m_path; }

private:
    QString m_path;
    QSet<QString> m_uids;
};

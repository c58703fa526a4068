#pragma once
#include "core/AuctionItem.h"
#include "core/ItemFileWriter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

struct AppState;

// The list of watched items and the item file "Auction Items.dat". Element 0 is the file header (and
// the sort's swap slot); items are 1..ItemCount(). Items are found by number, never kept by index
// across a wait.
//
// Saves are atomic: the new file is written beside the old one and renamed over it, so a failed save
// leaves the old file whole. They are written off this thread from a snapshot of the records (see
// ItemFileWriter), in order, the newest winning over any still waiting; a failed one is logged and
// shown in the status line once its outcome is back, and the list as it then stands is saved again on
// a timer (saveRetryMs, doubling up to six times that) until a save succeeds (a full disk that has room
// again): meanwhile the status line says the changes are unsaved, and the first save that succeeds
// clears that. Whoever reads the file itself calls flushSaves()
// first; loading does, and so does the end of the list. A file that turns out damaged on loading
// (shorter than its header announces, or not an item file at all) is copied aside unchanged, its
// complete records are kept, and saves are held back until the user has been told through
// Notices::message: the hold ends when that call returns. Loading with no window to tell keeps the
// hold until a save finds one.
//
// A part that has changed the list as a whole (an add, a delete, a category change) calls
// notifyChanged(); the window redraws the grid on changed(). A part that has changed one record in
// place (a refresh, a final result) calls notifyItemChanged(); the window redraws that item's rows
// on itemChanged() and leaves the rest of the grid, its cursor included, as it is.
class ItemList : public QObject
{
    Q_OBJECT
public:
    // The list holds at most this many items (the count is a 16-bit number elsewhere in the program).
    static constexpr int MaxItems = 32767;

    explicit ItemList(AppState *state = nullptr, QObject *parent = nullptr);
    // The last save is on disk before the list is gone.
    ~ItemList() override;

    void notifyChanged() { emit changed(); }
    // Announces the record at index (1..ItemCount()) by its number and member.
    void notifyItemChanged(int index);

    int ItemCount() const { return int(m_items.size()) - 1; }
    AuctionItem &operator[](int index) { return m_items[index]; }
    const AuctionItem &operator[](int index) const { return m_items[index]; }
    AuctionItem &header() { return m_items[0]; }
    QVector<AuctionItem> &records() { return m_items; }
    const QVector<AuctionItem> &records() const { return m_items; }

    // Index 1..ItemCount() of the item with this number (and member, when given), 0 when absent.
    int indexOf(const QString &itemNumber, const QString &member = {}) const;
    // Appends a complete record; false when the list is full (32767 items).
    bool append(const AuctionItem &item);
    void removeAt(int index);

    // Replaces the list by the item file's contents, once the saves asked for are on disk. A missing
    // file is created empty. On the way in, "Validating Bid" becomes "" and "Placing Bid" becomes
    // "Bid Placed" (an exchange that was cut off can't still be running), each logged.
    void Load_Auction_Items();
    // Writes the whole list as it stands now; with BackUp also refreshes "_Auction Items Backup.dat".
    // False when saves are held back after a damaged load (nothing is written); true when the save is
    // under way. Texts over 65535 bytes are stored cut to their first 65535 bytes.
    bool Save_Auction_Items(bool BackUp);
    // Waits until every save asked for is on disk and its outcome reported. False when the newest one
    // failed (the old file is kept).
    bool flushSaves();

    QString itemFilePath() const;
    QString backupFilePath() const;

    // True while saves are held back after a damaged or unreadable item file.
    bool savesHeld() const { return m_hold != Hold::None; }
    // True from a failed save until a save succeeds.
    bool unsaved() const { return m_unsaved; }
    // Why the newest failed save failed (kept until a save succeeds).
    const QString &saveError() const { return m_saveError; }
    // For the end of the run: waits for the saves under way and, when the list is unsaved after a failed
    // save, saves it once more and waits for that too. True when nothing is left unsaved.
    bool saveBeforeEnd();
    // How long after a failed save the list is saved again (the wait doubles with each failure, up to
    // six times this).
    int saveRetryMs = 5000;
    // Where the damaged file was copied on the last load ("" when it was whole).
    const QString &damagedCopyPath() const { return m_damagedCopy; }

signals:
    // The list changed: the grid is drawn again from it.
    void changed();
    // The record of this item (number and member) changed in place: its rows are drawn again.
    void itemChanged(const QString &itemNumber, const QString &member);

private:
    enum class Hold { None, UntilTold, Telling, ForRun };

    void log(const QString &text) const;
    void holdSaves(const QString &notice, bool forRun);
    // Tells the user about the damaged file when a window is there; true when the hold is over.
    bool tellUser();
    QString copyAside(const QByteArray &bytes);
    void saved(const ItemFileWriter::Outcome &outcome);
    void retrySave();

    AppState *m_state;
    QVector<AuctionItem> m_items;
    Hold m_hold = Hold::None;
    bool m_told = false;
    bool m_holdLogged = false;
    QString m_notice;
    QString m_damagedCopy;
    // After a failed save: the next try, how long it waited, and whether the failed one asked for the
    // backup.
    QTimer m_retry;
    int m_retryWaitMs = 0;
    bool m_unsaved = false;
    QString m_saveError;
    bool m_retryBackUp = false;
    ItemFileWriter m_writer;
};

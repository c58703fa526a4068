/*
 * Keeps the item list in memory together with its file. Load_Auction_Items() flushes the writer,
 * reads and decodes the file, and turns cut-off bid states into settled ones. If the file is
 * damaged or unreadable, holdSaves() and tellUser() hold saves back. Save_Auction_Items() writes
 * the item count into the header and hands a snapshot to m_writer. The outcome comes back through
 * saved(): on failure it marks the list unsaved and arms m_retry with a growing wait, and the
 * first success clears that state. The destructor and saveBeforeEnd() flush the writer so no save
 * is left under way.
 */
#include "core/ItemList.h"

#include "common/AppState.h"
#include "common/FileWrite.h"
#include "common/Paths.h"
#include "common/WindowPort.h"
#include "core/ItemFileFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
const QString kItemFile = QStringLiteral("Auction Items.dat");
const QString kBackupFolder = QStringLiteral("QLIIAucItems");
const QString kBackupFile = QStringLiteral("_Auction Items Backup.dat");
const QString kSaveFailed = QStringLiteral("Error! Item File Not Saved....");
const QString kUnsaved = QStringLiteral(" Changes are unsaved: saving again in %1 s");
} // namespace

ItemList::ItemList(AppState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(1)
{
    connect(&m_writer, &ItemFileWriter::saved, this, &ItemList::saved);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ItemList::retrySave);
}

ItemList::~ItemList()
{
    flushSaves();
}

int ItemList::indexOf(const QString &itemNumber, const QString &member) const
{
    // Starts at 1 to skip the header; an empty member matches any member, so the first item with
    // that number wins.
    for (int i = 1; i < m_items.size(); ++i) {
        const AuctionItem &r = m_items[i];
        if (r.ItemNumber == itemNumber && (member.isEmpty() || r.ItemUserID == member))
            return i;
    }
    return 0;
}

bool ItemList::append(const AuctionItem &item)
{
    // Puts the header slot back if the vector was emptied through records(), so items stay at 1
    // and up.
    if (m_items.isEmpty())
        m_items.append(AuctionItem());
    // With 32767 items already in the list, ItemCount() equals MaxItems and the append is refused.
    if (ItemCount() >= MaxItems)
        return false;
    m_items.append(item);
    return true;
}

void ItemList::notifyItemChanged(int index)
{
    // Index 0 and out-of-range indexes are ignored, so the header is never announced or removed.
    if (index >= 1 && index < m_items.size())
        emit itemChanged(m_items[index].ItemNumber, m_items[index].ItemUserID);
}

void ItemList::removeAt(int index)
{
    if (index >= 1 && index < m_items.size())
        m_items.removeAt(index);
}

QString ItemList::itemFilePath() const
{
    return m_state ? m_state->paths.data(kItemFile) : QString();
}

QString ItemList::backupFilePath() const
{
    return m_state ? m_state->paths.system(kBackupFolder + QLatin1Char('/') + kBackupFile)
                                     : QString();
}

void ItemList::log(const QString &text) const
{
    if (m_state)
        m_state->log(text);
}

void ItemList::Load_Auction_Items()
{
    const QString path = itemFilePath();
    if (path.isEmpty())
        return;
    // Flushed first, so the bytes read are those the queued saves wrote.
    flushSaves();
    // A hold from an earlier load ends here; a new one is set below if this file is unreadable or
    // damaged.
    m_hold = Hold::None;
    m_told = false;
    m_damagedCopy.clear();

    QFile file(path);
    QByteArray bytes;
    if (!file.exists()) {
        // A first start: the file is created empty and the list is empty.
        if (file.open(QIODevice::WriteOnly, PrivateFileModes))
            file.close();
    } else {
        bool ok = file.open(QIODevice::ReadOnly);
        if (ok) {
            bytes = file.readAll();
            // readAll() reports no failure itself, so the device's error state is checked.
            ok = file.error() == QFileDevice::NoError;
            file.close();
        }
        if (!ok) {
            // The list stays as it was. A save would replace a file nobody could look at, so none is
            // made this session.
            const QString error = file.errorString();
            log(QStringLiteral("Item File Can't Be Read - ") + error);
            // forRun: the hold outlasts the message and ends only at the next load.
            holdSaves(QStringLiteral("The item file \"%1\" could not be read (%2).\n\nThe item list was not loaded "
                                     "and changes to it will not be saved, so that the file is left as it is.")
                          .arg(QDir::toNativeSeparators(path), error),
                      true);
            return;
        }
    }

    ItemFileFormat::Decoded d = ItemFileFormat::decode(bytes, MaxItems);
    const int kept = int(d.records.size()) - 1;
    // An empty file is a fresh, empty list and not damage; bytes whose header can't be read are
    // damage.
    const bool garbage = !bytes.isEmpty() && !d.headerComplete;
    // Example: a header announcing 10 items with 7 complete records gives kept 7 < 10, so the file
    // counts as damaged. A count above MaxItems is damage too, because decode reads at most
    // MaxItems.
    const bool damaged = garbage || d.announced < 0 || d.announced > MaxItems || kept < d.announced;

    // The decoded records replace the list even when the file is damaged, so the complete items
    // are kept.
    m_items = std::move(d.records);

    for (int i = 1; i < m_items.size(); ++i) {
        AuctionItem &r = m_items[i];
        if (r.BidStatus == SnipeStatus::ValidatingBid) {
            r.BidStatus = SnipeStatus::None;
            log(QStringLiteral("Item %1 Status \"Validating Bid\" Cleared On Load").arg(r.ItemNumber));
        } else if (r.BidStatus == SnipeStatus::PlacingBid) {
            // The bid request may have reached the site; treat it as sent, its results read at the end.
            r.BidStatus = SnipeStatus::BidPlaced;
            r.BidSecs = 0;
            log(QStringLiteral("Item %1 Status \"Placing Bid\" Set To \"Bid Placed\" On Load").arg(r.ItemNumber));
        }
    }

    if (!damaged)
        return;

    // The bytes are copied before any save can replace the file; an empty result means the copy
    // failed.
    m_damagedCopy = copyAside(bytes);
    const QString what = garbage ? QStringLiteral("could not be read as an item list")
                                 : QStringLiteral("announces %1 items but holds %2 complete ones")
                                       .arg(d.announced)
                                       .arg(kept);
    log(QStringLiteral("Item File Damaged - It %1, %2 Items Kept, Copy: %3")
            .arg(what)
            .arg(kept)
            .arg(m_damagedCopy.isEmpty() ? QStringLiteral("Not Made") : m_damagedCopy));
    QString notice = QStringLiteral("The item file \"%1\" is damaged: it %2. The %3 complete items were loaded.\n\n")
                         .arg(QDir::toNativeSeparators(path), what)
                         .arg(kept);
    if (!m_damagedCopy.isEmpty()) {
        notice += QStringLiteral("The damaged file was copied unchanged to \"%1\". The item list will be saved "
                                 "again from now on.")
                      .arg(QDir::toNativeSeparators(m_damagedCopy));
        // With a copy made, the hold ends once the user has been told.
        holdSaves(notice, false);
    } else {
        notice += QStringLiteral("The damaged file could not be copied aside, so changes to the item list will "
                                 "not be saved and the file is left as it is.");
        // Without a copy, saves stay held for the rest of the run.
        holdSaves(notice, true);
    }
}

QString ItemList::copyAside(const QByteArray &bytes)
{
    const QDateTime now = m_state ? m_state->now() : QDateTime::currentDateTime();
    const QString base = itemFilePath() + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = base;
    // An existing name gets "-2", "-3" and so on until the name is free, so an earlier copy is
    // never overwritten.
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    QString error;
    if (writeWholeFile(copy, bytes, &error))
        return copy;
    log(QStringLiteral("Item File Copy Failed - ") + error);
    return {};
}

void ItemList::holdSaves(const QString &notice, bool forRun)
{
    m_notice = notice;
    m_hold = forRun ? Hold::ForRun : Hold::UntilTold;
    m_told = false;
    // A new hold logs its refusal afresh and is shown to the user afresh.
    m_holdLogged = false;
    tellUser();
}

bool ItemList::tellUser()
{
    if (m_hold == Hold::None)
        return true;
    // Telling: a save from inside the message box (timers run while it is open) still waits.
    if (m_hold == Hold::Telling || m_told || !m_state || !m_state->notices.hasWindow())
        return false;
    const Hold was = m_hold;
    // Only UntilTold moves to Telling; ForRun keeps its state, so the message does not end that
    // hold.
    if (was == Hold::UntilTold)
        m_hold = Hold::Telling;
    m_told = true;
    m_state->notices.message(m_notice);
    // The message returns once the user has closed it; unless a reload changed things meanwhile,
    // saves go ahead from here.
    if (was == Hold::UntilTold && m_hold == Hold::Telling)
        m_hold = Hold::None;
    return m_hold == Hold::None;
}

bool ItemList::Save_Auction_Items(bool BackUp)
{
    const QString path = itemFilePath();
    if (path.isEmpty())
        return false;
    // Each held save tries tellUser() again, so a hold that is waiting for a window is shown by
    // the first save that finds one.
    if (m_hold != Hold::None && !tellUser()) {
        // The log line is written once per hold; the status line is set at every refused save.
        if (!m_holdLogged) {
            log(QStringLiteral("Item File Not Saved - Held Back After A Damaged Load"));
            m_holdLogged = true;
        }
        if (m_state)
            m_state->status(kSaveFailed);
        return false;
    }

    if (m_items.isEmpty())
        m_items.append(AuctionItem());
    // Only when it differs: a change would make this list copy its records away from the snapshot
    // that the writer may still be reading.
    if (const QString count = QString::number(ItemCount()); std::as_const(m_items).front().ItemNumber != count)
        m_items[0].ItemNumber = count;
    // m_writer keeps a copy that shares m_items' data, and the list can go on being edited here at
    // once.
    m_writer.save(m_items, path, backupFilePath(), BackUp);
    return true;
}

void ItemList::retrySave()
{
    // If a save succeeded meanwhile, m_unsaved is false and nothing happens. A save refused by a
    // hold queues nothing, so the single-shot timer is not armed again.
    if (m_unsaved)
        Save_Auction_Items(m_retryBackUp);
}

bool ItemList::flushSaves()
{
    return m_writer.flush();
}

bool ItemList::saveBeforeEnd()
{
    flushSaves();
    // Held saves stay held: the damaged file is the user's to look at, not this list's to overwrite.
    if (m_unsaved && Save_Auction_Items(m_retryBackUp))
        flushSaves();
    // flushSaves() delivers the outcomes before returning, so m_unsaved already reflects the last
    // save here.
    return !m_unsaved;
}

void ItemList::saved(const ItemFileWriter::Outcome &outcome)
{
    if (outcome.cutTexts)
        log(QStringLiteral("Item File - %1 Text(s) Over 65535 Bytes Stored Cut To 65535").arg(outcome.cutTexts));
    if (!outcome.written) {
        log(QStringLiteral("Item File Save Failed - ") + outcome.error);
        // Tried again until the disk takes it (room made on a full disk, say): the changes are in memory
        // only until then, and the status line says so at every failure.
        m_unsaved = true;
        m_saveError = outcome.error;
        // A backup asked for by any failed save is carried into the retries until a written save
        // that asked for one clears it.
        m_retryBackUp = m_retryBackUp || outcome.backupAsked;
        // With saveRetryMs at 5000, the waits run 5000, 10000, 20000, then min(40000, 30000) =
        // 30000, and stay at 30000.
        m_retryWaitMs = m_retryWaitMs == 0 ? saveRetryMs : std::min(m_retryWaitMs * 2, saveRetryMs * 6);
        m_retry.start(m_retryWaitMs);
        if (m_state)
            m_state->status(kSaveFailed + kUnsaved.arg((m_retryWaitMs + 999) / 1000));
    } else if (m_unsaved) {
        m_unsaved = false;
        m_saveError.clear();
        m_retry.stop();
        m_retryWaitMs = 0;
        if (outcome.backupAsked)
            m_retryBackUp = false;
        log(QStringLiteral("Item File Saved After A Failed Save"));
        // The status line is cleared only while it still shows the failure text, so a newer
        // message is left alone.
        if (m_state && m_state->notices.status().startsWith(kSaveFailed))
            m_state->status(QString());
    } else if (outcome.backupAsked) {
        // The request for a backup has been served, so later retries don't carry one.
        m_retryBackUp = false;
    }
    if (outcome.backupFailed)
        log(QStringLiteral("Item File Backup Failed - ") + outcome.backupError);
}

/*
 * Moves the item list in and out of files: two text exports, a copy of the history log, a byte
 * copy of the item file, and the import of such a copy. Each command first asks busy(), which
 * refuses while a download or refresh runs and says so in the status line. Exports build text from
 * ItemList records 1 to ItemCount and write it with writeWholeFile. saveCopy and the import flush
 * pending saves before they touch the item file. An import checks the chosen bytes with
 * importRefusal, copies the current item file into the backup folder, overwrites the item file,
 * reloads the list, adds any new category names to the settings and has the grid redrawn.
 */
#include "itemlist/ListTransfer.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/ItemNumber.h"
#include "common/Paths.h"
#include "common/Win1252.h"
#include "core/ItemFileFormat.h"
#include "core/ItemList.h"
#include "core/ListChangeGuard.h"
#include "itemlist/Categories.h"
#include "itemlist/ItemGridData.h"

#include <QDir>
#include <QFile>

const QString ListTransfer::BusyText = BusyMessage;

namespace {
// The settings section with one key per category name; addImportedCategories adds new names here
// with the value "0".
const QString CategoriesSection = QStringLiteral("Categories");

// One field of an export: nothing inside it may end a line or a column.
QString field(const QString &value)
{
    // Works on a copy and replaces each tab, CR and LF by one space, so the length is kept: "a\tb"
    // becomes "a b".
    QString v = value;
    for (QChar &c : v)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return v;
}

bool copyFile(const QString &from, const QString &to, FileAccess access)
{
    QFile in(from);
    // The whole source is read into memory and written in one call; when the source can't be
    // opened, no write is tried and the result is false.
    return in.open(QIODevice::ReadOnly) && writeWholeFile(to, in.readAll(), nullptr, access);
}
} // namespace

ListTransfer::ListTransfer(AppState &state, ItemList &items, ItemGridData &grid, Categories &categories)
    : m_state(state), m_items(items), m_grid(grid), m_categories(categories)
{
}

bool ListTransfer::busy()
{
    // Either flag means another run owns the list; the refusal is reported here, so callers only
    // need to return.
    if (m_state.Downloading || m_state.UpdatingItems) {
        m_state.status(BusyText);
        return true;
    }
    return false;
}

QByteArray ListTransfer::exportBytes(Kind kind) const
{
    QString out;
    const QString &crlf = CrLf;
    // One header line, then one line per item with the twelve columns in the header's order.
    if (kind == Kind::Tab) {
        out = QStringLiteral("Item #\tItem Name\tAuction Ends\tBids\tUsers Bid\tHigh Bid\tShipping\tComment\tSeller\t"
                             "High Bidder\tCategory\tUser ID")
              + crlf;
        // Items are numbered from 1 up to and including ItemCount().
        for (int i = 1; i <= m_items.ItemCount(); ++i) {
            const AuctionItem &r = m_items[i];
            const QStringList fields{r.ItemNumber, r.Title,   r.EndTime, r.NumBids,    r.MyBid,    r.CurBid,
                                     r.ShipCost,   r.UserComment, r.Seller, r.HighBidder, r.Category, r.ItemUserID};
            QStringList cleaned;
            for (const QString &f : fields)
                cleaned.append(field(f));
            out += cleaned.join(QLatin1Char('\t')) + crlf;
        }
    } else {
        // Eleven labelled lines per item, with no line for ItemUserID, and an empty line closing
        // each item's block.
        for (int i = 1; i <= m_items.ItemCount(); ++i) {
            const AuctionItem &r = m_items[i];
            // Pointers into r avoid copying each string; they are used only within this iteration.
            const std::pair<const char *, const QString *> lines[] = {
                {"Item - ", &r.ItemNumber}, {"Title - ", &r.Title},         {"Ends - ", &r.EndTime},
                {"Bids - ", &r.NumBids},    {"User Bid - ", &r.MyBid},      {"High Bid - ", &r.CurBid},
                {"Shipping - ", &r.ShipCost}, {"Comment - ", &r.UserComment}, {"Seller - ", &r.Seller},
                {"High Bidder - ", &r.HighBidder}, {"Category - ", &r.Category}};
            for (const auto &l : lines)
                out += QString::fromLatin1(l.first) + field(*l.second) + crlf;
            out += crlf;
        }
    }
    // The text is built as Unicode and converted to Windows-1252 only here, once for the whole
    // export.
    return Win1252::fromUnicode(out);
}

bool ListTransfer::canExportList()
{
    if (busy())
        return false;
    // Both counts must be positive: a list with items but an empty current category in the grid
    // offers no export.
    return m_items.ItemCount() > 0 && m_grid.GridRowCount() > 0;
}

bool ListTransfer::exportList(Kind kind, const QString &path)
{
    if (busy())
        return false;
    if (!writeWholeFile(path, exportBytes(kind), nullptr, FileAccess::Shared)) {
        m_state.status(QStringLiteral("List Export Failed....") + QStringLiteral("Can't write ") + path);
        return false;
    }
    m_state.status(QStringLiteral("List Export Complete...."));
    return true;
}

// Reads ItemHistory.txt from the data folder whole; on an open failure it returns false and leaves
// text untouched.
bool ListTransfer::historyText(QByteArray &text) const
{
    QFile f(m_state.paths.data(QStringLiteral("ItemHistory.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = f.readAll();
    return true;
}

bool ListTransfer::exportHistory(const QString &path)
{
    if (busy())
        return false;
    QByteArray text;
    if (!historyText(text)) {
        m_state.status(QStringLiteral("Export Cancelled, No History Log Found...."));
        return false;
    }
    // The log's bytes are copied unchanged, with one CR LF added after them.
    if (!writeWholeFile(path, text + QByteArrayLiteral("\r\n"), nullptr, FileAccess::Shared)) {
        m_state.status(QStringLiteral("Export Cancelled....") + QStringLiteral("Can't write ") + path);
        return false;
    }
    m_state.status(QStringLiteral("History Log Export Completed...."));
    return true;
}

QString ListTransfer::backupFolder() const
{
    return m_state.paths.system(QStringLiteral("QLIIAucItems"));
}

QString ListTransfer::defaultCopyName() const
{
    // The date is month-day-two-digit-year, so two copies saved on one day get the same default
    // name.
    return QStringLiteral("Auction Items ") + m_state.now().toString(QStringLiteral("MM-dd-yy")) + QStringLiteral(".dat");
}

bool ListTransfer::saveCopy(const QString &path)
{
    if (busy())
        return false;
    // Pending saves are written first, so the copy holds the list as it stands now.
    m_items.flushSaves();
    if (!copyFile(m_items.itemFilePath(), path, FileAccess::Shared)) {
        m_state.status(QStringLiteral("Auction Items Not Saved - Can't write ") + path);
        return false;
    }
    m_state.status(QStringLiteral("Auction Items Saved...."));
    return true;
}

QString ListTransfer::importRefusal(const QByteArray &bytes)
{
    // records[0] is the header, so size minus one is the number of items read, which is compared
    // with the count the header announces.
    const ItemFileFormat::Decoded d = ItemFileFormat::decode(bytes, 32767);
    if (bytes.isEmpty() || !d.headerComplete)
        return QStringLiteral("is not an item list");
    // Every item the header announces, and nothing after them: a cut or padded file is damaged.
    if (d.records.size() - 1 != d.announced || d.usedBytes != bytes.size())
        return QStringLiteral("is damaged (") + QString::number(d.records.size() - 1) + QStringLiteral(" of ")
               + QString::number(d.announced) + QStringLiteral(" items readable)");
    // Each item record must carry a well-formed item number; one bad number refuses the whole
    // file.
    for (qsizetype i = 1; i < d.records.size(); ++i)
        if (!isItemNumber(d.records[i].ItemNumber))
            return QStringLiteral("is not an item list");
    return {};
}

ListTransfer::ImportResult ListTransfer::importItems(const QString &path)
{
    ImportResult result;
    // The import replaces the whole list: never under a bid being validated or placed.
    if (busy() || refuseDuringBidExchange(m_state, m_items))
        return result;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("Import Cancelled - Can't read ") + path;
        m_state.status(result.message);
        return result;
    }
    const QByteArray bytes = in.readAll();
    // The refusal names the file with native separators and is both shown and logged; the current
    // list is not touched.
    if (const QString why = importRefusal(bytes); !why.isEmpty()) {
        result.message = QStringLiteral("Import Cancelled - ") + QDir::toNativeSeparators(path) + QLatin1Char(' ') + why
                         + QStringLiteral(", the item list is kept....");
        m_state.status(result.message);
        m_state.log(result.message);
        return result;
    }

    // The list as it stands is kept first: an import is undone by importing this copy.
    makePrivateFolder(backupFolder());
    // A save still under way would land after the import and undo it.
    m_items.flushSaves();
    // The name carries the time to the second, so copies from separate imports sit side by side in
    // the backup folder.
    result.keptCopy = backupFolder() + QStringLiteral("/Auction Items before import ")
                      + m_state.now().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QStringLiteral(".dat");
    // With no item file yet there is nothing to keep and the import goes on; a failed copy cancels
    // it before anything is overwritten.
    if (QFile::exists(m_items.itemFilePath()) && !copyFile(m_items.itemFilePath(), result.keptCopy, FileAccess::Private)) {
        result.message = QStringLiteral("Import Cancelled - Can't keep a copy of the item list in ") + backupFolder();
        m_state.status(result.message);
        return result;
    }
    // The validated bytes replace the item file exactly as read.
    if (!writeWholeFile(m_items.itemFilePath(), bytes)) {
        result.message = QStringLiteral("Import Cancelled - Can't write the item list");
        m_state.status(result.message);
        return result;
    }
    // The list is reloaded first, then new category names go into the settings, and only then is
    // the menu rebuilt, so the menu can show them.
    m_items.Load_Auction_Items();
    addImportedCategories(result.newCategories);
    m_categories.Load_Categories_Menu();
    // The grid is drawn again from the new list before anything is said: its rows still map to the old
    // list's places, so a command on a row would act on whatever item now stands there.
    m_items.notifyChanged();
    m_state.status(QStringLiteral("Auction Items Imported...."));
    result.ok = true;
    // The count is taken after the reload, so it is what the list now holds.
    result.items = m_items.ItemCount();
    result.message = QString::number(result.items) + QStringLiteral(" Items Imported...") + CrLf;
    if (result.newCategories > 0)
        result.message += QString::number(result.newCategories) + QStringLiteral(" New Categories Added..");
    return result;
}

// Walks every item of the reloaded list. A category named by several items is written once,
// because contains finds it after the first setValue. added is only increased, never reset, and
// counts only the keys written here.
void ListTransfer::addImportedCategories(int &added)
{
    IniFile &s = m_state.settings;
    for (int i = 1; i <= m_items.ItemCount(); ++i) {
        const QString &name = m_items[i].Category;
        if (name.isEmpty())
            continue;
        // The store finds keys without regard to case: a name it already holds in another case is
        // that category (writing it would reset the other's setting).
        if (s.contains(CategoriesSection, name))
            continue;
        s.setValue(CategoriesSection, name, QStringLiteral("0"));
        ++added;
    }
}

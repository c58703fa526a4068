/*
 * Keeps the item categories as keys of one settings section, valued "1" for the current category
 * and "0" for the rest, mirrored as a sorted caption list with a current index. Selecting, adding,
 * deleting and cycling end in MnuSubSelectAucCat_Click. It rewrites the flags, resets the grid's
 * restore row and has the item list notify its change. Deleting a category deletes its items too,
 * and adding a category hands it the items that have none. Most actions first refuse while the
 * program is busy.
 */
#include "itemlist/Categories.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Setting.h"
#include "common/WindowPort.h"
#include "core/ItemList.h"
#include "itemlist/ItemGridData.h"

#include <QCollator>

#include <algorithm>

namespace {
const QString kDeleted = QStringLiteral("Category Deleted....");
const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
} // namespace

Categories::Categories(AppState &state, ItemList &items, ItemGridData &grid, Questions &questions, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_items(items)
    , m_grid(grid)
    , m_questions(questions)
{
}

Categories::MenuList &Categories::Sort_Menu(MenuList &MenuItems)
{
    if (MenuItems.size() < 2)
        return MenuItems;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps names that the collator finds equal in the order the settings gave them.
    std::stable_sort(MenuItems.begin(), MenuItems.end(),
                     [&](const MenuRow &a, const MenuRow &b) { return collator.compare(a.name, b.name) < 0; });
    return MenuItems;
}

void Categories::Load_Categories_Menu()
{
    MenuList rows;
    for (const QString &key : m_state.settings.keys(Section))
        rows.append({key, m_state.settings.value(Section, key)});
    // With no keys the old captions and index stay as they are.
    if (rows.isEmpty())
        return;
    Sort_Menu(rows);
    m_captions.clear();
    int current = -1;
    for (int i = 0; i < rows.size(); ++i) {
        m_captions.append(rows[i].name);
        // If several keys hold "1" the last in sorted order wins; with none, the first category
        // becomes current.
        if (rows[i].data == kOne)
            current = i;
    }
    m_index = current < 0 ? 0 : current;
    emit menusChanged();
}

QString Categories::currentName() const
{
    return m_index >= 0 && m_index < m_captions.size() ? m_captions[m_index] : QString();
}

QString Categories::windowCaption() const
{
    return QStringLiteral("Quillon II  -  User: ") + m_state.UserID + QStringLiteral("  -  Category: ") + currentName();
}

bool Categories::MnuSubSelectAucCat_Click(int Index)
{
    if (refuseWhileBusy(m_state))
        return false;
    if (Index < 0 || Index >= m_captions.size())
        return false;
    // A flashing cell is stopped and the cursor put on the title column of its row.
    if (m_grid.stopFlash())
        m_grid.setCurrentCell(m_grid.Row(), ItemGridData::TitleColumn);
    for (int i = 0; i < m_captions.size(); ++i) {
        const QString &want = i == Index ? kOne : kZero;
        // Only flags that differ are written.
        if (m_state.settings.value(Section, m_captions[i]) != want)
            m_state.settings.setValue(Section, m_captions[i], want);
    }
    m_index = Index;
    emit menusChanged();
    m_grid.GridRestoreRow = 0;
    m_items.notifyChanged();
    return true;
}

QString Categories::nameProblem(const QString &name)
{
    const QString problem = SettingText::nameProblem(name);
    return problem.isEmpty() ? problem : QStringLiteral("Category name not allowed: ") + problem;
}

void Categories::MnuSubAddAucCat_Click()
{
    if (refuseWhileBusy(m_state))
        return;
    m_questions.setTopmost(false);
    const QString name = m_questions.inputBox(QStringLiteral("Enter New Category Name."), QStringLiteral("Add Category"), {});
    // Only blank input is dropped here; addCategory gets the name untrimmed.
    if (name.trimmed().isEmpty())
        return;
    addCategory(name);
}

bool Categories::addCategory(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (const QString problem = nameProblem(name); !problem.isEmpty()) {
        m_state.notices.message(problem);
        return false;
    }
    // The settings store ignores letter case in names, so "Books" and "books" are one category: the
    // one that exists is chosen, with its own spelling, which is the one the items carry.
    for (int i = 0; i < m_captions.size(); ++i)
        if (m_captions[i].compare(name, Qt::CaseInsensitive) == 0)
            return MnuSubSelectAucCat_Click(i);
    if (!m_state.settings.contains(Section, name))
        m_state.settings.setValue(Section, name, kZero);
    Load_Categories_Menu();
    // A differently cased match was handled above, so the name is looked for as typed.
    const int i = m_captions.indexOf(name);
    if (i < 0)
        return false;
    // Items added while there was no category at all carry none; the first category takes them in,
    // or they would drop out of every category's grid.
    adoptUncategorised(name);
    return MnuSubSelectAucCat_Click(i);
}

int Categories::adoptUncategorised(const QString &name)
{
    const QString into = name.isEmpty() ? currentName() : name;
    if (into.isEmpty() || !m_captions.contains(into))
        return 0;
    int moved = 0;
    // Item numbers run from 1 to ItemCount.
    for (int i = 1; i <= m_items.ItemCount(); ++i) {
        if (m_items[i].Category.isEmpty()) {
            m_items[i].Category = into;
            ++moved;
        }
    }
    if (moved == 0)
        return 0;
    m_state.log(QString::number(moved) + QStringLiteral(" Items Without a Category Moved to Category ") + into);
    m_items.Save_Auction_Items(false);
    m_items.notifyChanged();
    return moved;
}

void Categories::MnuSubDeleteAucCat_Click(int Index)
{
    if (refuseWhileBusy(m_state))
        return;
    // The last remaining category can't be deleted.
    if (m_captions.size() <= 1 || Index < 0 || Index >= m_captions.size())
        return;
    if (refuseDuringBidExchange(m_state, m_items))
        return;
    const QString name = m_captions[Index];
    const bool wasCurrent = Index == m_index;
    // Items are taken by number before the question: the list may change while it is open.
    QVector<ItemKey> taken;
    for (int i = 1; i <= m_items.ItemCount(); ++i)
        if (m_items[i].Category == name)
            taken.append(itemKeyAt(m_items, i));
    const QString question = QStringLiteral("WARNING! ALL AUCTION ITEMS IN THIS CATEGORY WILL BE DELETED. \r\n\r\n")
                             + QStringLiteral("DELETE CATEGORY \"") + name + QLatin1Char('"');
    if (!m_questions.askYesNo(question, QStringLiteral("Delete Category")))
        return;
    // Checked again because the program may have become busy while the question was open.
    if (refuseWhileBusy(m_state) || refuseDuringBidExchange(m_state, m_items))
        return;

    // What goes: the items taken before the question, and any item that joined the category meanwhile
    // (its category is about to vanish, which would hide it for good).
    QVector<bool> drop(m_items.ItemCount() + 1, false);
    for (const int i : findItems(m_items, taken))
        drop[i] = true;
    QVector<AuctionItem> kept;
    kept.reserve(m_items.ItemCount() + 1);
    // Slot 0 of the records stays an empty item, so item numbers still start at 1.
    kept.append(AuctionItem());
    for (int i = 1; i <= m_items.ItemCount(); ++i)
        if (!drop[i] && m_items[i].Category != name)
            kept.append(m_items[i]);
    m_items.records() = std::move(kept);
    // Read back only from a file that holds the list as it now stands.
    if (m_items.Save_Auction_Items(false) && m_items.flushSaves())
        m_items.Load_Auction_Items();
    m_items.notifyChanged();

    m_state.settings.removeKey(Section, name);
    // The current category is remembered by name because reloading re-sorts and its index may
    // shift; it is put back if the reloaded index differs.
    const QString current = currentName();
    Load_Categories_Menu();
    if (wasCurrent) {
        MnuSubSelectAucCat_Click(0);
    } else if (const int i = m_captions.indexOf(current); i >= 0 && i != m_index) {
        m_index = i;
        emit menusChanged();
    }
    m_state.status(kDeleted);
}

void Categories::Change_Category_Click()
{
    if (refuseWhileBusy(m_state))
        return;
    if (m_captions.isEmpty())
        return;
    // Cycles through the captions: with three categories and index 2, the next is 0.
    MnuSubSelectAucCat_Click(m_index >= m_captions.size() - 1 ? 0 : m_index + 1);
}

bool Categories::moveItemsTo(const QVector<ItemKey> &items, int Index)
{
    if (refuseWhileBusy(m_state))
        return false;
    if (Index < 0 || Index >= m_captions.size())
        return false;
    const QString name = m_captions[Index];
    // Items are found by key, so ones deleted since the keys were taken are skipped.
    for (const int i : findItems(m_items, items))
        m_items[i].Category = name;
    m_items.Save_Auction_Items(true);
    m_items.notifyChanged();
    return true;
}

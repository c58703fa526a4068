#pragma once
#include "core/ListChangeGuard.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

struct AppState;
class ItemGridData;
class ItemList;
class Questions;

// The categories of the item list: the settings section "Categories" (one value per category, "1" for
// the current one, "0" for the others), the menu entries made from it in name order, and the commands
// that switch, add and delete categories and move items between them. Every command that changes
// the list or the current category ends by announcing the change of the list (ItemList::changed), on which the window redraws the grid.
class Categories : public QObject
{
    Q_OBJECT
public:
    static inline const QString Section = QStringLiteral("Categories");

    // One row of a menu list: a setting's name and its value.
    struct MenuRow
    {
        QString name;
        QString data;
        bool operator==(const MenuRow &) const = default;
    };
    using MenuList = QVector<MenuRow>;

    // questions asks for a new category's name and before a category is deleted.
    Categories(AppState &state, ItemList &items, ItemGridData &grid, Questions &questions, QObject *parent = nullptr);

    // Sorts a menu list by name in the user's text order, letter case ignored, equal names keeping
    // their order; sorted in place and returned.
    static MenuList &Sort_Menu(MenuList &MenuItems);

    // Reads the section again and rebuilds the entries; an empty or missing section changes nothing.
    void Load_Categories_Menu();
    // The menu entries (category names) in order; the three category menus show these.
    const QStringList &captions() const { return m_captions; }
    int CategoryIndex() const { return m_index; }
    // The current category's name ("" before the first load).
    QString currentName() const;
    // "Quillon II  -  User: <member>  -  Category: <name>".
    QString windowCaption() const;

    // Makes entry Index current and redraws the grid. False when refused (busy) or no such entry.
    bool MnuSubSelectAucCat_Click(int Index);
    // Asks for a name and adds it.
    void MnuSubAddAucCat_Click();
    // Adds a category by name and makes it current. A name that exists already (letter case aside) makes
    // that category current. A name that can't be kept as a setting name is refused with a message.
    bool addCategory(const QString &name);
    // Asks, then deletes the category of entry Index with all its items.
    void MnuSubDeleteAucCat_Click(int Index);
    // Makes the next category current, after the last the first.
    void Change_Category_Click();
    // Items without a category (added while the profile had none) join category name ("": the
    // current one), the item file is saved and the grid redrawn; none is left out of every category's
    // grid. Nothing happens while there is no such category. Returns how many moved.
    int adoptUncategorised(const QString &name = {});
    // Moves the items to the category of entry Index, saves the item file with its backup and redraws.
    bool moveItemsTo(const QVector<ItemKey> &items, int Index);

    // Why a name can't be a category ("" when it can): it must be one line without "[", "]" or "=",
    // must not begin with ";" or begin or end with a blank, and must fit the item file's code page.
    static QString nameProblem(const QString &name);

signals:
    // The entries, the current entry or the caption changed: rebuild the menus and the caption.
    void menusChanged();

private:
    AppState &m_state;
    ItemList &m_items;
    ItemGridData &m_grid;
    Questions &m_questions;
    QStringList m_captions;
    int m_index = 0;
};

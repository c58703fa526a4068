#pragma once
#include <QByteArray>
#include <QString>

class Categories;
class ItemGridData;
class ItemList;
struct AppState;

// The item list in and out of the program: the two exports for other programs (tab-separated and
// labelled text, every item of every category, Windows-1252 with CR LF), the history export, a byte
// copy of the item file, and the import of such a copy. The file names come from the window's file
// dialogs; every outcome is said in the status line.
//
// An import reads the chosen file as an item file first and refuses one that is damaged or not an
// item file, keeping the list; otherwise it keeps a copy of the current item file beside the chosen
// one's folder before replacing it ("Auction Items before import <yyyy-MM-dd hh-mm-ss>.dat" in the
// backup folder), reloads the list and adds the categories it names.
class ListTransfer
{
public:
    ListTransfer(AppState &state, ItemList &items, ItemGridData &grid, Categories &categories);

    enum class Kind { Tab, Text };
    // The export's bytes of the whole list. A tab or line break inside a value becomes a blank, so a
    // line stays one item and a column one field.
    QByteArray exportBytes(Kind kind) const;

    // False when there is nothing to export (no item, or an empty current category) or it is busy:
    // the window then asks for no file.
    bool canExportList();
    // Writes the export; the status line says how it went.
    bool exportList(Kind kind, const QString &path);
    // The history log, or nullopt-like empty with false when there is none yet.
    bool historyText(QByteArray &text) const;
    bool exportHistory(const QString &path);
    // Copies the item file as last saved.
    bool saveCopy(const QString &path);

    // The folder of item file copies (in the program's system folder) and a copy's default name.
    QString backupFolder() const;
    QString defaultCopyName() const;

    struct ImportResult
    {
        bool ok = false;
        int items = 0;
        int newCategories = 0;
        QString message; // the message box's text (the refusal, or the counts)
        QString keptCopy; // where the list before the import was kept
    };
    ImportResult importItems(const QString &path);

    // Why a file is no item file to import; "" when it is one.
    static QString importRefusal(const QByteArray &bytes);

    static const QString BusyText;
    // A download or refresh runs: said in the status line (each command asks before its file dialog
    // and again before it writes).
    bool busy();

private:
    void addImportedCategories(int &added);

    AppState &m_state;
    ItemList &m_items;
    ItemGridData &m_grid;
    Categories &m_categories;
};

#pragma once
#include <QObject>
#include <QStringList>

class Notices;
class Questions;
struct AppState;

// The feedback window's stored comments: one list per comment category, "BuyerComments.txt" (0,
// Buyer) and "SellerComments.txt" (1, Seller) in the program's folder, one comment per line in
// Windows-1252 with CR LF line ends, in list order. A missing file is an empty list; "Add" creates it.
// Every change rewrites the file whole or not at all: a failed write keeps the old file and the list
// shows what the file holds.
//
// The last chosen category (Options\BuySellIndex) and the last chosen line of each list
// (Options\FeedbackBuyer, Options\FeedbackSeller) are stored as they change.
class FeedbackComments : public QObject
{
    Q_OBJECT
public:
    enum Category { Buyer = 0, Seller = 1 };
    static constexpr int MaxLength = 80;

    FeedbackComments(AppState &state, Notices &notices, Questions &questions, QObject *parent = nullptr);

    static QString fileName(int category);
    QString path(int category) const;

    // A comment file's lines as they stand (CR LF, LF or CR end a line); missing: no lines, exists false.
    static QStringList readLines(const QString &path, bool *exists = nullptr);
    // The file anew with these lines, whole or not at all.
    static bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);

    int category() const { return m_category; }
    // The category chosen last (Options\BuySellIndex): the one a window opens with.
    int storedCategory() const;
    const QStringList &lines() const { return m_lines; }
    // The selected line (-1: none) and its text ("" when none).
    int selected() const { return m_selected; }
    QString selectedComment() const;

    // Shows the category's list and selects its stored line. A missing file shows an empty list and
    // stores neither the category nor the line; a stored line beyond the list selects nothing but
    // stores the category.
    void BuySell_Click(int index);
    // The user selected a line: remembered as the category's last line.
    void FBComments_Click(int row);
    // Asks for a comment (at most 80 characters) and appends it to the category's file; the list is
    // read again with its first line selected.
    void AddFBCom_Click();
    // Asks, then removes the selected line and writes the file anew.
    void DelFBCom_Click();

signals:
    // The list's lines or its selection changed.
    void listChanged();

private:
    void reload();
    void select(int row);
    bool save(const QStringList &lines);

    AppState &m_state;
    Notices &m_notices;
    Questions &m_questions;
    int m_category = Buyer;
    QStringList m_lines;
    int m_selected = -1;
};

#pragma once
#include <QDialog>
#include <QString>

class AppCore;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The item comment window "Comment": a small modeless window over the item whose number stands in the
// item-number box, where the user keeps a free-text note (the item's UserComment). While it is open,
// text copied to the clipboard is appended to the note (the tick's comment capture) and the clipboard's
// automatic adding of item numbers is off. The item is kept by its number: a store goes to that item
// wherever it stands in the list by then, and to nothing when it has been deleted meanwhile.
class CommentWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CommentWindow(AppCore &core, QWidget *parent = nullptr);

    // Opens the window for the item whose number is given (the item-number box's text). An open window
    // keeps its item, text and title: what it stores goes to the item it shows.
    void Add_Comment(const QString &itemNumBox);
    // The window is open: the tick appends copied text to the note.
    bool CommentOpen() const { return m_open; }
    // Appends copied text to the note (no separator).
    void appendCaptured(const QString &text);

    enum Button { AddButton = 0, DeleteButton = 1, ExitButton = 2 };
    void Cmd_Click(int Index);

    QPlainTextEdit *CommentTxt() const { return m_text; }
    QLabel *ItemNameLab() const { return m_itemName; }
    QCheckBox *AutoComment() const { return m_autoComment; }
    QPushButton *Cmd(int Index) const { return m_buttons[Index]; }

    static const QString DeletedText; // "Comment Deleted...."

signals:
    // Automatic adding was switched back on as the window closed (the menu entry shows its tick).
    void autoAddRestored();

protected:
    // The window sees keys before its controls: Enter with a note stores it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void Form_Load();
    // Puts the window where it was when it last closed (centred the first time), whole on a screen.
    void moveToStoredPlace();
    void storeComment(const QString &text);

    AppCore &m_core;
    QString m_itemNumber; // "" when no listed item was given
    bool m_open = false;
    QLabel *m_itemName = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_autoComment = nullptr;
    QPushButton *m_buttons[3] = {};
};

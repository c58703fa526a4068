#pragma once
#include "shell/LinkLists.h"

#include <QDialog>

class QLineEdit;
class QMimeData;

// "Add New Link" / "Add New Search": an address (typed, or a link dragged from a browser and dropped on
// the box) and a name. OK stores it in its list and accepts; a missing address or name, or a name the
// settings can't hold, is said and the dialog stays open with what was typed.
class AddLinkDialog : public QDialog
{
    Q_OBJECT
public:
    AddLinkDialog(LinkLists &lists, LinkLists::Kind kind, QWidget *parent = nullptr);

    QLineEdit *txtLinkURL() const { return m_url; }
    QLineEdit *txtLinkName() const { return m_name; }
    void cmdOK_Click();
    // What a drop on the address box does: the dropped text (or first address) replaces the box's text.
    void txtLinkURL_OLEDragDrop(const QMimeData &data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    LinkLists &m_lists;
    LinkLists::Kind m_kind;
    QLineEdit *m_url;
    QLineEdit *m_name;
};

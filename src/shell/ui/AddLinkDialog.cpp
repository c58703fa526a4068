/*
 * Builds the dialog for adding a link or a search as a vertical form: an address box, a name box,
 * then OK and Cancel. An event filter on the address box catches drops and sends them to
 * txtLinkURL_OLEDragDrop. OK goes through cmdOK_Click, which lets LinkLists::add decide whether
 * the entry is taken.
 */
#include "shell/ui/AddLinkDialog.h"

#include "common/Version.h"
#include "common/ui/WindowHelpers.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

AddLinkDialog::AddLinkDialog(LinkLists &lists, LinkLists::Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_lists(lists)
    , m_kind(kind)
    , m_url(new QLineEdit(this))
    , m_name(new QLineEdit(this))
{
    // The kind changes only the wording. Any kind other than Link gets the "Search" title and
    // labels.
    const bool link = kind == LinkLists::Link;
    setWindowTitle(link ? QStringLiteral("Add New Link") : QStringLiteral("Add New Search"));
    m_url->setObjectName(QStringLiteral("txtLinkURL"));
    m_name->setObjectName(QStringLiteral("txtLinkName"));
    // A link dropped from a browser replaces the box's text.
    m_url->installEventFilter(this);
    m_url->setMinimumWidth(360);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter URL Below or Drag and Drop URL from Browser"), this));
    layout->addWidget(new QLabel(link ? QStringLiteral("Link URL:") : QStringLiteral("Search URL:"), this));
    layout->addWidget(m_url);
    layout->addWidget(new QLabel(link ? QStringLiteral("Link Name:") : QStringLiteral("Search Name:"), this));
    layout->addWidget(m_name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AddLinkDialog::cmdOK_Click);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool AddLinkDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only drops on the address box are caught here. Returning true after accepting keeps the line
    // edit from handling the same drop itself.
    if (watched == m_url && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        txtLinkURL_OLEDragDrop(*drop->mimeData());
        drop->acceptProposedAction();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AddLinkDialog::txtLinkURL_OLEDragDrop(const QMimeData &data)
{
    // Plain text wins. The first address is used only when the drop carries no text. Either way,
    // surrounding spaces are trimmed, so " abc " is stored as "abc".
    QString text = data.text();
    if (text.isEmpty() && data.hasUrls())
        text = data.urls().constFirst().toString();
    m_url->setText(text.trimmed());
}

void AddLinkDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Raised on top after the base class has shown it, on every show.
    Set_Topmost(this, true);
}

void AddLinkDialog::cmdOK_Click()
{
    // An empty return from add means the entry was stored. Any other text is shown as the reason,
    // and the dialog stays open with the typed values untouched.
    const QString refusal = m_lists.add(m_kind, m_name->text(), m_url->text());
    if (!refusal.isEmpty()) {
        QMessageBox::information(this, Product::Name, refusal);
        return;
    }
    accept();
}

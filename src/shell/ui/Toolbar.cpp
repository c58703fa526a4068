#include "shell/ui/Toolbar.h"

#include <QAction>
#include <QStyle>

namespace {
struct ButtonDef
{
    const char *key; // nullptr for a separator
    const char *tip;
    QStyle::StandardPixmap icon;
};

const ButtonDef Buttons[] = {
    {"BidSetup", "Setup Bid", QStyle::SP_DialogApplyButton},
    {nullptr, nullptr, QStyle::SP_CustomBase},
    {"UpdateItem", "Update Selected Auction Item", QStyle::SP_BrowserReload},
    {"UpdateAll", "Manual Update", QStyle::SP_FileDialogDetailedView},
    {nullptr, nullptr, QStyle::SP_CustomBase},
    {"ViewItem", "View Item on eBay", QStyle::SP_FileDialogContentsView},
    {"Home", "eBay Home Page", QStyle::SP_DirHomeIcon},
    {"Search", "eBay Search Page", QStyle::SP_FileDialogInfoView},
    {nullptr, nullptr, QStyle::SP_CustomBase},
    {"Add", "Add Auction Item", QStyle::SP_FileDialogNewFolder},
    {"DeleteItem", "Delete Auction Item(s)", QStyle::SP_TrashIcon},
    {nullptr, nullptr, QStyle::SP_CustomBase},
    {"SetClock", "Synchronize Clock", QStyle::SP_BrowserStop},
    {"Setup", "Setup Quillon", QStyle::SP_FileDialogListView},
};

const char *const KeyProperty = "quillonKey";
} // namespace

Toolbar::Toolbar(QWidget *parent) : QToolBar(QStringLiteral("Toolbar1"), parent)
{
    setObjectName(QStringLiteral("Toolbar1"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
    for (const ButtonDef &b : Buttons) {
        QAction *a = nullptr;
        if (!b.key) {
            a = addSeparator();
        } else {
            a = addAction(style()->standardIcon(b.icon), QString::fromLatin1(b.tip));
            a->setToolTip(QString::fromLatin1(b.tip));
            a->setProperty(KeyProperty, QString::fromLatin1(b.key));
            a->setObjectName(QString::fromLatin1(b.key));
            const QString key = QString::fromLatin1(b.key);
            connect(a, &QAction::triggered, this, [this, key] { emit ButtonClick(key); });
        }
        m_buttons.append(a);
    }
}

QAction *Toolbar::button(int index) const
{
    return index >= 1 && index <= m_buttons.size() ? m_buttons[index - 1] : nullptr;
}

QAction *Toolbar::button(const QString &key) const
{
    for (QAction *a : m_buttons)
        if (keyOf(a) == key)
            return a;
    return nullptr;
}

QString Toolbar::keyOf(const QAction *action)
{
    return action ? action->property(KeyProperty).toString() : QString();
}

void Toolbar::setTooltip(int index, const QString &text)
{
    if (QAction *a = button(index); a && !a->isSeparator())
        a->setToolTip(text);
}

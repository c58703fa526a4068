/*
 * Builds the main window's fixed toolbar from the Buttons table, one action per row in table order
 * with separators included, so m_buttons[i-1] is always table row i. Each real button takes its
 * icon from the desktop theme, falling back to a drawn picture or a style icon, and stores its key
 * both as a dynamic property and as its object name. A click emits ButtonClick with that key, and
 * the lookups by index or key and setTooltip all go through m_buttons.
 */
#include "shell/ui/Toolbar.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {
// The program's own pictures, for the actions no standard picture shows.
enum class OwnIcon { None, Clock, Settings };

struct ButtonDef
{
    const char *key; // nullptr for a separator
    const char *tip;
    // The desktop's icon theme's name for the action, then the program's own picture.
    const char *themeName;
    // Fallback style icon, used only when own is None; separators and the two own-picture rows
    // carry SP_CustomBase, which is never asked for.
    QStyle::StandardPixmap icon;
    OwnIcon own = OwnIcon::None;
};

const ButtonDef Buttons[] = {
    {"BidSetup", "Setup Bid", "document-edit", QStyle::SP_DialogApplyButton},
    {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"UpdateItem", "Update Selected Auction Item", "view-refresh", QStyle::SP_BrowserReload},
    {"UpdateAll", "Manual Update", "view-refresh-all", QStyle::SP_BrowserReload},
    {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"ViewItem", "View Item on eBay", "document-open-remote", QStyle::SP_FileDialogContentsView},
    {"Home", "eBay Home Page", "go-home", QStyle::SP_DirHomeIcon},
    {"Search", "eBay Search Page", "edit-find", QStyle::SP_FileDialogContentsView},
    {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"Add", "Add Auction Item", "list-add", QStyle::SP_FileDialogNewFolder},
    {"DeleteItem", "Delete Auction Item(s)", "list-remove", QStyle::SP_TrashIcon},
    {nullptr, nullptr, nullptr, QStyle::SP_CustomBase},
    {"SetClock", "Synchronize Clock", "appointment-soon", QStyle::SP_CustomBase, OwnIcon::Clock},
    {"Setup", "Setup Quillon", "preferences-system", QStyle::SP_CustomBase, OwnIcon::Settings},
};

QIcon ownIcon(OwnIcon which, const QPalette &palette)
{
    // Drawn at 48 by 48 and scaled by QIcon down to the toolbar's 24 by 24, with colours from the
    // widget's palette.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::WindowText);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
    if (which == OwnIcon::Clock) {
        // A clock face with its hands.
        p.setBrush(palette.color(QPalette::Base));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        // Both hands start at the centre (24,24): one goes straight up to 12 o'clock, the other to
        // (34,28), a little below 3 o'clock.
        p.drawLine(QPointF(24, 24), QPointF(24, 11));
        p.drawLine(QPointF(24, 24), QPointF(34, 28));
    } else {
        // Three sliders, as settings are drawn.
        for (int i = 0; i < 3; ++i) {
            // The sliders sit at y 10, 24 and 38, and their knobs at x 16, 30 and 22.
            const qreal y = 10 + i * 14;
            p.drawLine(QPointF(6, y), QPointF(42, y));
            const qreal knob = i == 1 ? 30 : (i == 0 ? 16 : 22);
            p.setBrush(palette.color(QPalette::Highlight));
            p.drawEllipse(QPointF(knob, y), 5, 5);
        }
    }
    p.end();
    return QIcon(pixmap);
}

// Dynamic property that holds each button's key; separators never get it, so keyOf returns an
// empty string for them.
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
            const QIcon fallback = b.own != OwnIcon::None ? ownIcon(b.own, palette()) : style()->standardIcon(b.icon);
            // QIcon::fromTheme uses the fallback whenever the current theme has no icon of that
            // name.
            a = addAction(QIcon::fromTheme(QString::fromLatin1(b.themeName), fallback), QString::fromLatin1(b.tip));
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
    // The index is 1-based: 1 is BidSetup, 2 the first separator and 14 Setup, while 0 or 15 gives
    // nullptr.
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
    // A button never goes without words: an empty tip (a site row without a title) keeps the one it has.
    if (QAction *a = button(index); a && !a->isSeparator() && !text.isEmpty())
        a->setToolTip(text);
}

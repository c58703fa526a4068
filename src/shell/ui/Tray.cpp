/*
 * Wraps one on-demand QSystemTrayIcon around a menu and a tooltip that this object owns, so both
 * outlive any icon. The tooltip kept in m_tip is applied when an icon is added, and the menu is
 * handed to each new icon.
 */
#include "shell/ui/Tray.h"

#include <QSystemTrayIcon>

Tray::Tray(QObject *parent) : QObject(parent)
{
    m_menu.setTitle(QStringLiteral("SysTray"));
    // Some notification areas open the menu themselves and never report the right click.
    connect(&m_menu, &QMenu::aboutToShow, this, &Tray::menuRequested);
}

Tray::~Tray()
{
    Tray_Remove_Icon();
}

bool Tray::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::Tray_Add_Icon(const QIcon &icon)
{
    // There is only ever one icon at a time, and none where there is no notification area.
    if (m_icon || !available())
        return;
    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(m_tip);
    m_icon->setContextMenu(&m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit leftClick();
    });
    m_icon->show();
}

void Tray::Tray_Remove_Icon()
{
    if (!m_icon)
        return;
    m_icon->hide();
    delete m_icon;
    m_icon = nullptr;
}

bool Tray::isAdded() const
{
    return m_icon != nullptr;
}

QIcon Tray::icon() const
{
    return m_icon ? m_icon->icon() : QIcon();
}

void Tray::Tray_Show_Balloon(const QString &Text, const QString &Title, int icon, int flags)
{
    if (flags != BalloonFlag) {
        // Flags other than the balloon flag only update the stored tooltip, cut to 127 characters,
        // and touch the icon only when one exists.
        m_tip = Text.left(127);
        if (m_icon && m_icon->toolTip() != m_tip)
            m_icon->setToolTip(m_tip);
        return;
    }
    // There is no way to take a notification back; it goes by itself after its time.
    if (Text.isEmpty() && Title.isEmpty())
        return;
    if (!m_icon || !QSystemTrayIcon::supportsMessages())
        return;
    // Icon 1 maps to Information and 3 to Critical; anything else, 2 for example, shows no icon,
    // and the balloon lasts 3000 ms.
    const QSystemTrayIcon::MessageIcon kind = icon == 1   ? QSystemTrayIcon::Information
                                              : icon == 3 ? QSystemTrayIcon::Critical
                                                          : QSystemTrayIcon::NoIcon;
    m_icon->showMessage(Title.left(63), Text.left(255), kind, 3000);
}

#pragma once
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The program's icon in the desktop's notification area: its tooltip, its balloons and its menu
// ("SysTray"). A left click is reported as leftClick; the menu opens on a right click, reported
// first as menuRequested. Where the desktop has no notification area there is no icon: the tooltip
// is still kept, balloons go nowhere, and the window must never hide itself.
class Tray : public QObject
{
    Q_OBJECT
public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    // The desktop has a notification area.
    static bool available();

    void Tray_Add_Icon(const QIcon &icon);
    void Tray_Remove_Icon();
    bool isAdded() const;
    // The icon shown; none before it is added.
    QIcon icon() const;

    // Flags 16: a balloon with the title (up to 64 characters), the text (up to 256) and the icon
    // (0 none, 1 information, 3 error); empty texts remove the balloon. Other flags: the tooltip
    // becomes the text (up to 128 characters).
    void Tray_Show_Balloon(const QString &Text, const QString &Title, int icon, int flags);
    static constexpr int BalloonFlag = 16;
    static constexpr int TipFlag = 4;

    const QString &toolTip() const { return m_tip; }
    QMenu *menu() { return &m_menu; }

signals:
    void leftClick();
    void menuRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu m_menu;
    QString m_tip = QStringLiteral("Quillon");
};

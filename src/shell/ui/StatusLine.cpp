/*
 * Builds the status bar row: a stretching message label, the remote-access and sound icons, the
 * clock, and the update count-down. Every part except the clock is a ClickLabel that emits clicked
 * on a left click. The row starts showing sound on and remote access off.
 */
#include "shell/ui/StatusLine.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>

// A click counts only when the left button is released inside the label, so pressing and dragging
// off it does nothing.
void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

StatusLine::StatusLine(QWidget *parent) : QWidget(parent)
{
    m_msgLab = new ClickLabel(QStringLiteral("Quillon"), this);
    m_msgLab->setObjectName(QStringLiteral("MsgLab"));
    m_msgLab->setToolTip(QStringLiteral("Click to Change Categories"));
    // The Ignored policy with a minimum width of 1 lets long status text be cut off instead of
    // widening the window.
    m_msgLab->setMinimumWidth(1);
    m_msgLab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_emailIcon = new ClickLabel(this);
    m_emailIcon->setObjectName(QStringLiteral("EmailIcon"));
    m_emailIcon->setToolTip(QStringLiteral("Click to Turn Remote Access On/Off"));
    m_soundIcon = new ClickLabel(this);
    m_soundIcon->setObjectName(QStringLiteral("SoundIcon"));
    m_soundIcon->setToolTip(QStringLiteral("Click to Turn Sound On/Off"));

    m_timeIs = new QLabel(QStringLiteral("00:00:00 PM"), this);
    m_timeIs->setObjectName(QStringLiteral("TimeIs"));
    m_timeToUpdate = new ClickLabel(QStringLiteral("00:00"), this);
    m_timeToUpdate->setObjectName(QStringLiteral("TimeToUpdateLab"));
    m_timeToUpdate->setToolTip(QStringLiteral("Click to Turn Auto Update On or Off"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 8, 0);
    row->setSpacing(6);
    // Stretch factor 1 gives all spare width to the message, keeping the icons and times at the
    // right edge.
    row->addWidget(m_msgLab, 1);
    row->addWidget(m_emailIcon);
    row->addWidget(m_soundIcon);
    row->addSpacing(4);
    row->addWidget(m_timeIs);
    row->addSpacing(4);
    row->addWidget(m_timeToUpdate);

    showSound(true);
    showRemote(false);
}

// m_soundOn keeps the state being shown. The picture switches between the style's volume and muted
// icons at 16x16.
void StatusLine::showSound(bool on)
{
    m_soundOn = on;
    m_soundIcon->setPixmap(
        style()->standardIcon(on ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted).pixmap(16, 16));
}

// Remote access keeps one network picture, drawn normal when on and greyed (Disabled mode) when
// off.
void StatusLine::showRemote(bool on)
{
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    m_emailIcon->setPixmap(icon.pixmap(16, 16, on ? QIcon::Normal : QIcon::Disabled));
}

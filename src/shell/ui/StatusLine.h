#pragma once
#include <QLabel>
#include <QWidget>

// A label that reports clicks.
class ClickLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The main window's status bar: the status line MsgLab, the remote-mail and sound icons, the clock
// TimeIs and the auto-update count-down TimeToUpdateLab, the last four kept at the right edge.
class StatusLine : public QWidget
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    ClickLabel *MsgLab() const { return m_msgLab; }
    ClickLabel *EmailIcon() const { return m_emailIcon; }
    ClickLabel *SoundIcon() const { return m_soundIcon; }
    QLabel *TimeIs() const { return m_timeIs; }
    ClickLabel *TimeToUpdateLab() const { return m_timeToUpdate; }

    // The sound icon: on (image 15) or off (image 16); the remote-mail icon on (25) or off (24).
    void showSound(bool on);
    void showRemote(bool on);
    bool soundShownOn() const { return m_soundOn; }

private:
    ClickLabel *m_msgLab;
    ClickLabel *m_emailIcon;
    ClickLabel *m_soundIcon;
    QLabel *m_timeIs;
    ClickLabel *m_timeToUpdate;
    bool m_soundOn = true;
};

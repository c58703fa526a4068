#pragma once
#include <QDialog>

class IniFile;
class QCheckBox;
class QLineEdit;

// The "Alarm Settings" window: the default alarm word (Options\AlarmValues) that a click on an item's
// alarm column copies into the item. Exit checks the minutes (5 to 60), stores the word and closes; with
// other minutes it says so and stays open.
class AlarmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AlarmDialog(IniFile &settings, QWidget *parent = nullptr);

    // Checks, stores and closes; false (nothing stored, the window stays) for invalid minutes.
    bool Exit_Click();

    QLineEdit *txtTime() const { return m_minutes; }
    QCheckBox *chkAlarmOn() const { return m_alarmOn; }
    QCheckBox *chkHighBidAmt() const { return m_highBid; }
    QCheckBox *chkBidCnt() const { return m_bidCount; }

    static const QString InvalidTimeText;

signals:
    // The minutes were refused: the window shows the message (a box, unless a test listens here).
    void invalidTime(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    IniFile &m_settings;
    QLineEdit *m_minutes = nullptr;
    QCheckBox *m_alarmOn = nullptr;
    QCheckBox *m_highBid = nullptr;
    QCheckBox *m_bidCount = nullptr;
};

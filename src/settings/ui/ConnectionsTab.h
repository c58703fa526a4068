#pragma once
#include "settings/ui/SetupContext.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog's "Connections" tab: how the program reaches the Internet before a bid (connection
// type), the automatic dial's timings and the dial-up entry. The type and the entry are stored on a
// click; the four timing boxes when the user leaves them, after their range check.
//
// The connection test and the macro recorder behind "Test"/"Playback" and "Record"/"Default" are not
// part of this program yet: the buttons take their captions and states but do nothing.
class ConnectionsTab : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionsTab(const SetupContext &context, QWidget *parent = nullptr);

    // Fills the controls from the settings and arranges the tab for the stored type; runs no handler.
    void load();

    QRadioButton *ADType(int i) const { return m_types[i]; }
    QLineEdit *ConnectTimeBox() const { return m_boxes[0]; }
    QLineEdit *HangupTimeBox() const { return m_boxes[1]; }
    QLineEdit *RetryTimeBox() const { return m_boxes[2]; }
    QLineEdit *MaxAttemptsBox() const { return m_boxes[3]; }
    QLabel *Tab2(int i) const { return m_labels[i]; }
    QPushButton *Play() const { return m_play; }
    QPushButton *RecordCmd() const { return m_record; }
    QLabel *RecInfoLab() const { return m_info; }
    QComboBox *DUNConn() const { return m_dun; }

    // The texts the tab shows for the types.
    static QString recordHint();
    static QString browserHint();

private:
    void ADType_Click(int index);
    void arrange(int type);
    void timingLostFocus(int box);

    SetupContext m_c;
    QRadioButton *m_types[4];
    QLineEdit *m_boxes[4];
    QLabel *m_labels[8];
    QPushButton *m_play;
    QPushButton *m_record;
    QLabel *m_info;
    QComboBox *m_dun;
    bool m_checking = false;
};

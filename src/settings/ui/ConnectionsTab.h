#pragma once
#include "settings/ui/SetupContext.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class ConnectionTest;
class DefaultDialDialog;
class QComboBox;
class QPlainTextEdit;
class QStackedLayout;
class X11MacroRecorder;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog's "Connections" tab: how the program reaches the Internet before a bid (connection
// type), the automatic dial's timings and the dial-up entry. The type and the entry are stored on a
// click; the four timing boxes when the user leaves them, after their range check.
// "Test" runs the connection test of the default connection or the dial-up entry on a panel that
// covers the tab ("Exit Test Mode" leaves it), "Playback" plays the recorded macro; "Record" records
// a new one (the Setup dialog and the main window hidden until Esc ends it), "Default" opens the
// default dial credentials.
class ConnectionsTab : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionsTab(const SetupContext &context, QWidget *parent = nullptr);

    // Fills the controls from the settings and arranges the tab for the stored type; runs no handler. The
    // dial-up entries follow once the connection manager has listed them.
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
    QWidget *TestFrame() const { return m_testFrame; }
    QPlainTextEdit *txtTestResults() const { return m_results; }
    QPushButton *cmdExitTest() const { return m_exitTest; }
    ConnectionTest &test() const { return *m_test; }
    DefaultDialDialog *defaultDial() const { return m_defaultDial; }

    // "Done", "Cancel" or "Help" of the dialog: a running dial-up test is cancelled (and every dial-up
    // connection hung up), the panel leaves the tab. False when no dial-up test was running: the button
    // then does its own work.
    bool endTest();

    // The texts the tab shows for the types.
    static QString recordHint();
    static QString browserHint();

private:
    void ADType_Click(int index);
    QCoro::Task<> fillEntries();
    void arrange(int type);
    void timingLostFocus(int box);
    int checkedType() const;
    QCoro::Task<> Play_Click();
    void RecordCmd_Click();
    void showTestFrame(bool on);
    // The Setup dialog and the main window, hidden while a macro is recorded or played.
    void hideWindows(bool hide);

    SetupContext m_c;
    QRadioButton *m_types[4];
    QLineEdit *m_boxes[4];
    QLabel *m_labels[8];
    QPushButton *m_play;
    QPushButton *m_record;
    QLabel *m_info;
    QComboBox *m_dun;
    bool m_checking = false;
    QStackedLayout *m_pages;
    QWidget *m_testFrame;
    QPlainTextEdit *m_results;
    QPushButton *m_exitTest;
    ConnectionTest *m_test;
    DefaultDialDialog *m_defaultDial = nullptr;
    X11MacroRecorder *m_recorder = nullptr;
};

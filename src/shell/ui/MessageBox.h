#pragma once
#include "common/WindowPort.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

// The program's timed message box: a small fixed-size tool window, topmost and centred on the screen,
// captioned "Quillon II", with a message and, when asked, OK and Cancel and a seconds count-down.
// Each box answers only through its own flags. A box with buttons can be ended only by OK, Cancel or
// its count-down (it has no close box and ignores Esc), so its caller always gets a real answer; only
// the run's end takes it down unanswered (end()).
class TimedMessageBox : public QDialog, public TimedMessage
{
    Q_OBJECT
public:
    enum class Layout { CountDown, Buttons, TextOnly };

    explicit TimedMessageBox(QWidget *parent = nullptr);

    // Lays the box out for the message and shows it; returns at once.
    void DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize, bool FontFlag);

    bool MsgBoxOK() const override { return m_ok; }
    bool MsgBoxCancel() const override { return m_cancel; }
    int SecsLeft() const { return m_secsLeft; }
    // The run ends: the box goes without an answer, its count-down stops, and it is closed for good.
    void end();
    Layout layout() const { return m_layout; }

    static Layout layoutFor(bool ShowButtons, int Seconds);
    // FontSize below 1 gives 8 points.
    static int pointSize(int FontSize) { return FontSize >= 1 ? FontSize : 8; }

    QLabel *labMsg() const { return m_labMsg; }
    QLabel *labNum() const { return m_labNum; }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }

signals:
    void answerGiven();

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void TimeRemaining_Timer();

    QLabel *m_labMsg;
    QLabel *m_labNum;
    QLabel *m_labSec;
    QPushButton *m_cmdOK;
    QPushButton *m_cmdCancel;
    QTimer m_timeRemaining;
    Layout m_layout = Layout::TextOnly;
    int m_secsLeft = 0;
    bool m_ok = false;
    bool m_cancel = false;
    bool m_ended = false;
};

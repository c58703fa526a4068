/*
 * Builds and runs the timed message box. The constructor makes all five controls hidden and wires
 * the one-second timer and both buttons. DisplayMsg picks a layout from ShowButtons and Seconds,
 * shows only the controls that layout needs, and centres the box on the primary screen. OK, Cancel
 * or the count-down reaching zero set a flag and emit answerGiven but leave the box open. Close
 * and Esc are refused for a box with buttons until end() marks it ended.
 */
#include "shell/ui/MessageBox.h"

#include "common/Version.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A default QFont keeps the application's font family; only the size and weight change.
QFont boldFont(int points, bool bold)
{
    QFont f;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}
} // namespace

TimedMessageBox::TimedMessageBox(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(Product::Name);
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);

    m_labMsg = new QLabel(QStringLiteral("#"), this);
    m_labMsg->setWordWrap(true);
    // The fixed width makes long messages wrap into more lines; with SetFixedSize the box's height
    // follows the text.
    m_labMsg->setFixedWidth(259);
    m_labMsg->setFont(boldFont(12, true));
    m_labNum = new QLabel(QStringLiteral("30"), this);
    m_labNum->setFont(boldFont(24, true));
    m_labNum->setAlignment(Qt::AlignCenter);
    m_labSec = new QLabel(QStringLiteral("Seconds"), this);
    m_labSec->setFont(boldFont(12, true));
    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cmdOK->setAutoDefault(false);
    m_cmdCancel->setAutoDefault(false);

    auto *count = new QHBoxLayout;
    count->addStretch();
    count->addWidget(m_labNum);
    count->addWidget(m_labSec);
    count->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    buttons->addStretch();
    auto *box = new QVBoxLayout(this);
    box->setSizeConstraint(QLayout::SetFixedSize);
    box->addWidget(m_labMsg);
    box->addLayout(count);
    box->addLayout(buttons);

    for (QWidget *w : {static_cast<QWidget *>(m_labMsg), static_cast<QWidget *>(m_labNum),
                       static_cast<QWidget *>(m_labSec), static_cast<QWidget *>(m_cmdOK),
                       static_cast<QWidget *>(m_cmdCancel)})
        w->hide();

    m_timeRemaining.setInterval(1000);
    connect(&m_timeRemaining, &QTimer::timeout, this, &TimedMessageBox::TimeRemaining_Timer);
    connect(m_cmdOK, &QPushButton::clicked, this, &TimedMessageBox::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &TimedMessageBox::cmdCancel_Click);
}

// For example, (true, 5) counts down from 5, (true, 0) gives OK and Cancel without a count, and
// (false, any) or (true, -1) gives text only.
TimedMessageBox::Layout TimedMessageBox::layoutFor(bool ShowButtons, int Seconds)
{
    if (ShowButtons && Seconds >= 1)
        return Layout::CountDown;
    if (ShowButtons && Seconds == 0)
        return Layout::Buttons;
    return Layout::TextOnly;
}

void TimedMessageBox::DisplayMsg(const QString &Msg, bool ShowButtons, int Seconds, int FontSize, bool FontFlag)
{
    m_labMsg->setFont(boldFont(pointSize(FontSize), FontFlag));
    m_labMsg->setText(Msg);
    m_layout = layoutFor(ShowButtons, Seconds);
    const bool counting = m_layout == Layout::CountDown;
    const bool buttons = m_layout != Layout::TextOnly;
    // A count-down restarts from Seconds on each call; any other layout stops a count left running
    // from an earlier call.
    if (counting) {
        m_secsLeft = Seconds;
        m_labNum->setText(QString::number(m_secsLeft));
        m_timeRemaining.start();
    } else {
        m_timeRemaining.stop();
    }
    m_labNum->setVisible(counting);
    m_labSec->setVisible(counting);
    m_cmdOK->setVisible(buttons);
    m_cmdCancel->setVisible(buttons);
    m_labMsg->show();

    // adjustSize runs first so rect() has the new size. A 300x150 box on a 1920x1080 screen at the
    // origin then moves to (810, 465).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    show();
    raise();
}

void TimedMessageBox::cmdOK_Click()
{
    m_ok = true;
    emit answerGiven();
}

void TimedMessageBox::cmdCancel_Click()
{
    m_cancel = true;
    emit answerGiven();
}

// When the count reaches zero, the box answers OK on its own, so a count-down from 3 answers on
// the third tick.
void TimedMessageBox::TimeRemaining_Timer()
{
    --m_secsLeft;
    m_labNum->setText(QString::number(m_secsLeft));
    if (m_secsLeft == 0) {
        m_ok = true;
        m_timeRemaining.stop();
        emit answerGiven();
    }
}

void TimedMessageBox::reject()
{
    // Esc ends only a box that asks nothing.
    if (m_layout == Layout::TextOnly || m_ended)
        QDialog::reject();
}

// m_ended is set before close() so that closeEvent and reject let the box go.
void TimedMessageBox::end()
{
    m_ended = true;
    m_timeRemaining.stop();
    close();
}

// Ignoring the close keeps a box with buttons on screen until it is answered or end() is called.
void TimedMessageBox::closeEvent(QCloseEvent *event)
{
    if (m_layout == Layout::TextOnly || m_ended)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

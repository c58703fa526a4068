/*
 * Builds the alarm settings window in code, fills it from the stored alarm word, and writes a new
 * word back only when Exit accepts the minutes. The word packs the minutes above the low byte and
 * the three ticks as AlarmBits. alarmMinutesFrom checks the typed minutes and encodeAlarm packs
 * them with the ticks, so the window itself only moves values between its fields and the setting.
 */
#include "itemlist/ui/AlarmDialog.h"

#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "common/ui/WindowHelpers.h"
#include "core/AlarmWord.h"
#include "core/ItemFlags.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

const QString AlarmDialog::InvalidTimeText = QStringLiteral("Invalid Alarm Time! Enter 5-60 Minutes");

AlarmDialog::AlarmDialog(IniFile &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Quillon II Alarm Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *end = new QGroupBox(QStringLiteral("End of Auction Alarm"), this);
    auto *endRow = new QHBoxLayout(end);
    endRow->addWidget(new QLabel(QStringLiteral("Alert"), end));
    m_minutes = new QLineEdit(QStringLiteral("5"), end);
    m_minutes->setMaximumWidth(48);
    endRow->addWidget(m_minutes);
    endRow->addWidget(new QLabel(QStringLiteral("minutes before end"), end));
    m_alarmOn = new QCheckBox(QStringLiteral("On"), end);
    endRow->addWidget(m_alarmOn);
    layout->addWidget(end);
    auto *change = new QGroupBox(QStringLiteral("Alert On Change"), this);
    auto *changeRow = new QHBoxLayout(change);
    m_highBid = new QCheckBox(QStringLiteral("High Bid Amount"), change);
    m_bidCount = new QCheckBox(QStringLiteral("Bid Count"), change);
    changeRow->addWidget(m_highBid);
    changeRow->addWidget(m_bidCount);
    layout->addWidget(change);
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Exit"));
    // Return stores and closes; Esc closes without storing.
    exit->setDefault(true);
    layout->addWidget(exit, 0, Qt::AlignRight);
    connect(exit, &QPushButton::clicked, this, &AlarmDialog::Exit_Click);

    // The stored default; one that is no number loads as 0 (5 minutes, nothing ticked).
    const int w = flagWord(Keys::Options::AlarmValues.text(m_settings));
    // The minutes are the bits above the low byte: a word of 2560, plus any low flag bits, shows
    // 10. A zero word shows the 5 typed into the field above.
    m_minutes->setText(w != 0 ? QString::number((w & ~0xFF) / 256) : QStringLiteral("5"));
    m_bidCount->setChecked(w & AlarmBits::BidCount);
    m_highBid->setChecked(w & AlarmBits::HighBid);
    m_alarmOn->setChecked(w & AlarmBits::EndAlarm);
}

void AlarmDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // In the middle of the screen, wherever the main window stands.
    if (const QScreen *screen = this->screen())
        move(screen->geometry().center() - rect().center());
    Set_Topmost(this, true);
}

bool AlarmDialog::Exit_Click()
{
    const auto minutes = alarmMinutesFrom(m_minutes->text());
    if (!minutes) {
        // A connected listener takes the message instead of a modal box, so the check can run
        // without a window that waits for a click.
        if (isSignalConnected(QMetaMethod::fromSignal(&AlarmDialog::invalidTime)))
            emit invalidTime(InvalidTimeText);
        else
            QMessageBox::information(this, QStringLiteral("Quillon II"), InvalidTimeText);
        // Nothing is stored and accept() is not called, so the dialog stays open with the user's
        // text still in the field.
        return false;
    }
    const int w = encodeAlarm(*minutes, m_bidCount->isChecked(), m_highBid->isChecked(), m_alarmOn->isChecked());
    Keys::Options::AlarmValues.set(m_settings, w);
    // accept() ends exec() with QDialog::Accepted. Esc goes through reject() and never reaches
    // this store.
    accept();
    return true;
}

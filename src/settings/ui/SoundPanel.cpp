/*
 * Runs the eight-step sound walkthrough. SndSetup_Click fills the list from the Sounds folder and
 * calls SndDemo_Click, which advances m_step and selects the file stored under that step's key. A
 * mouse choice stores the chosen base name under the step's key and plays it. An arrow key sets
 * m_skip, so the next activation is ignored. Next past step 8 hides the panel and emits finished.
 */
#include "settings/ui/SoundPanel.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "shell/AppCore.h"
#include "shell/Sounds.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A step's caption and the Keys::Sounds key it reads and writes; steps 3 and 5 share "Alert".
struct Step
{
    const char *label;
    const char *key;
};
// Steps 1 to 8.
const Step steps[8] = {{"Add Auction Item", "AddItem"}, {"Auction Item Added", "DLComplete"},
                       {"Add Auction Item Failed", "Alert"}, {"Alarm Clock", "ClockAlarm"},
                       {"Bid Alert", "Alert"},            {"Message Alert", "General"},
                       {"You Win", "Win"},                {"You Lost", "Lose"}};

// The step is 1-based, so keyOf(1) is "AddItem" and keyOf(8) is "Lose". Every caller keeps it
// within 1 to 8.
QString keyOf(int step)
{
    return QLatin1String(steps[step - 1].key);
}
} // namespace

SoundPanel::SoundPanel(const SetupContext &context, QWidget *parent)
    : QGroupBox(QStringLiteral("Sound Setup"), parent)
    , m_c(context)
    , m_label(new QLabel(this))
    , m_files(new QComboBox(this))
    , m_play(new QPushButton(QStringLiteral("Play"), this))
    , m_next(new QPushButton(QStringLiteral("Next"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_files);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_play);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);
    m_files->installEventFilter(this);
    connect(m_files, &QComboBox::activated, this, &SoundPanel::cboSoundFiles_Click);
    connect(m_play, &QPushButton::clicked, this, &SoundPanel::PlaySndDemo_Click);
    connect(m_next, &QPushButton::clicked, this, &SoundPanel::SndDemo_Click);
}

void SoundPanel::SndSetup_Click()
{
    show();
    // Starting from 0, the SndDemo_Click call below moves the panel to step 1.
    m_step = 0;
    m_opened = true;
    m_next->setText(QStringLiteral("Next"));
    m_files->clear();
    const QDir dir(m_c.core.paths().share(QStringLiteral("Sounds")));
    m_files->addItems(dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name));
    SndDemo_Click();
}

void SoundPanel::SndDemo_Click()
{
    // After step 8 the click closes the panel instead of advancing, and m_step stays 8.
    if (m_step >= 8) {
        hide();
        emit finished();
        return;
    }
    ++m_step;
    m_label->setText(QLatin1String(steps[m_step - 1].label));
    const QString value = Keys::Sounds::of(keyOf(m_step)).get(m_c.core.settings());
    // A file's base name is its text up to the first dot, so "Win.wav" matches a stored "Win". If
    // several files match, the last one wins; if none match, the previous selection stays.
    int found = -1;
    for (int i = 0; i < m_files->count(); ++i)
        if (m_files->itemText(i).section(QLatin1Char('.'), 0, 0) == value)
            found = i;
    if (found >= 0)
        m_files->setCurrentIndex(found);
}

void SoundPanel::cboSoundFiles_Click(int index)
{
    // One activation after an arrow key is swallowed, and the flag is cleared.
    if (m_skip) {
        m_skip = false;
        return;
    }
    if (m_step < 1 || m_step > 8 || index < 0)
        return;
    const QString name = m_files->itemText(index).section(QLatin1Char('.'), 0, 0);
    Keys::Sounds::of(keyOf(m_step)).set(m_c.core.settings(), name);
    m_c.core.sounds().SoundEffects(name, 1);
}

void SoundPanel::PlaySndDemo_Click()
{
    if (!m_opened || m_step < 1 || m_step > 8)
        return;
    const IniFile &s = m_c.core.settings();
    Sounds &sounds = m_c.core.sounds();
    // Step 3 plays the AddItem sound first, then its own Alert sound.
    if (m_step == 3)
        sounds.SoundEffects(Keys::Sounds::of(QStringLiteral("AddItem")).get(s), 1);
    sounds.SoundEffects(Keys::Sounds::of(keyOf(m_step)).get(s), 1);
}

bool SoundPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_files && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)
            m_skip = true;
    }
    // The key event is only observed, never consumed, so the list still moves.
    return QGroupBox::eventFilter(watched, event);
}

#pragma once
#include "settings/ui/SetupContext.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QPushButton;

// "Sound Setup" on the Options tab: walks through the eight sound steps (seven events; "Add Auction Item
// Failed" and "Bid Alert" share Alert), showing each step's wave file in a list of the shipped "Sounds"
// folder; a choice in the list by the mouse stores the file's base name under the step's event and
// plays it, moving through the list with the arrow keys stores and plays nothing.
class SoundPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit SoundPanel(const SetupContext &context, QWidget *parent = nullptr);

    // Opens the panel at its first step.
    void SndSetup_Click();
    void SndDemo_Click();
    void PlaySndDemo_Click();

    int step() const { return m_step; }
    QLabel *labelSndDemo() const { return m_label; }
    QComboBox *cboSoundFiles() const { return m_files; }
    QPushButton *PlaySndDemo() const { return m_play; }
    QPushButton *SndDemo() const { return m_next; }

signals:
    // The panel closes after its last step: the switches come back.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cboSoundFiles_Click(int index);

    SetupContext m_c;
    QLabel *m_label;
    QComboBox *m_files;
    QPushButton *m_play;
    QPushButton *m_next;
    int m_step = 0;
    bool m_opened = false;
    bool m_skip = false;
};

#pragma once
#include "settings/ui/SetupContext.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class SoundPanel;

// The Setup dialog's "Options" tab: the program's switches, the clock setting and its source, the update
// check, the six grid colours (chosen in the colour dialog, stored as Windows colour values) and the sound
// set-up. Every control stores its value when the user changes it.
class OptionsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Swatches = 6;

    explicit OptionsTab(const SetupContext &context, QWidget *parent = nullptr);

    void load();

    QCheckBox *chkWarnBidPending() const { return m_warnPending; }
    QCheckBox *chkTaskbar() const { return m_taskbar; }
    QCheckBox *chkAltBro() const { return m_altBrowser; }
    QPushButton *btnFindBro() const { return m_findBrowser; }
    QCheckBox *SoundOpt() const { return m_sound; }
    QPushButton *SndSetup() const { return m_soundSetup; }
    QCheckBox *AutoAdd() const { return m_autoAdd; }
    QCheckBox *AdultOpt() const { return m_adult; }
    QCheckBox *AutoClockSet() const { return m_clockSet; }
    QRadioButton *TimeSync(int i) const { return m_timeSync[i]; }
    QCheckBox *UpdateChk() const { return m_updateCheck; }
    QPushButton *ColorSample(int i) const { return m_swatches[i]; }
    QPushButton *SetDefColor() const { return m_defaultColours; }
    QGroupBox *frameOptions() const { return m_options; }
    SoundPanel *frameSndDemo() const { return m_soundPanel; }
    // The colour a swatch shows.
    quint32 swatchColour(int i) const;

    // The swatches' captions and keys, by index.
    static QString swatchCaption(int i);

private:
    void ColorSample_Click(int i);
    void SetDefColor_Click();
    void btnFindBro_Click();
    void showSwatches();

    SetupContext m_c;
    QGroupBox *m_options;
    QCheckBox *m_warnPending;
    QCheckBox *m_taskbar;
    QCheckBox *m_altBrowser;
    QPushButton *m_findBrowser;
    QCheckBox *m_sound;
    QPushButton *m_soundSetup;
    QCheckBox *m_autoAdd;
    QCheckBox *m_adult;
    QCheckBox *m_clockSet;
    QRadioButton *m_timeSync[2];
    QCheckBox *m_updateCheck;
    QPushButton *m_swatches[Swatches];
    QPushButton *m_defaultColours;
    SoundPanel *m_soundPanel;
};

#pragma once
#include "settings/ui/SetupContext.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// The Setup dialog's "Auto Update" tab: the period of the automatic refresh (stored when the user leaves
// the hour or minute box, after its range check, and started at once as the running count-down), whether
// it starts with the program, its scope, the scope of the toolbar's manual refresh and the clock setting
// before every automatic refresh.
class AutoUpdateTab : public QWidget
{
    Q_OBJECT
public:
    explicit AutoUpdateTab(const SetupContext &context, QWidget *parent = nullptr);

    void load();

    QLineEdit *AUOTimeHourbox() const { return m_hours; }
    QLineEdit *AUOTimeMinbox() const { return m_minutes; }
    QCheckBox *AUOAS() const { return m_atStart; }
    QCheckBox *AUOSC() const { return m_syncClock; }
    QRadioButton *AUO(int i) const { return m_scope[i]; }
    QRadioButton *AUMO(int i) const { return m_manual[i]; }

private:
    void periodLostFocus(bool hours);
    void refreshTip(qint64 autoScope);

    SetupContext m_c;
    QLineEdit *m_hours;
    QLineEdit *m_minutes;
    QCheckBox *m_atStart;
    QCheckBox *m_syncClock;
    QRadioButton *m_scope[3];
    QRadioButton *m_manual[2];
    bool m_checking = false;
};

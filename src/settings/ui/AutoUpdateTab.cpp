/*
 * Builds the Auto Update tab and ties each control directly to its setting. Radio buttons and
 * check boxes write when clicked. The two period boxes are range-checked when editing finishes,
 * then combined into one minute count that is stored and also restarts the running count-down.
 * load() only sets control states, which raises no clicked signals, so filling the tab writes
 * nothing. Changes to the auto or manual scope also recompute the toolbar's refresh tip through
 * the shared effects object.
 */
#include "settings/ui/AutoUpdateTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "settings/SetupRules.h"
#include "settings/ui/SetupPrompts.h"
#include "shell/AppCore.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

AutoUpdateTab::AutoUpdateTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
    , m_hours(new QLineEdit(this))
    , m_minutes(new QLineEdit(this))
    , m_atStart(new QCheckBox(QStringLiteral("Enable on Startup"), this))
    , m_syncClock(new QCheckBox(QStringLiteral("Synchronize Clock"), this))
{
    // Two characters at most, so the box holds up to "99"; SetupRules then limits hours to 0-24
    // and minutes to 0-59.
    m_hours->setMaxLength(2);
    m_minutes->setMaxLength(2);
    auto *period = new QGroupBox(QStringLiteral("Auto Update Period"), this);
    auto *periodLayout = new QVBoxLayout(period);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Update Items every"), period));
    row->addWidget(m_hours);
    row->addWidget(new QLabel(QStringLiteral("Hour(s)"), period));
    row->addWidget(m_minutes);
    row->addWidget(new QLabel(QStringLiteral("Min."), period));
    periodLayout->addLayout(row);
    periodLayout->addWidget(m_atStart);

    auto *scope = new QGroupBox(QStringLiteral("Auto Update Options"), this);
    auto *scopeLayout = new QVBoxLayout(scope);
    const QString scopes[3] = {QStringLiteral("All Items"), QStringLiteral("Current Category Items"),
                               QStringLiteral("Selected Item")};
    for (int i = 0; i < 3; ++i) {
        m_scope[i] = new QRadioButton(scopes[i], scope);
        scopeLayout->addWidget(m_scope[i]);
        // Stores the index 0-2 as AutoUpdateOpt and passes that same index on to the tip.
        connect(m_scope[i], &QRadioButton::clicked, this, [this, i] {
            Keys::Options::AutoUpdateOpt.set(m_c.core.settings(), i);
            refreshTip(i);
        });
    }
    auto *manual = new QGroupBox(QStringLiteral("Manual Update"), this);
    auto *manualLayout = new QVBoxLayout(manual);
    const QString manuals[2] = {QStringLiteral("All Items"), QStringLiteral("Follow Options Setting")};
    for (int i = 0; i < 2; ++i) {
        m_manual[i] = new QRadioButton(manuals[i], manual);
        manualLayout->addWidget(m_manual[i]);
        connect(m_manual[i], &QRadioButton::clicked, this, [this, i] {
            Keys::Options::ManualOption.set(m_c.core.settings(), i);
            // The tip depends on both settings, so a change to the manual scope rereads the stored
            // auto scope.
            refreshTip(Keys::Options::AutoUpdateOpt.get(m_c.core.settings()));
        });
    }
    auto *every = new QGroupBox(QStringLiteral("Every Auto Update"), this);
    (new QVBoxLayout(every))->addWidget(m_syncClock);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(period);
    layout->addWidget(scope);
    layout->addWidget(manual);
    layout->addWidget(every);
    layout->addStretch();

    // editingFinished fires on Return or on loss of focus, and the flag boolean says which box is
    // being checked.
    connect(m_hours, &QLineEdit::editingFinished, this, [this] { periodLostFocus(true); });
    connect(m_minutes, &QLineEdit::editingFinished, this, [this] { periodLostFocus(false); });
    connect(m_atStart, &QCheckBox::clicked, this,
            [this](bool on) { Keys::Options::AutoUpdateStart.set(m_c.core.settings(), on); });
    connect(m_syncClock, &QCheckBox::clicked, this,
            [this](bool on) { Keys::Options::AutoUpdateSync.set(m_c.core.settings(), on); });
}

void AutoUpdateTab::load()
{
    const IniFile &s = m_c.core.settings();
    // A missing or out-of-range stored value leaves every button of that group unchecked.
    if (const auto opt = Keys::Options::AutoUpdateOpt.read(s); opt && *opt >= 0 && *opt <= 2)
        m_scope[*opt]->setChecked(true);
    m_syncClock->setChecked(Keys::Options::AutoUpdateSync.read(s).value_or(false));
    m_atStart->setChecked(Keys::Options::AutoUpdateStart.read(s).value_or(false));
    if (const auto manual = Keys::Options::ManualOption.read(s); manual && *manual >= 0 && *manual <= 1)
        m_manual[*manual]->setChecked(true);
    // RefreshInSetup holds minutes; for example, 135 shows as 2 hours and 15 minutes. When it is
    // missing, both boxes keep their text.
    if (const auto period = Keys::Options::RefreshInSetup.read(s)) {
        const qint64 hours = *period / 60;
        m_hours->setText(QString::number(hours));
        m_minutes->setText(QString::number(*period - 60 * hours));
    }
}

void AutoUpdateTab::periodLostFocus(bool hours)
{
    // The message box takes the focus, which ends the editing a second time and would re-enter
    // here, so the flag allows one check at a time.
    if (m_checking)
        return;
    m_checking = true;
    QLineEdit *edit = hours ? m_hours : m_minutes;
    const SetupRules::Checked checked =
        hours ? SetupRules::periodHours(edit->text()) : SetupRules::periodMinutes(edit->text());
    if (!checked.ok) {
        m_c.prompts.message(window(), checked.message);
        // A refused box is reset to "0" and nothing is stored. Focus comes back on a later pass of
        // the event loop, after the message box has closed.
        edit->setText(QStringLiteral("0"));
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        m_checking = false;
        return;
    }
    // Both boxes as they read now; a box that holds no number counts as 0.
    const double h = SetupRules::numeric(m_hours->text()).value_or(0);
    const double m = SetupRules::numeric(m_minutes->text()).value_or(0);
    // For example, hours "1.5" and minutes "10" give 90 + 10 = 100 minutes stored, and the
    // count-down restarts at 6000 seconds.
    const qint64 period = qint64(std::nearbyint(h * 60 + m));
    Keys::Options::Refresh.set(m_c.core.settings(), period);
    m_c.core.shell().UpdateCountdown = int(period * 60);
    m_checking = false;
}

void AutoUpdateTab::refreshTip(qint64 autoScope)
{
    static const QString tips[3] = {QStringLiteral("Update All Auction Items"),
                                    QStringLiteral("Update All Current Category Items"),
                                    QStringLiteral("Update Selected Auction Item")};
    // Manual option 0 ("All Items") always shows the all-items tip. Otherwise the tip follows the
    // auto scope, and a scope outside 0-2 emits nothing.
    if (Keys::Options::ManualOption.get(m_c.core.settings()) == 0)
        emit m_c.effects.refreshTipChanged(tips[0]);
    else if (autoScope >= 0 && autoScope <= 2)
        emit m_c.effects.refreshTipChanged(tips[autoScope]);
}

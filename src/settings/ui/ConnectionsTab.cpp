#include "settings/ui/ConnectionsTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "engine/AutoDial.h"
#include "settings/DialUpChoice.h"
#include "settings/SetupRules.h"
#include "settings/ui/SetupPrompts.h"
#include "shell/AppCore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString quote = QStringLiteral("\"");

const SetupRules::Range &rangeOf(int box)
{
    switch (box) {
    case 0: return SetupRules::connectTime();
    case 1: return SetupRules::hangupTime();
    case 2: return SetupRules::retryDialTime();
    default: return SetupRules::maxAttempts();
    }
}
} // namespace

QString ConnectionsTab::recordHint()
{
    return QStringLiteral("To record a macro click the ") + quote + QStringLiteral("Record") + quote
           + QStringLiteral(" button to start the macro recording. When finished, press the ") + quote
           + QStringLiteral("Escape") + quote + QStringLiteral(" key to end the macro recording.");
}

QString ConnectionsTab::browserHint()
{
    return QStringLiteral("Using Internet Explorer Default Settings\r\nSelect 'Tools-Internet Options-Connections' in "
                          "IE for current settings");
}

ConnectionsTab::ConnectionsTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
    , m_play(new QPushButton(QStringLiteral("Test"), this))
    , m_record(new QPushButton(QStringLiteral("Default"), this))
    , m_info(new QLabel(QStringLiteral("Dial-up Connections"), this))
    , m_dun(new QComboBox(this))
{
    const QString types[4] = {QStringLiteral("Use Internet Explorer Default Connection"),
                              QStringLiteral("Use Selected Dial-up Connection"),
                              QStringLiteral("DSL or Cable High Speed Connection"), QStringLiteral("Macro Dialer")};
    auto *typeBox = new QGroupBox(QStringLiteral("Connection Type"), this);
    auto *typeLayout = new QVBoxLayout(typeBox);
    for (int i = 0; i < 4; ++i) {
        m_types[i] = new QRadioButton(types[i], typeBox);
        typeLayout->addWidget(m_types[i]);
        connect(m_types[i], &QRadioButton::clicked, this, [this, i] { ADType_Click(i); });
    }

    const QString texts[8] = {QStringLiteral("Dial"),  QStringLiteral("minutes before auction ends"),
                              QStringLiteral("Hangup"), QStringLiteral("minute(s) after auction ends"),
                              QStringLiteral("Wait"),  QStringLiteral("seconds between dial attempts"),
                              QStringLiteral("Try"),   QStringLiteral("times to connect")};
    auto *dialBox = new QGroupBox(QStringLiteral("Auto Dial"), this);
    auto *grid = new QGridLayout(dialBox);
    for (int b = 0; b < 4; ++b) {
        m_labels[2 * b] = new QLabel(texts[2 * b], dialBox);
        m_labels[2 * b + 1] = new QLabel(texts[2 * b + 1], dialBox);
        m_boxes[b] = new QLineEdit(dialBox);
        if (b != 1)
            m_boxes[b]->setMaxLength(2);
        grid->addWidget(m_labels[2 * b], b, 0);
        grid->addWidget(m_boxes[b], b, 1);
        grid->addWidget(m_labels[2 * b + 1], b, 2);
        connect(m_boxes[b], &QLineEdit::editingFinished, this, [this, b] { timingLostFocus(b); });
    }
    m_info->setWordWrap(true);
    m_play->setEnabled(false);
    m_record->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(typeBox);
    layout->addWidget(dialBox);
    layout->addWidget(m_info);
    layout->addWidget(m_dun);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_play);
    buttons->addWidget(m_record);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_dun, &QComboBox::activated, this, [this](int index) {
        DialUpChoice::store(m_c.core.state(), m_c.core.autoDial().backend(), index, m_dun->itemText(index), true);
    });
}

void ConnectionsTab::load()
{
    const IniFile &s = m_c.core.settings();
    for (int b = 0; b < 4; ++b)
        m_boxes[b]->setText(rangeOf(b).key.text(s));
    m_dun->clear();
    m_dun->addItems(DialUpChoice::shownEntries(m_c.core.autoDial().backend()));
    const qint64 stored = Keys::DUN::Conidx.get(s);
    m_dun->setCurrentIndex(stored >= 0 && stored < m_dun->count() ? int(stored) : 0);
    if (const auto type = Keys::Options::AutoDialType.read(s); type && *type >= 0 && *type <= 3) {
        m_types[*type]->setChecked(true);
        arrange(int(*type));
    }
}

void ConnectionsTab::ADType_Click(int index)
{
    arrange(index);
    AppState &state = m_c.core.state();
    Keys::Options::AutoDialType.set(state.settings, index);
    state.DialType = index;
    emit m_c.effects.dialCommandsEnabled(index != 2);
}

void ConnectionsTab::arrange(int type)
{
    const bool timesOn = type != 2;
    const bool redialOn = type == 1;
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setEnabled(timesOn);
    m_boxes[0]->setEnabled(timesOn);
    m_boxes[1]->setEnabled(timesOn);
    for (int i = 4; i < 8; ++i)
        m_labels[i]->setEnabled(redialOn);
    m_boxes[2]->setEnabled(redialOn);
    m_boxes[3]->setEnabled(redialOn);
    if (type != 2) {
        m_play->setText(type == 3 ? QStringLiteral("Playback") : QStringLiteral("Test"));
        m_record->setText(type == 3 ? QStringLiteral("Record") : QStringLiteral("Default"));
    }
    m_info->setAlignment(type == 3 ? Qt::AlignLeft : Qt::AlignHCenter);
    switch (type) {
    case 0: m_info->setText(browserHint()); break;
    case 1: m_info->setText(QStringLiteral("Available Dial-Up Connections")); break;
    case 2: m_info->setText(QStringLiteral("Dial-Up Services are Not Used")); break;
    default: m_info->setText(recordHint()); break;
    }
    m_dun->setVisible(type == 1);
}

void ConnectionsTab::timingLostFocus(int box)
{
    // The message box takes the focus, which ends the editing a second time: one check at a time.
    if (m_checking)
        return;
    m_checking = true;
    QLineEdit *edit = m_boxes[box];
    const SetupRules::Range &range = rangeOf(box);
    const SetupRules::Checked checked = SetupRules::timing(edit->text(), range);
    if (!checked.ok) {
        m_c.prompts.message(window(), checked.message);
        edit->clear();
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        m_checking = false;
        return;
    }
    AppState &state = m_c.core.state();
    range.key.setText(state.settings, checked.text);
    if (box == 0)
        state.ConnectTime = int(checked.value);
    else if (box == 1)
        state.HangupTime = int(checked.value);
    m_checking = false;
}

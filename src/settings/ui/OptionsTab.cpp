/*
 * Builds Setup's Options tab and wires each control to write its setting the moment the user
 * clicks it, through the shared SetupContext (settings, core, prompts and effects signals). load()
 * fills the controls from the settings and reloads the grid colours. The swatches always show
 * core.grid().colors, which is reloaded from the settings after every colour write so swatches and
 * grid agree. Changes shown elsewhere (taskbar button, sound icon, auto add, clock tip, grid
 * colours) are announced through the effects signals. The sound Setup button swaps the options
 * group for the SoundPanel until it reports finished.
 */
#include "settings/ui/OptionsTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "itemlist/ItemGridData.h"
#include "settings/SetupRules.h"
#include "settings/ui/SetupPrompts.h"
#include "settings/ui/SoundPanel.h"
#include "shell/AppCore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const Setting<Colour> &swatchKey(int i)
{
    using namespace Keys::Options;
    // Index order here must match swatchCaption and swatchColour: 0 bid set, 1 InteliBid, 2
    // validated, 3 high bidder, 4 outbid, 5 grid. i is not range-checked.
    static const Setting<Colour> *const keys[OptionsTab::Swatches] = {&ColorBid,    &ColorIntel,  &ColorVal,
                                                                      &ColorHiBid, &ColorOutBid, &ColorGrid};
    return *keys[i];
}

QColor toQColor(quint32 value)
{
    // Colour splits the stored value into its channels. The result is used both for display and as
    // the colour dialog's starting colour.
    const Colour c{value};
    return QColor(c.red(), c.green(), c.blue());
}
} // namespace

QString OptionsTab::swatchCaption(int i)
{
    // Same index order as swatchKey.
    static const QString captions[Swatches] = {QStringLiteral("Bid Set"),     QStringLiteral("InteliBid Set"),
                                               QStringLiteral("Bid Validated"), QStringLiteral("High Bidder"),
                                               QStringLiteral("OutBid"),      QStringLiteral("Grid & Text Box")};
    return captions[i];
}

OptionsTab::OptionsTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
    , m_options(new QGroupBox(QStringLiteral("Options"), this))
    , m_warnPending(new QCheckBox(QStringLiteral("Warn If Bid(s) Pending"), m_options))
    , m_taskbar(new QCheckBox(QStringLiteral("Show in Taskbar"), m_options))
    , m_altBrowser(new QCheckBox(QStringLiteral("Alternate Browser"), m_options))
    , m_findBrowser(new QPushButton(QStringLiteral("Find"), m_options))
    , m_sound(new QCheckBox(QStringLiteral("Sound Effects On"), m_options))
    , m_soundSetup(new QPushButton(QStringLiteral("Setup"), m_options))
    , m_autoAdd(new QCheckBox(QStringLiteral("Auto Add On"), m_options))
    , m_adult(new QCheckBox(QStringLiteral("Adult Auctions On"), m_options))
    , m_clockSet(new QCheckBox(QStringLiteral("Clock Set On"), m_options))
    , m_updateCheck(new QCheckBox(QStringLiteral("Update Check On"), m_options))
    , m_defaultColours(new QPushButton(QStringLiteral("Default Colors"), this))
    , m_soundPanel(new SoundPanel(context, this))
{
    auto *options = new QGridLayout(m_options);
    options->addWidget(m_warnPending, 0, 0);
    options->addWidget(m_taskbar, 1, 0);
    auto *alt = new QHBoxLayout;
    alt->addWidget(m_altBrowser);
    alt->addWidget(m_findBrowser);
    options->addLayout(alt, 2, 0);
    auto *sound = new QHBoxLayout;
    sound->addWidget(m_sound);
    sound->addWidget(m_soundSetup);
    options->addLayout(sound, 3, 0);
    options->addWidget(m_autoAdd, 4, 0);
    options->addWidget(m_adult, 5, 0);
    options->addWidget(m_clockSet, 0, 1);
    auto *source = new QGroupBox(QStringLiteral("Time Sync Source"), m_options);
    auto *sourceLayout = new QVBoxLayout(source);
    // The radio's index is what TimeSync stores: 0 for NIST, 1 for eBay. load() accepts only those
    // two values.
    const QString sources[2] = {QStringLiteral("NIST Time"), QStringLiteral("eBay Time")};
    for (int i = 0; i < 2; ++i) {
        m_timeSync[i] = new QRadioButton(sources[i], source);
        sourceLayout->addWidget(m_timeSync[i]);
        // clicked fires only on user action, not on setChecked, so load() filling the radios
        // stores nothing. The same holds for every checkbox below.
        connect(m_timeSync[i], &QRadioButton::clicked, this, [this, i] {
            Keys::Options::TimeSync.set(m_c.core.settings(), i);
            emit m_c.effects.clockTipChanged(i != 0 ? QStringLiteral("Synchronize Clock to eBay")
                                                    : QStringLiteral("Synchronize Clock to NIST"));
        });
    }
    options->addWidget(source, 1, 1, 3, 1);
    options->addWidget(m_updateCheck, 4, 1);

    auto *colours = new QGroupBox(QStringLiteral("Colors"), this);
    auto *colourLayout = new QGridLayout(colours);
    colourLayout->addWidget(new QLabel(QStringLiteral("Click Box to Select"), colours), 0, 0, 1, 3);
    for (int i = 0; i < Swatches; ++i) {
        m_swatches[i] = new QPushButton(colours);
        m_swatches[i]->setFixedSize(32, 20);
        m_swatches[i]->setFlat(true);
        m_swatches[i]->setAutoFillBackground(true);
        // Swatches 0-2 sit in row 1 with captions in row 2, and swatches 3-5 in row 3 with
        // captions in row 4. For example i = 4 gives row 1 + 1*2 = 3, column 1, caption row 4,
        // which leaves row 5 for Default Colors.
        colourLayout->addWidget(m_swatches[i], 1 + i / 3 * 2, i % 3);
        colourLayout->addWidget(new QLabel(swatchCaption(i), colours), 2 + i / 3 * 2, i % 3);
        connect(m_swatches[i], &QPushButton::clicked, this, [this, i] { ColorSample_Click(i); });
    }
    colourLayout->addWidget(m_defaultColours, 5, 0, 1, 3);

    m_soundPanel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_options);
    layout->addWidget(m_soundPanel);
    layout->addWidget(colours);
    layout->addStretch();

    // The handlers capture this IniFile by reference, so every write goes to the same settings
    // object load() reads.
    IniFile &s = m_c.core.settings();
    connect(m_warnPending, &QCheckBox::clicked, this, [&s](bool on) { Keys::Options::BidsPendWarning.set(s, on); });
    connect(m_taskbar, &QCheckBox::clicked, this, [this, &s](bool on) {
        emit m_c.effects.taskbarButtonChanged(on);
        Keys::Options::Taskbar.set(s, on);
    });
    connect(m_altBrowser, &QCheckBox::clicked, this, [&s](bool on) { Keys::Options::AltBrowser.set(s, on); });
    connect(m_findBrowser, &QPushButton::clicked, this, &OptionsTab::btnFindBro_Click);
    connect(m_sound, &QCheckBox::clicked, this, [this, &s](bool on) {
        Keys::Options::Sound.set(s, on);
        emit m_c.effects.soundIconChanged(on);
    });
    connect(m_soundSetup, &QPushButton::clicked, this, [this] {
        // The options group hides before the panel's set-up starts and is shown again only by the
        // panel's finished signal.
        m_options->hide();
        m_soundPanel->SndSetup_Click();
    });
    connect(m_soundPanel, &SoundPanel::finished, m_options, &QWidget::show);
    connect(m_autoAdd, &QCheckBox::clicked, this, [this, &s](bool on) {
        Keys::Options::AutoAdd.set(s, on);
        // Besides the stored key, the shell's live AutoAddOn flag is set so the change applies at
        // once.
        m_c.core.shell().AutoAddOn = on;
        emit m_c.effects.autoAddChanged(on);
    });
    connect(m_adult, &QCheckBox::clicked, this, [&s](bool on) { Keys::Options::AdultLogin.set(s, on); });
    connect(m_clockSet, &QCheckBox::clicked, this, [&s](bool on) { Keys::Options::ClockSet.set(s, on); });
    connect(m_updateCheck, &QCheckBox::clicked, this, [&s](bool on) { Keys::Options::ChkUpdates.set(s, on); });
    connect(m_defaultColours, &QPushButton::clicked, this, &OptionsTab::SetDefColor_Click);
}

void OptionsTab::load()
{
    const IniFile &s = m_c.core.settings();
    namespace O = Keys::Options;
    // value_or(false): a missing or unreadable key shows the box unchecked.
    m_sound->setChecked(O::Sound.read(s).value_or(false));
    m_altBrowser->setChecked(O::AltBrowser.read(s).value_or(false));
    // The stored alternate browser path shows as the checkbox's tooltip.
    m_altBrowser->setToolTip(O::AltBrowserPath.get(s));
    m_clockSet->setChecked(O::ClockSet.read(s).value_or(false));
    // A missing or out-of-range source leaves both radios as they were.
    if (const auto source = O::TimeSync.read(s); source && *source >= 0 && *source <= 1)
        m_timeSync[*source]->setChecked(true);
    m_taskbar->setChecked(O::Taskbar.read(s).value_or(false));
    m_warnPending->setChecked(O::BidsPendWarningInSetup.read(s).value_or(false));
    m_updateCheck->setChecked(O::ChkUpdates.read(s).value_or(false));
    m_adult->setChecked(O::AdultLogin.read(s).value_or(false));
    m_autoAdd->setChecked(O::AutoAdd.read(s).value_or(false));
    // Grid colours are reloaded from the settings before the swatches show them.
    m_c.core.grid().colors.load(&s);
    showSwatches();
}

quint32 OptionsTab::swatchColour(int i) const
{
    const GridColors &c = m_c.core.grid().colors;
    // Same index order as swatchKey, so swatch i shows the colour key i stores.
    const quint32 values[Swatches] = {c.ColorBid, c.ColorIntel, c.ColorVal, c.ColorHiBid, c.ColorOutBid, c.ColorGrid};
    return values[i];
}

void OptionsTab::showSwatches()
{
    for (int i = 0; i < Swatches; ++i) {
        // name() gives the #rrggbb form for the style sheet. The tooltip shows the stored number
        // itself.
        m_swatches[i]->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black")
                                         .arg(toQColor(swatchColour(i)).name()));
        m_swatches[i]->setToolTip(QString::number(swatchColour(i)));
    }
}

void OptionsTab::ColorSample_Click(int i)
{
    // nullopt when the user cancels the colour dialog, and then nothing changes.
    const std::optional<QColor> chosen = m_c.prompts.chooseColour(window(), toQColor(swatchColour(i)));
    if (!chosen)
        return;
    const std::optional<Colour> colour =
        SetupRules::colour(chosen->red(), chosen->green(), chosen->blue(), chosen->isValid());
    if (!colour) {
        m_c.prompts.message(window(), QStringLiteral("Not a valid colour: nothing was changed."));
        return;
    }
    // Store first, reload the grid's colours, then repaint and signal, so listeners of
    // gridColoursChanged read the new colour.
    swatchKey(i).set(m_c.core.settings(), *colour);
    m_c.core.grid().colors.load(&m_c.core.settings());
    showSwatches();
    emit m_c.effects.gridColoursChanged();
}

void OptionsTab::SetDefColor_Click()
{
    IniFile &s = m_c.core.settings();
    // All six keys go back to their defaults, followed by a single reload and signal.
    for (int i = 0; i < Swatches; ++i)
        swatchKey(i).set(s, swatchKey(i).defaultValue());
    m_c.core.grid().colors.load(&s);
    showSwatches();
    emit m_c.effects.gridColoursChanged();
}

void OptionsTab::btnFindBro_Click()
{
    // The dialog starts at the stored path. An empty answer means cancel.
    const QString program = m_c.prompts.chooseProgram(window(), Keys::Options::AltBrowserPath.get(m_c.core.settings()));
    if (program.isEmpty())
        return;
    // The chosen program is started as a check. It is stored only when it starts, and the
    // Alternate Browser checkbox itself is left as it was.
    if (!m_c.prompts.startProgram(program)) {
        m_c.prompts.message(window(), QStringLiteral("Can't Open Alternate Browser!"));
        return;
    }
    Keys::Options::AltBrowserPath.set(m_c.core.settings(), program);
    m_altBrowser->setToolTip(program);
}

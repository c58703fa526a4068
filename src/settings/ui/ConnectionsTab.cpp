/*
 * Builds the Connections tab: a connection-type group, four auto-dial timing boxes, a list of
 * dial-up entries and two buttons whose meaning depends on the type, plus a test panel stacked
 * over the content. arrange() is the one place that enables, relabels and shows controls for a
 * type. Both load() and a user click go through arrange, but only a click stores the type and
 * tells the main window whether dial commands apply. Timing boxes are range-checked when editing
 * ends and store the shortened text. The buttons branch on the checked type: tests run in
 * ConnectionTest and write into the panel, while playback and recording hide the windows until
 * they end.
 */
#include "settings/ui/ConnectionsTab.h"

#include "common/AppState.h"
#include "common/IniFile.h"
#include "common/SettingKeys.h"
#include "dialup/X11Macro.h"
#include "engine/AutoDial.h"
#include "itemlist/GridHost.h"
#include "net/PasswordStore.h"
#include "settings/ConnectionTest.h"
#include "settings/DialUpChoice.h"
#include "settings/SetupRules.h"
#include "settings/ui/DefaultDialDialog.h"
#include "settings/ui/SetupPrompts.h"
#include "shell/AppCore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString quote = QStringLiteral("\"");

// Box indices 0-2 map to their own ranges; index 3, and any other value, maps to the re-dial
// attempts range.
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
    // The program opens pages in its own window or the desktop's web browser, never in another
    // system's browser.
    return QStringLiteral("Using Web Browser Default Settings\r\nSee your web browser's connection settings for "
                          "current settings");
}

ConnectionsTab::ConnectionsTab(const SetupContext &context, QWidget *parent)
    : QWidget(parent)
    , m_c(context)
    , m_play(new QPushButton(QStringLiteral("Test"), this))
    , m_record(new QPushButton(QStringLiteral("Default"), this))
    , m_info(new QLabel(QStringLiteral("Dial-up Connections"), this))
    , m_dun(new QComboBox(this))
{
    // Indices 0-3 are the stored AutoDialType values and the cases that arrange() and Play_Click
    // switch on.
    const QString types[4] = {QStringLiteral("Use Web Browser Default Connection"),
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
        // The hangup box (b == 1) has no length limit; the other three take two characters.
        if (b != 1)
            m_boxes[b]->setMaxLength(2);
        // Row b holds label 2b, box b and label 2b+1. arrange() relies on this pairing: labels 0-3
        // belong to boxes 0-1 and labels 4-7 to boxes 2-3.
        grid->addWidget(m_labels[2 * b], b, 0);
        grid->addWidget(m_boxes[b], b, 1);
        grid->addWidget(m_labels[2 * b + 1], b, 2);
        connect(m_boxes[b], &QLineEdit::editingFinished, this, [this, b] { timingLostFocus(b); });
    }
    m_info->setWordWrap(true);
    // Both buttons stay disabled until arrange() runs, from load() with a valid stored type or
    // from a type click.
    m_play->setEnabled(false);
    m_record->setEnabled(false);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(typeBox);
    layout->addWidget(dialBox);
    layout->addWidget(m_info);
    layout->addWidget(m_dun);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_play);
    buttons->addWidget(m_record);
    layout->addLayout(buttons);
    layout->addStretch();

    // activated fires only on a user's choice, so filling the list in fillEntries stores nothing.
    connect(m_dun, &QComboBox::activated, this, [this](int index) {
        DialUpChoice::store(m_c.core.state(), m_c.core.autoDial().backend(), index, m_dun->itemText(index), true);
    });

    // The connection test's panel, covering the tab while it is shown.
    m_testFrame = new QWidget(this);
    auto *testLayout = new QVBoxLayout(m_testFrame);
    testLayout->addWidget(new QLabel(QStringLiteral("Connection Test Mode"), m_testFrame));
    m_results = new QPlainTextEdit(m_testFrame);
    m_results->setReadOnly(true);
    testLayout->addWidget(m_results);
    m_exitTest = new QPushButton(QStringLiteral("Exit Test Mode"), m_testFrame);
    testLayout->addWidget(m_exitTest);
    // Page 0 is the normal content and page 1 the test panel; showTestFrame switches between them.
    m_pages = new QStackedLayout(this);
    m_pages->addWidget(content);
    m_pages->addWidget(m_testFrame);

    m_test = new ConnectionTest(m_c.core.state(), m_c.core.autoDial(), this);
    // The box breaks lines at line feeds alone.
    const auto shown = [](QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); };
    connect(m_test, &ConnectionTest::write, m_results, [this, shown](const QString &text) { m_results->setPlainText(shown(text)); });
    // The cursor is moved to the end on both sides of the insert, so output is always appended
    // even if the user clicked inside the text.
    connect(m_test, &ConnectionTest::add, m_results, [this, shown](const QString &text) {
        m_results->moveCursor(QTextCursor::End);
        m_results->insertPlainText(shown(text));
        m_results->moveCursor(QTextCursor::End);
    });
    connect(m_exitTest, &QPushButton::clicked, this, [this] {
        m_test->exitTestMode();
        showTestFrame(false);
    });
    connect(m_play, &QPushButton::clicked, this, &ConnectionsTab::Play_Click);
    connect(m_record, &QPushButton::clicked, this, &ConnectionsTab::RecordCmd_Click);
}

int ConnectionsTab::checkedType() const
{
    // Types 0, 1 and 3 are checked explicitly. Anything else, including no button checked, counts
    // as type 2, for which Play_Click does nothing.
    for (const int type : {0, 1, 3})
        if (m_types[type]->isChecked())
            return type;
    return 2;
}

void ConnectionsTab::showTestFrame(bool on)
{
    m_pages->setCurrentIndex(on ? 1 : 0);
}

// Returns whether a test was running when called.
bool ConnectionsTab::endTest()
{
    // The panel goes in any case: it stays up after a test only until one of these buttons.
    showTestFrame(false);
    if (!m_test->TestMode())
        return false;
    // The cancellation task is started and left to finish on its own, so the caller gets true at
    // once.
    QCoro::connect(m_test->cancel(), this, [] {});
    return true;
}

void ConnectionsTab::hideWindows(bool hide)
{
    window()->setVisible(!hide);
    if (GridHost *main = m_c.core.window())
        main->setMainWindowVisible(!hide);
}

QCoro::Task<> ConnectionsTab::Play_Click()
{
    switch (checkedType()) {
    case 0:
        showTestFrame(true);
        co_await m_test->testDefaultConnection();
        co_return;
    case 1:
        showTestFrame(true);
        co_await m_test->testDialUp();
        co_return;
    case 3: {
        AutoDial &dial = m_c.core.autoDial();
        // With no recorded macro events, playback is skipped and the windows stay shown.
        if (dial.ConnectMacroEvents() == 0)
            co_return;
        // The tab may be destroyed while playback runs; the QPointer keeps the windows from being
        // restored through a dead object.
        QPointer<ConnectionsTab> self(this);
        hideWindows(true);
        co_await dial.playMacroHidden();
        if (self)
            hideWindows(false);
        co_return;
    }
    default:
        co_return;
    }
}

void ConnectionsTab::RecordCmd_Click()
{
    // arrange() labels this button "Record" only for type 3; for type 1 it opens the default
    // credentials dialog instead.
    if (m_record->text() != QLatin1String("Record")) {
        // The default credentials, modeless, in the Setup dialog's place until they are closed.
        if (!m_defaultDial) {
            // The dialog has no parent and deletes itself on close. The finished handler clears
            // the pointer so the next click builds a new one, and the destroyed link deletes it if
            // the tab goes first.
            m_defaultDial = new DefaultDialDialog(m_c.core.state(), m_c.prompts, nullptr);
            m_defaultDial->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_defaultDial, &QDialog::finished, this, [this] {
                m_defaultDial = nullptr;
                window()->show();
            });
            connect(this, &QObject::destroyed, m_defaultDial, &QObject::deleteLater);
        }
        window()->hide();
        m_defaultDial->show();
        return;
    }
    // A second click while recording is ignored, so only one recorder exists at a time.
    if (m_recorder)
        return;
    AppState &state = m_c.core.state();
    m_recorder = new X11MacroRecorder(m_c.core.paths().data(ConnectMacro::fileName()),
                                      PasswordStore(state).purposeKey(ConnectMacro::KeyContext), this);
    // Both endings, finished and unsupported, share this cleanup, which drops the recorder and
    // shows the windows again.
    const auto done = [this] {
        m_recorder->deleteLater();
        m_recorder = nullptr;
        hideWindows(false);
    };
    connect(m_recorder, &X11MacroRecorder::finished, this, done);
    connect(m_recorder, &X11MacroRecorder::unsupported, this, [this, done](const QString &why) {
        done();
        m_c.prompts.message(window(), why);
    });
    // The windows stay hidden for the whole recording until done() shows them again.
    hideWindows(true);
    m_recorder->StartMacroRecording();
}

void ConnectionsTab::load()
{
    const IniFile &s = m_c.core.settings();
    for (int b = 0; b < 4; ++b)
        m_boxes[b]->setText(rangeOf(b).key.text(s));
    // fillEntries is a coroutine that load() does not wait for, so the type below is arranged
    // while the entries are still being gathered.
    fillEntries();
    // arrange() is called here without storing the type. A missing or invalid type leaves the
    // controls as constructed, with both buttons disabled.
    if (const auto type = Keys::Options::AutoDialType.read(s); type && *type >= 0 && *type <= 3) {
        m_types[*type]->setChecked(true);
        arrange(int(*type));
    }
}

QCoro::Task<> ConnectionsTab::fillEntries()
{
    const QPointer<ConnectionsTab> self(this);
    // The list is cleared at once while entries are gathered, and again after the wait, so when
    // two fills overlap the later list replaces the earlier one instead of adding to it.
    m_dun->clear();
    const QStringList shown = co_await DialUpChoice::shownEntries(m_c.core.autoDial().backend());
    if (!self)
        co_return;
    m_dun->clear();
    m_dun->addItems(shown);
    const qint64 stored = Keys::DUN::Conidx.get(m_c.core.settings());
    // A stored index outside the list shows the first entry; for example, Conidx 5 with three
    // entries selects entry 0.
    m_dun->setCurrentIndex(stored >= 0 && stored < m_dun->count() ? int(stored) : 0);
}

void ConnectionsTab::ADType_Click(int index)
{
    arrange(index);
    Keys::Options::AutoDialType.set(m_c.core.settings(), index);
    // Dial commands apply to every type except 2.
    emit m_c.effects.dialCommandsEnabled(index != 2);
}

void ConnectionsTab::arrange(int type)
{
    // Times are on for types 0, 1 and 3, but the wait and try boxes only for type 1. So type 3
    // enables the dial and hangup boxes but not the redial pair.
    const bool timesOn = type != 2;
    m_play->setEnabled(type != 2);
    m_record->setEnabled(type == 1 || type == 3);
    const bool redialOn = type == 1;
    for (int i = 0; i < 4; ++i)
        m_labels[i]->setEnabled(timesOn);
    m_boxes[0]->setEnabled(timesOn);
    m_boxes[1]->setEnabled(timesOn);
    for (int i = 4; i < 8; ++i)
        m_labels[i]->setEnabled(redialOn);
    m_boxes[2]->setEnabled(redialOn);
    m_boxes[3]->setEnabled(redialOn);
    // For type 2 the button texts are left as they were, since both buttons are disabled.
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
        // A refused box is emptied, so nothing is stored. Focus returns to it after the message
        // box closes.
        edit->clear();
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        m_checking = false;
        return;
    }
    // The shortened text is stored, so " 07" is saved as "7".
    range.key.setText(m_c.core.settings(), checked.text);
    m_checking = false;
}

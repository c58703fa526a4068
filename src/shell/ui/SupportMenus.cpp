// The Help menu's support entries (system information, problem report, uninstall, About with its
// service prompt) and the hidden Debug menu.
#include "shell/ui/MainMenus.h"

#include "common/AppState.h"
#include "common/CrLf.h"
#include "common/FileWrite.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "common/SettingKeys.h"
#include "common/Version.h"
#include "common/Win1252.h"
#include "core/DebugEndTimes.h"
#include "core/ItemList.h"
#include "engine/AutoDial.h"
#include "engine/BidValidation.h"
#include "itemlist/GridHost.h"
#include "itemlist/ItemGridData.h"
#include "shell/AppCore.h"
#include "shell/ui/MenuHost.h"
#include "shell/DebugMode.h"
#include "shell/DocumentOpener.h"
#include "shell/Sounds.h"
#include "shell/SupportReports.h"
#include "shell/Uninstall.h"
#include "shell/ui/AboutBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {
// The debug menu's switches: caption, control name and setting.
struct DebugSwitch
{
    // The caption shown in the Debug menu; debugEntry finds the action again by comparing this
    // text, so the two must match exactly.
    const char *caption;
    const char *control;
    // Points at one of the Keys::Debug settings; the address itself is compared to single out the
    // validation switch.
    const Setting<bool> *key;
};
// Order matters here: buildDebug adds the first five entries before "Set Items Ending Dates", and
// the sixth after "Suspend Debug Mode".
const DebugSwitch debugSwitches[] = {
    {"Http Logging", "MnuDBHttpEnabled", &Keys::Debug::HTTP},
    {"Validate Logging", "MnuDBValidatePage", &Keys::Debug::ValidateItemPage},
    {"Add Item Logging", "MnuDBAddItemPage", &Keys::Debug::AddItemPage},
    {"Update Item Logging", "MnuDBUpdateItemPage", &Keys::Debug::UpdateItemPage},
    {"Incremental File Naming", "MnuDBIncrementalFN", &Keys::Debug::IFN},
    {"Set Non-Session Mode", "MnuDBNonSession", &Keys::Debug::NonSession},
};
// The browser the program's own windows show pages in.
QString webEngineVersion()
{
    // Both versions are read from the WebEngine library at run time and joined into one line for
    // the reports.
    return QStringLiteral("Qt WebEngine %1 (Chromium %2)")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()));
}
} // namespace

void MainMenus::buildDebug()
{
    // The menu is added to the frame's menu bar but hidden at the end of this method;
    // showDebugMenu makes it visible again after a service code.
    m_debug = m_window.frame().menuBar()->addMenu(QStringLiteral("&Debug"));
    m_debug->menuAction()->setObjectName(QStringLiteral("MnuDB"));
    AppState &state = m_core.state();
    connect(addEntry(m_debug, QStringLiteral("View Logs"), "MnuDBViewLogs"), &QAction::triggered, this, [this] {
        // The dialog opens in the current debug folder; a cancelled dialog gives an empty name,
        // and then nothing is opened.
        const QString file = QFileDialog::getOpenFileName(&m_window.frame(), QString(), DebugMode::folder(m_core.state()),
                                                          QStringLiteral("All Files (*)"));
        if (!file.isEmpty())
            openDocument(QUrl::fromLocalFile(file));
    });
    connect(addEntry(m_debug, QStringLiteral("View Cookies"), "MnuDBViewCookies"), &QAction::triggered, this,
            [this, &state] { openDocument(QUrl::fromLocalFile(DebugMode::cookieJarFile(state))); });
    // Each switch becomes a checkable action whose toggles are written straight into the settings,
    // so the check mark and the setting stay in step.
    const auto addSwitch = [this, &state](const DebugSwitch &sw) {
        QAction *a = addEntry(m_debug, QString::fromLatin1(sw.caption), sw.control);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [&state, key = sw.key](bool on) { key->set(state.settings, on); });
        // The validation's dumps follow the entry itself; its setting is only a record.
        if (sw.key == &Keys::Debug::ValidateItemPage)
            connect(a, &QAction::toggled, this, [this](bool on) { m_core.validation().setValidatePageDumps(on); });
    };
    for (int i = 0; i < 5; ++i)
        addSwitch(debugSwitches[i]);
    connect(addEntry(m_debug, QStringLiteral("Set Items Ending Dates"), "MnuDBSetEndingDate"), &QAction::triggered,
            this, &MainMenus::MnuDBSetEndingDate_Click);
    m_debug->addSeparator();
    connect(addEntry(m_debug, QStringLiteral("Clear Logs"), "MnuDBClearLogs"), &QAction::triggered, this,
            &MainMenus::MnuDBClearLogs_Click);
    connect(addEntry(m_debug, QStringLiteral("Clear Cookies"), "MnuDBClearCookies"), &QAction::triggered, this,
            [&state] { DebugMode::clearCookies(state); });
    // Kept as a member so that showDebugMenu can reset it and MnuDBSuspend_Click can set its check
    // mark by hand.
    m_suspend = addEntry(m_debug, QStringLiteral("Suspend Debug Mode"), "MnuDBSuspend");
    m_suspend->setCheckable(true);
    connect(m_suspend, &QAction::triggered, this, &MainMenus::MnuDBSuspend_Click);
    addSwitch(debugSwitches[5]);
    connect(addEntry(m_debug, QStringLiteral("Exit Debug Mode"), "MnuDBExit"), &QAction::triggered, this,
            &MainMenus::MnuDBExit_Click);
    m_debug->menuAction()->setVisible(false);
}
QAction *MainMenus::debugEntry(const QString &caption) const
{
    for (QAction *a : m_debug->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}
// ---- Support ----

QCoro::Task<bool> MainMenus::connectedNow() const
{
    // When no connected hook is set, the machine is taken as online; otherwise the hook's awaited
    // answer decides.
    const auto &connected = m_window.hooks().connected;
    if (!connected)
        co_return true;
    co_return co_await connected();
}

// The figures, the dial-up entries and the connection are gathered with the main loop running: the
// connection manager may take its time to answer, or never answer at all.
QCoro::Task<QString> MainMenus::problemReport(bool signInTest)
{
    // Any co_await below may outlive this object, so each resumption checks the QPointer first and
    // returns an empty report if the object is gone.
    const QPointer<MainMenus> self(this);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    SupportReports::Facts facts = co_await SupportReports::measure(screenSize, m_core.autoDial().backend());
    facts.browserVersion = webEngineVersion();
    if (!self)
        co_return QString();
    static const QString types[4] = {QStringLiteral("Internet Explorer"), QStringLiteral("Dial-Up"),
                                     QStringLiteral("DSL or Cable"), QStringLiteral("Macro")};
    // The connection's own name where the desktop knows one, else the kind of connection chosen.
    QString name;
    // The desktop's connection status is asked only when the hook reports online; its answer then
    // replaces online and may fill name.
    bool online = co_await connectedNow();
    if (self && online)
        online = co_await m_core.connectionStatus(&name);
    if (!self)
        co_return QString();
    const int type = int(AutoDial::type(m_core.settings()));
    // For example, a stored type of 1 names the connection "Dial-Up", while a type outside 0 to 3
    // leaves the name empty.
    if (name.isEmpty())
        name = type >= 0 && type < 4 ? types[type] : QString();
    co_return SupportReports::ProblemReport(m_core.state(), facts, m_contact.ContactEmail(), signInTest, online, name);
}

QCoro::Task<QString> MainMenus::signInTestReport()
{
    return problemReport(true);
}

QCoro::Task<> MainMenus::MnuSubSystemInfo_Click()
{
    const QPointer<MainMenus> self(this);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize();
    m_window.port().setStatus(LogCloseStatus);
    SupportReports::Facts facts = co_await SupportReports::measure(screenSize, m_core.autoDial().backend());
    facts.browserVersion = webEngineVersion();
    if (self)
        showLogBox(SupportReports::SystemInfo(m_core.state(), facts));
}

QCoro::Task<> MainMenus::MnuTitleReportProblem_Click()
{
    const QPointer<MainMenus> self(this);
    m_window.port().setStatus(QStringLiteral("Retrieving System Information.... "));
    m_window.frame().repaint();
    const bool noAddress = (co_await m_contact.fetch()).isEmpty();
    if (!self)
        co_return;
    if (noAddress)
        QMessageBox::information(&m_window.frame(), Product::Name, QStringLiteral("Can't Retrieve Destination Email Address!"));
    const QString report = co_await problemReport(m_core.state().SignInTest);
    if (!self)
        co_return;
    // In sign-in test mode the report goes only to the clipboard: no file is written and the
    // status line is left as it was.
    if (m_core.state().SignInTest) {
        QGuiApplication::clipboard()->setText(report);
        co_return;
    }
    const QString path = m_core.paths().data(QStringLiteral("Report.txt"));
    // Opened only when the desktop's opener says so: a started opener may still find nothing to open
    // the file with, and then the report goes to the clipboard.
    bool opened = writeWholeFile(path, Win1252::fromUnicode(report + CrLf));
    // The report is written as Windows-1252 with a closing CrLf; the opener is tried only if that
    // write succeeded, so a failed write falls through to the clipboard path.
    if (opened)
        opened = co_await DocumentOpener::open(path);
    if (!self)
        co_return;
    m_window.port().setStatus(opened ? ReportOpenedStatus : ReportCopiedStatus);
    if (!opened) {
        QGuiApplication::clipboard()->setText(report);
        QMessageBox::information(
            &m_window.frame(), QStringLiteral("Quillon - Report a Problem"),
            QStringLiteral("Your System Information has been gathered and copied to your Clipboard. Please "
                           "paste this information into the message area of your email program. "
                           "Submit this and any additional information that describes the problem to the email "
                           "address provided.")
                + CrLf + CrLf);
    }
}

void MainMenus::MnuTitleUninstall_Click()
{
    QMessageBox box(QMessageBox::Question, Uninstall::Title, Uninstall::question(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &m_window.frame());
    // Cancel is the default button, and any answer other than Yes or No, including closing the
    // box, leaves everything untouched.
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    // The note comes first: while a box is open the program's timers run on and may save the list
    // again, so the traces go right before the end.
    QMessageBox::information(&m_window.frame(), Uninstall::Title, Uninstall::packageNote());
    m_core.items().flushSaves();
    // The Yes answer reaches removeTraces as true and the No answer as false; both remove the
    // traces.
    Uninstall::removeTraces(m_core.state(), m_autoRunFile, answer == QMessageBox::Yes);
    if (m_window.hooks().removeBrowserRegistrations)
        m_window.hooks().removeBrowserRegistrations();
    // Set before MnuExit_Click, so the close that it starts already finds the flag on the shell
    // state.
    m_core.shell().SkipExitCheck = true;
    m_window.MnuExit_Click();
}

void MainMenus::MnuSubAbout_Click()
{
    ShellState &shell = m_core.shell();
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    // KeyShift 3 is a mark left by other code; failing that, the modifiers held right now are
    // queried, and both Ctrl and Shift must be down.
    const bool ctrlShift = shell.KeyShift == 3 || (held & Qt::ControlModifier && held & Qt::ShiftModifier);
    if (ctrlShift) {
        // The mark is cleared at once, so it counts for this one click only.
        shell.KeyShift = 0;
        const QString answer = m_window.port().inputBox(QString(), QStringLiteral(":)"), QString());
        // The answer is mapped to a service code; None falls out of the switch into the ordinary
        // About box, so a wrong answer still shows it.
        switch (DebugMode::serviceCode(m_core.settings(), answer)) {
        case DebugMode::ServiceCode::Debug:
            DebugMode::enter(m_core.state());
            showDebugMenu(true);
            return;
        case DebugMode::ServiceCode::DirectUpdate:
        case DebugMode::ServiceCode::InformationUpdate:
            if (m_window.hooks().serviceUpdate)
                m_window.hooks().serviceUpdate(DebugMode::serviceCode(m_core.settings(), answer)
                                               == DebugMode::ServiceCode::DirectUpdate);
            return;
        case DebugMode::ServiceCode::None:
            break;
        }
    }
    AboutBox about(m_core.paths(), Keys::Options::Installed.getOr(m_core.settings(), QStringLiteral("01/01/00")),
                   &m_window.frame());
    // The signal carries a pointer to a stack object, so receivers can adjust the box only while
    // this method is running.
    emit aboutShown(&about);
    about.exec();
}
// ---- Debug ----

void MainMenus::showDebugMenu(bool on)
{
    if (on) {
        // The switches show their settings; the validation switch always starts off.
        const IniFile &s = m_core.settings();
        for (const DebugSwitch &sw : debugSwitches) {
            QAction *a = debugEntry(QString::fromLatin1(sw.caption));
            // Signals are blocked while the checks are restored, so toggled neither writes the
            // values back to the settings nor switches the validation dumps.
            const QSignalBlocker quiet(a);
            a->setChecked(sw.key != &Keys::Debug::ValidateItemPage && sw.key->get(s));
        }
        m_suspend->setChecked(false);
    }
    m_debug->menuAction()->setVisible(on);
}

void MainMenus::MnuDBSetEndingDate_Click()
{
    ItemGridData &grid = m_core.grid();
    bool ok = false;
    // The count defaults to the grid's row count; an empty or non-numeric answer, or a count below
    // 1, ends the command with nothing changed.
    const int count = m_window.port().inputBox(QStringLiteral("Enter Item Count"), Product::Name,
                                        QString::number(grid.GridRowCount())).toInt(&ok);
    if (!ok || count < 1)
        return;
    // The lead time defaults to 70 and the interval to 10; an answer that does not parse stops the
    // command.
    const int lead = m_window.port().inputBox(QStringLiteral("Enter Lead Time"), Product::Name, QStringLiteral("70")).toInt(&ok);
    if (!ok)
        return;
    const int step =
        m_window.port().inputBox(QStringLiteral("Enter Item Intervals"), Product::Name, QStringLiteral("10")).toInt(&ok);
    if (!ok)
        return;
    // The end times are written into the items through the grid's row map using the short date
    // format, and reloadGrid then shows them.
    Set_Debug_End_Times(m_core.items(), grid.GridRowMap(), m_core.clock(), m_core.state().ShortDateFmt, count, lead,
                        step);
    m_window.reloadGrid();
}

void MainMenus::MnuDBClearLogs_Click()
{
    DebugMode::clearLogs(m_core.state());
    m_core.sounds().SoundEffects(QStringLiteral("AddItem"), 1);
}

void MainMenus::MnuDBSuspend_Click()
{
    // Checked means suspended.
    const bool suspend = m_core.state().DebugMode;
    // DebugMode is read before it flips: when it is on, the entry becomes checked and DebugMode
    // becomes false; when it is off, the entry is unchecked and DebugMode returns to true. Setting
    // the check by hand overrides the toggle Qt has already applied.
    m_suspend->setChecked(suspend);
    m_core.state().DebugMode = !suspend;
}

void MainMenus::MnuDBExit_Click()
{
    DebugMode::exit(m_core.state());
    // Only the menu is hidden; the switches keep their settings, and they are restored from them
    // the next time showDebugMenu(true) runs.
    m_debug->menuAction()->setVisible(false);
}

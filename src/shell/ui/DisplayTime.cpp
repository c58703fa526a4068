// The main window's one-second tick: start-up duties, the clock, the count-down and the timed steps
// of the other parts.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/IniFile.h"
#include "common/OpLog.h"
#include "common/SettingKeys.h"
#include "common/SystemInfo.h"
#include "engine/ClockSync.h"
#include "engine/MailQueues.h"
#include "engine/Scheduler.h"
#include "engine/TimeZoneWatch.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"
#include "shell/ClockFormat.h"
#include "shell/MainLoad.h"
#include "shell/ui/StatusLine.h"
#include "shell/ui/Tray.h"

#include <QDesktopServices>
#include <QFile>
#include <QPointer>
#include <QUrl>

void MainWindow::DisplayTime_Timer()
{
    // A step that waits keeps the event loop running; the tick never starts again inside itself.
    if (m_inTick)
        return;
    m_inTick = true;
    struct Guard
    {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_inTick};

    AppCore &c = m_core;
    AppState &state = c.state();
    ShellState &shell = c.shell();

    if (shell.FirstRun) {
        shell.FirstRun = false;
        m_displayTime.stop();
        c.scheduler().stop();
        hide();
        if (m_hooks.firstRunWizard)
            m_hooks.firstRunWizard();
        // A run ended while the wizard was open (a signal's end closes it) stays ended: nothing shows or
        // starts again.
        if (m_unloaded)
            return;
        // As the load would have shown it: the window was not shown before the wizard.
        applyWindowState();
        // However the wizard was closed, the run goes on.
        m_displayTime.start();
        c.scheduler().start();
        return;
    }

    if (shell.StartupPending) {
        // The duties run on their own from here (the clock setting waits for its source); an update
        // that starts ends the run, so the rest of the tick is not done.
        startupDuties();
        if (m_updateStarting)
            return;
    }

    // While the end waits for the work taken, nothing new starts: no shutdown, no re-timing refresh.
    if (!m_waitingForTakenWork) {
        if (c.queues().takeShutdownDue() && m_hooks.shutdownCountdown)
            m_hooks.shutdownCountdown();

        if (++shell.TZCheckTicks >= 3600) {
            shell.TZCheckTicks = 0;
            c.timeZoneWatch().Check_TZI();
        }
    }

    tickGrid();

    const QString clock = ClockFormat::clockText(c.clock().now(), shell.ClockFormat);
    if (m_statusLine->TimeIs()->text() != clock)
        m_statusLine->TimeIs()->setText(clock);

    if (const auto label = c.autoUpdate().tick())
        m_statusLine->TimeToUpdateLab()->setText(*label);

    if (m_hooks.clipboardIntake)
        m_hooks.clipboardIntake();

    if (state.BalloonSecs > 0 && --state.BalloonSecs == 0)
        m_tray->Tray_Show_Balloon(QString(), QString(), 1, Tray::BalloonFlag);

    if (m_hooks.alarms)
        m_hooks.alarms();

    refreshTrayTip();
}

QCoro::Task<> MainWindow::startupDuties()
{
    AppCore &c = m_core;
    ShellState &shell = c.shell();
    shell.StartupPending = false;
    c.state().log(MainLoad::startLine(Get_OS_Version(), c.state().TimeZoneName));
    const QPointer<MainWindow> self(this);
    co_await c.timeZoneWatch().Check_TZI();
    if (!self)
        co_return;
    bool online = true;
    if (m_hooks.connected) {
        online = co_await m_hooks.connected();
        if (!self)
            co_return;
    }
    if (online) {
        if (Keys::Options::ClockSet.get(c.settings()))
            co_await c.clockSync().SetSysClock();
        if (!self)
            co_return;
        // An update that starts now ends the run: the remaining duties are not done.
        if (m_hooks.versionCheck) {
            const bool updating = co_await m_hooks.versionCheck();
            if (!self)
                co_return;
            if (updating) {
                m_updateStarting = true;
                co_return;
            }
        }
    }
    showUpdateNotes();
    if (shell.CmdLine.contains(QLatin1String("/MINIMIZED"), Qt::CaseInsensitive)) {
        hideToTray();
        shell.CmdLine.clear();
    }
}

void MainWindow::showUpdateNotes()
{
    IniFile &s = m_profile.settings;
    const auto status = Keys::Options::UpdateStatus.read(s);
    if (!status || *status != 1)
        return;
    Keys::Options::UpdateStatus.set(s, 0);
    const QString notes = m_profile.paths.data(QStringLiteral("UpdateSynop.txt"));
    QFile f(notes);
    if (f.open(QIODevice::ReadOnly)) {
        f.close();
        QDesktopServices::openUrl(QUrl::fromLocalFile(notes));
    }
}

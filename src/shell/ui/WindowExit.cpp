// The end of the run: the question about pending snipes, the work taken let finish, the item list's
// last save, then the window's place, the log and the scheduler.
#include "shell/ui/MainWindow.h"

#include "common/IniFile.h"
#include "common/OpLog.h"
#include "core/ItemList.h"
#include "shell/AppCore.h"
#include "shell/ClipboardIntake.h"
#include "shell/EndSignals.h"
#include "shell/ExitCheck.h"
#include "shell/TakenWork.h"
#include "shell/ui/EndInputGate.h"
#include "shell/ui/MessageBox.h"
#include "shell/ui/Tray.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>

bool MainWindow::Form_QueryUnload()
{
    if (!ExitCheck::shouldAsk(m_profile.state, m_profile.shell, m_list.items))
        return true;
    QMessageBox box(QMessageBox::Warning, ExitCheck::Title, ExitCheck::Text, QMessageBox::Yes | QMessageBox::No,
                    isVisible() ? this : nullptr);
    box.setDefaultButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::keepUnsavedChanges(bool mayAsk)
{
    while (!m_unloaded && !m_list.items.saveBeforeEnd()) {
        const QString cause = m_list.items.saveError();
        if (mayAsk) {
            QMessageBox box(QMessageBox::Warning, ExitCheck::Title, ExitCheck::UnsavedText.arg(cause),
                            QMessageBox::Retry | QMessageBox::Ignore, isVisible() ? this : nullptr);
            box.button(QMessageBox::Retry)->setText(ExitCheck::RetryButton);
            box.button(QMessageBox::Ignore)->setText(ExitCheck::ExitAnywayButton);
            box.setDefaultButton(QMessageBox::Retry);
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            const int answer = box.exec();
            // A signal may have ended the run while the box was open: that exit has had its say.
            if (m_unloaded)
                return;
            if (answer == QMessageBox::Retry)
                continue;
        }
        m_core.opLog().Write_OpLog(ExitCheck::UnsavedLog + cause);
        m_exitStatus = ExitCheck::UnsavedExitStatus;
        return;
    }
}

namespace {
// The timed boxes go with the run's end, unanswered: none stays on screen, counts on, or holds the
// application's end up (a box that asks refuses to be closed).
void endTimedBoxes()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (auto *box = qobject_cast<TimedMessageBox *>(w))
            box->end();
}
} // namespace

bool MainWindow::waitsForTakenWork(bool mayAsk)
{
    // The deadline is not started here: a user's exit may still ask about an unsaved list, and the user
    // takes the time the answer needs. The wait below is bounded all the same (what a signal's deadline
    // leaves of itself, or the whole of it).
    TakenWork &work = m_core.takenWork();
    work.begin();
    endTimedBoxes();
    // Nor do the windows: what the user asks of them from here is refused, with a line that says why.
    if (!findChild<EndInputGate *>(QString(), Qt::FindDirectChildrenOnly))
        new EndInputGate(m_profile.state, this);
    if (!work.underWay()) {
        // Nothing to wait for; what is only queued (mails no run sends any more) is named all the same.
        if (!work.logDropped())
            m_exitStatus = ExitCheck::DroppedWorkExitStatus;
        return false;
    }
    m_waitingForTakenWork = true;
    m_endMayAsk = mayAsk;
    QCoro::connect(endOnceTakenWorkEnds(), this, [] {});
    return true;
}

QCoro::Task<> MainWindow::endOnceTakenWorkEnds()
{
    const QPointer<MainWindow> self(this);
    // What is left of the deadline then is the end's own.
    const std::chrono::milliseconds within = EndSignals::exitTimeLeft() - TakenWork::LeftForTheEnd;
    const bool whole = co_await m_core.takenWork().finish(within);
    if (!self || m_unloaded)
        co_return;
    unloadAfterTakenWork(whole, m_endMayAsk);
}

void MainWindow::unloadAfterTakenWork(bool whole, bool mayAsk)
{
    m_waitingForTakenWork = false;
    if (!whole)
        m_exitStatus = ExitCheck::DroppedWorkExitStatus;
    keepUnsavedChanges(mayAsk);
    Form_Unload();
    close();
}

void MainWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // From here the run ends whatever holds it up (a disk that stopped answering), within the deadline;
    // a signal started it already.
    EndSignals::startExitDeadline();
    endTimedBoxes();
    m_displayTime.stop();
    // A minimised or maximised window keeps the normal place stored before.
    const int state = windowStateCode();
    if (state == 0)
        WindowGeometry::saveNormal(&m_profile.settings, normalGeometryTwips());
    WindowGeometry::saveState(&m_profile.settings, state);
    m_core.endRun();
    m_tray->Tray_Remove_Icon();
    emit unloaded();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    // The end under way closes the window itself once the work taken is done.
    if (m_waitingForTakenWork || !Form_QueryUnload()) {
        event->ignore();
        return;
    }
    const bool mayAsk = ExitCheck::mayAsk(m_profile.shell);
    if (waitsForTakenWork(mayAsk)) {
        event->ignore();
        return;
    }
    keepUnsavedChanges(mayAsk);
    Form_Unload();
    event->accept();
}

void MainWindow::endWithoutQuestion()
{
    if (!m_loaded) {
        // The load goes on after a box it showed; it ends the run as it finishes.
        m_endAsked = true;
        QCoreApplication::exit(0);
        return;
    }
    if (m_waitingForTakenWork) {
        // The end under way goes on, and now asks nothing.
        m_endMayAsk = false;
        return;
    }
    if (waitsForTakenWork(false))
        return;
    keepUnsavedChanges(false);
    Form_Unload();
    close();
}

void MainWindow::endAsTheLoopEnds()
{
    if (m_unloaded)
        return;
    EndSignals::startExitDeadline();
    m_core.intake().close();
    unloadAfterTakenWork(m_core.takenWork().logDropped(), false);
}

void MainWindow::MnuExit_Click()
{
    close();
}

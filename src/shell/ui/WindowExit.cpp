// The end of the run: the question about pending snipes, the item list's last save, then the window's
// place, the log and the scheduler.
#include "shell/ui/MainWindow.h"

#include "common/IniFile.h"
#include "common/OpLog.h"
#include "core/ItemList.h"
#include "shell/AppCore.h"
#include "shell/EndSignals.h"
#include "shell/ExitCheck.h"
#include "shell/ui/Tray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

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

void MainWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // From here the run ends whatever holds it up (a disk that stopped answering), within the deadline.
    EndSignals::startExitDeadline();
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
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    keepUnsavedChanges(ExitCheck::mayAsk(m_profile.shell));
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
    keepUnsavedChanges(false);
    Form_Unload();
    close();
}

void MainWindow::MnuExit_Click()
{
    close();
}

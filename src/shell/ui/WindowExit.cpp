// The end of the run: the question about pending snipes, then the window's place, the log and the
// scheduler.
#include "shell/ui/MainWindow.h"

#include "common/IniFile.h"
#include "shell/AppCore.h"
#include "shell/ExitCheck.h"
#include "shell/ui/Tray.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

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

void MainWindow::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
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
    Form_Unload();
    close();
}

void MainWindow::MnuExit_Click()
{
    close();
}

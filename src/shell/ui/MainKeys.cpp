// The main window's keys (seen before the control with the focus gets them) and the clock's tooltip.
#include "shell/ui/MainWindow.h"

#include "common/AppState.h"
#include "common/Clock.h"
#include "common/LocaleValues.h"
#include "engine/AutoDial.h"
#include "itemlist/GridInteraction.h"
#include "itemlist/ItemDelete.h"
#include "shell/AppCore.h"
#include "shell/AutoUpdate.h"
#include "shell/Sounds.h"
#include "shell/ui/StatusLine.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QWindow>

namespace {
int shiftCode(Qt::KeyboardModifiers mods)
{
    // Packs the modifiers as bits: Shift 1, Ctrl 2, Alt 4. For example, Ctrl+Shift gives 3 and Alt
    // alone gives 4.
    return (mods.testFlag(Qt::ShiftModifier) ? 1 : 0) + (mods.testFlag(Qt::ControlModifier) ? 2 : 0)
           + (mods.testFlag(Qt::AltModifier) ? 4 : 0);
}

// Typing keys in a text box belong to the box (Delete there deletes a character, not items).
bool isTextEntry(const QWidget *w)
{
    // Read-only boxes do not count, so keys pressed there still act on the items.
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return false;
}
} // namespace

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The text is built each time the tooltip is asked for, so it shows the time at that moment
    // with the zone name. The event then goes on to the base filter, which lets the tooltip
    // appear.
    if (watched == m_statusLine->TimeIs() && event->type() == QEvent::ToolTip) {
        m_statusLine->TimeIs()->setToolTip(Format_Locale_Date(m_profile.clock.now(), QLocale(), 2) + QStringLiteral("  ")
                                           + m_profile.state.TimeZoneName);
    } else if (watched == m_itemNumBox && event->type() == QEvent::MouseButtonDblClick) {
        // The double-click is consumed here and goes no further.
        m_list.interaction.ItemNumBox_DblClick();
        return true;
    } else if (watched == windowHandle() && event->type() == QEvent::KeyPress) {
        // The native window sees the keys whether the window takes input or not: held, it acts on none.
        const auto *key = static_cast<QKeyEvent *>(event);
        // m_inputHolds is a count of holds; any non-zero value ignores the key. The event itself
        // still passes on.
        if (m_inputHolds == 0)
            Form_KeyDown(key->key(), key->modifiers(), isTextEntry(QApplication::focusWidget()));
    } else if (watched == windowHandle() && event->type() == QEvent::KeyRelease) {
        // Any release clears KeyShift, so it holds the modifiers only of the press being handled.
        m_profile.shell.KeyShift = 0;
    } else if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // On the screen again after a bring-back: a minimise from now on is the user's (or the icon's),
        // however soon it comes.
        if (m_showSettle.isActive() && windowHandle()->isExposed() && !isMinimized())
            m_showSettle.stop();
    }
    // Only the double-click above is consumed; every other event continues normally.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Form_KeyDown(int key, Qt::KeyboardModifiers mods, bool inTextEntry)
{
    const int shift = shiftCode(mods);
    // Stored so that handlers reached from this press can read it; MnuSubToggleUpdate_Click passes
    // it on.
    m_profile.shell.KeyShift = shift;
    // Any key stops a repeating sound.
    if (m_services.sounds.SoundPlaying())
        m_services.sounds.stopRepeats();

    // Space closes the log only outside a text box, where it would otherwise be typed.
    const bool closesLog = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape
                           || (key == Qt::Key_Space && !inTextEntry);
    // When the log box is the page shown in the stack, page 0 comes back and the status line is
    // cleared. The key then still goes through the switch below.
    if (m_opLogBox->isVisibleTo(this) && m_gridStack->currentWidget() == m_opLogBox && closesLog) {
        m_gridStack->setCurrentIndex(0);
        setStatus(QString());
    }

    switch (key) {
    case Qt::Key_Escape:
        m_services.autoDial.escapePressed();
        break;
    case Qt::Key_Delete:
        // In a text box, Delete stays with the box.
        if (!inTextEntry)
            m_list.deletion.Delete_Item(m_list.grid, *this);
        break;
    case Qt::Key_F6:
        // Plain F6 toggles updating. With modifiers, their code selects a custom time: Shift+F6
        // passes 1 and Ctrl+F6 passes 2.
        if (shift == 0)
            MnuSubToggleUpdate_Click();
        else
            customRefreshTime(shift);
        break;
    case Qt::Key_F7:
        changeCategory();
        break;
    case Qt::Key_F8:
        // A maximised or minimised window goes back to normal size; a normal one is maximised.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
            showNormal();
        else
            showMaximized();
        break;
    case Qt::Key_F9:
        Toggle_Sound();
        break;
    default:
        break;
    }
}

void MainWindow::customRefreshTime(int shift)
{
    m_services.autoUpdate.customTime(shift);
}

void MainWindow::Toggle_Sound()
{
    m_statusLine->showSound(m_services.sounds.Toggle_Sound());
}

void MainWindow::MnuSubToggleUpdate_Click()
{
    bool beep = false;
    // The label text is set only when one is returned. The beep comes through the out-flag.
    if (const auto label = m_services.autoUpdate.MnuSubToggleUpdate_Click(m_profile.shell.KeyShift, &beep))
        m_statusLine->TimeToUpdateLab()->setText(*label);
    if (beep)
        QApplication::beep();
}

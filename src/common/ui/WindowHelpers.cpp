#include "common/ui/WindowHelpers.h"

#include <QWidget>

namespace {
// Changing window flags re-creates the native window and hides it; put it back where it was.
void changeFlags(QWidget *window, Qt::WindowFlags flags)
{
    const bool wasVisible = window->isVisible();
    const QRect geometry = window->geometry();
    window->setWindowFlags(flags);
    if (wasVisible)
        window->setGeometry(geometry);
}
} // namespace

void Set_Topmost(QWidget *window, bool onTop)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) != onTop)
        changeFlags(window, flags.setFlag(Qt::WindowStaysOnTopHint, onTop));
    if (!window->isVisible())
        window->show();
}

void Set_Taskbar_Button(QWidget *mainWindow, bool show)
{
    if (!mainWindow)
        return;
    const Qt::WindowType wanted = show ? Qt::Window : Qt::Tool;
    if (mainWindow->windowType() == wanted)
        return;
    const bool wasVisible = mainWindow->isVisible();
    const QRect geometry = mainWindow->geometry();
    mainWindow->hide();
    mainWindow->setWindowFlags((mainWindow->windowFlags() & ~Qt::WindowType_Mask) | wanted);
    mainWindow->setGeometry(geometry);
    // The window was hidden and shown around the change; one that was hidden stays hidden.
    if (wasVisible)
        mainWindow->show();
}

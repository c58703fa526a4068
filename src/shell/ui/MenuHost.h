#pragma once
#include "shell/ui/WindowHooks.h"

class GridHost;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QString;
class Tray;

// What the menus' own files need of the main window, and no more: the menus are built into it and
// report through it, while the window owns them. The window implements this; the menus never see the
// window's class, so the dependency points one way.
class MenuHost
{
public:
    // The window the menus sit in (its menu bar) and their boxes belong to.
    virtual QMainWindow &frame() = 0;
    // The window port: status line, messages, questions, the item-number box, the browsers.
    virtual GridHost &port() = 0;
    virtual WindowHooks &hooks() = 0;
    virtual QMenu *fileMenu() const = 0;
    virtual QMenu *categoriesMenu() const = 0;
    virtual QPlainTextEdit *opLogBox() const = 0;
    virtual Tray *tray() const = 0;
    // A site page in the alternate browser or a new window of the program's own browser.
    virtual void openPage(const QString &url) = 0;
    // The grid drawn again from the item list.
    virtual void reloadGrid() = 0;
    // Exit, as the File menu's entry.
    virtual void MnuExit_Click() = 0;

protected:
    ~MenuHost() = default;
};
